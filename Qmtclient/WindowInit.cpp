// The set-up of the parameter setting window (OnInitDialog): icons, menu
// texts, the bars, the titles, the installation level and what it
// withholds, the On-line menu, the tree, the placement and the element
// selected; and the language change of the Customize dialog.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/StreamText.h"
#include "common/Reg.h"
#include "platform/log/checked_format.h"
#include "platform/ui/icons.h"

namespace qmt {

namespace {
constexpr WPARAM kIconSmall = 0;
constexpr WPARAM kIconBig = 1;
}  // namespace

INT_PTR CQmtDialog::OnInitDialog() {
  const ModuleObject& local = m_session.Local();
  Log().LogText("OnInitDialog:\tInitializing dialog");
  // The large icon 225, drawn in code; the small one is the same picture
  // (the toolkit has no icon files to load "qmt.ico" from).
  m_hIcon = tqv::ui::LoadLetterIcon(IDI_MAINICON, "Q", kClientIconColour);
  m_hSmallIcon = m_hIcon;
  SendMessageA(m_hWnd, WM_SETICON, kIconBig, reinterpret_cast<LPARAM>(m_hIcon));
  SendMessageA(m_hWnd, WM_SETICON, kIconSmall, reinterpret_cast<LPARAM>(m_hSmallIcon));

  m_Translator.SetWindow(m_hWnd);
  m_MenuTable = MainMenuTextTable();
  HRESULT hr = InitializeWindow();
  if (FAILED(hr)) return hr;

  if (!CreateStyleBar()) {
    LogFailure("OnInitDialog", "Failed to create StyleBar.");
    ShowError("Failed to create StyleBar.", GUID_NULL, SystemCode(static_cast<long>(GetLastError())));
  }
  if (!CreateStatusBar()) {
    LogFailure("OnInitDialog", "Failed to create StatusBar.");
    ShowError("Failed to create StatusBar.", GUID_NULL, SystemCode(static_cast<long>(GetLastError())));
  }
  if (FAILED(hr = SetWindowTitles())) return hr;

  ReadInstallationLevel();
  // Ampere level "0": the terminal has none to set.
  EnableCommand(ID_EDIT_AMPERELEVEL, InstanceInfo().GetAmpereLevel().View() != u"0");
  SetupOnlineMenu();

  if (FAILED(hr = DrawFirstNode())) return hr;
  if (FAILED(hr = DrawNodes(InstanceInfo().InstanceID(), m_session.RootStorage()))) return hr;
  if (FAILED(hr = GetDlgSizeAndPos())) return hr;

  try {
    // The element to show: the instance, or the element the caller named,
    // opened down from the root.
    std::u16string key = InstanceInfo().InstanceID();
    std::u16string path = InstanceInfo().InstanceName();
    if (!ElementInfo().ElementID().empty()) {
      const tqv::com::Bstr element = ElementInfo().GetElementID();
      hr = local.run->SelectData(kSelElementLocation, element.Get(), 0);
      if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, local.run.Get(), hr);
      FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
      CExtractor fields;
      {
        ReceivedMedium received;
        hr = local.data->GetData(&format, &received.medium);
        if (FAILED(hr)) return ShowComponentError(IID_IDataObject, local.data.Get(), hr);
        fields.Extract(ReadStreamText(received.medium.pstg, u"Info"), u"\n");
      }
      if (fields.GetCount() > 0) {
        key = fields.At(0);
        path = fields.At(1);
        CExtractor parts;
        parts.Extract(fields.At(2), u"\t");
        // The first part is the terminal's top element: the root.
        for (int i = 1; i < parts.GetCount(); ++i) {
          OnNodeExpandQmtviewctl(path, parts.At(i));
          CallView(qmtview::kDispExpandNode, {Ansi(parts.At(i))});
        }
      }
    }
    OnNodeClickQmtviewctl(path, key);
    CallView(qmtview::kDispExpandNode, {Ansi(key)});
    CallView(qmtview::kDispUpdate, {});
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
  m_bInitialized = true;
  WatchShownValues();
  WatchModuleServer();
  Log().LogText("OnInitDialog:\tDialog is initialized");
  return TRUE;
}

void CQmtDialog::ReadInstallationLevel() {
  // Read access is all it takes: a user who may not write the key still
  // gets the level of the installation.
  CReg base;
  DWORD level = 0;
  LONG rc = base.OpenRemote(nullptr, kBaseKey);
  if (rc == 0) rc = base.QueryDWORD(level, "Level");
  if (rc != 0) {
    LogFailure("OnInitDialog", "Registry entries for this application is corrupt.");
    ShowError("Registry entries for this application is corrupt.", GUID_NULL, SystemCode(rc));
    // Without a level nothing is withheld and no level is shown; saving
    // follows the menus, so an edit the window lets the user make is never
    // silently left unsaved.
    m_Level = kFullInstallationLevel;
    m_StatusText.clear();
    m_wndStatusBar.SetPaneText(2, m_StatusText);
    EnableCommand(ID_FILE_SAVELATESTREAD, false);
    return;
  }
  m_Level = level;

  std::u16string text;
  m_StatusText = GetText(873, &text) ? tqv::log::FormatChecked("%s  %d", Ansi(text), static_cast<int>(level)) : "";
  m_wndStatusBar.SetPaneText(2, m_StatusText);

  if (level < 3) {
    for (UINT id : {ID_FILE_COMPRESS, ID_FILE_DECOMPRESS, ID_FILE_TEMPLATE_SAVE, ID_FILE_TEMPLATE_OPEN,
                    ID_EDIT_COPYSETTINGS, ID_ONLINE_WRITE_SELECTION, ID_ONLINE_WRITE_ALL, ID_FILE_SAVE}) {
      EnableCommand(id, false);
    }
    m_wndStyleBar.SetButtonState(ID_ONLINE_WRITE_SELECTION, TBSTATE_INDETERMINATE);
    m_wndStyleBar.SetButtonState(ID_FILE_SAVE, TBSTATE_INDETERMINATE);
  }
  EnableCommand(ID_FILE_SAVELATESTREAD, false);
}

void CQmtDialog::SetupOnlineMenu() {
  HMENU bar = GetMenu(m_hWnd);
  HMENU online = GetSubMenu(bar, 3);
  // Read from Terminal, Write to Terminal, Read Options, Compare, separator, Setup.
  int separator = 4;
  if (InstanceInfo().GetOptionFlag() == 0) {
    DeleteMenu(bar, ID_ONLINE_READOPTIONS, MF_BYCOMMAND);
    separator = 3;
  }
  if (m_session.CommSetup() == 0 && online) {
    DeleteMenu(online, static_cast<UINT>(separator), MF_BYPOSITION);
    DeleteMenu(bar, ID_ONLINE_SETUP, MF_BYCOMMAND);
  }
  DrawMenuBar(m_hWnd);
}

void CQmtDialog::ChangeLanguage(BSTR code) {
  // Both in lower case, in place. The Customize dialog hands back the
  // current language, so the only effect is that the language is held in
  // lower case from now on; menus, titles, the module and the registry keep theirs.
  auto lower = [](BSTR text) {
    const size_t n = tqv::com::BstrView(text).size();
    const std::u16string low = LowerWide(tqv::com::BstrView(text));
    for (size_t i = 0; i < n; ++i) text[i] = low[i];
  };
  if (code) lower(code);
  if (const tqv::com::Bstr& language = m_session.Language(); language.Get())
    m_session.SetLanguage(tqv::com::Bstr(LowerWide(language.View())));
}

}  // namespace qmt
