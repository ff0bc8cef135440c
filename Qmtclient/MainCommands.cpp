// The window commands of the File, Edit, View and Help menus and of the
// tool bar's setting-group box: View Refresh (F5), File Exit (also the
// close box), Compress and Decompress, the templates, Copy Settings,
// Customize, View Toolbar, Differences, Setting Group, Help and About.
#include <algorithm>
#include <cctype>

#include "Qmtclient/AboutDlg.h"
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientHelp.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/CopySettingGrpDlg.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "Qmtclient/ViewSettingGrpDlg.h"
#include "platform/fs/file_api.h"
#include "platform/ui/common_dialogs.h"

namespace qmt {

namespace {


// The system's temporary folder (empty when it cannot be had).
std::string TempPath() {
  char temp[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathA(sizeof temp, temp);
  return n == 0 || n >= sizeof temp ? std::string() : std::string(temp, n);
}

// The extension of a path's file name (after its last dot), or empty.
std::string Extension(const std::string& path) {
  const size_t slash = path.find_last_of("\\/");
  const size_t dot = path.find_last_of('.');
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return "";
  return path.substr(dot + 1);
}

bool SameLetters(std::string a, std::string b) {
  auto lower = [](std::string& s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  };
  lower(a);
  lower(b);
  return a == b;
}

}  // namespace

void CQmtDialog::OnViewRefresh() {
  if (!m_hWnd || !View()) return;  // nothing is shown without a window
  try {
    WaitCursor();
    tqv::com::Variant check;
    CallView(qmtview::kDispCheckParameters, {}, &check);
    if (check.lVal == -1) {
      OnNodeClickQmtviewctl(ElementInfo().GetElementPath().Wide(), ElementInfo().ElementID());
      CallView(qmtview::kDispUpdate, {});
    }
    InvalidateRect(m_hWnd, nullptr, TRUE);
    UpdateWindow(m_hWnd);
  } catch (const ViewCallError& e) {
    ShowViewError(e);
  }
}

void CQmtDialog::OnFileExit() {
  if (!QuerySaveChanges()) return;
  if (m_session.Remote().run) m_session.Remote().run->Close();  // its result does not keep the window
  SaveDlgSizeAndPos();
  Log().LogText("OnFileExit:\tClosing dialog...");
  EndDialog(m_hWnd, IDOK);
}

bool CQmtDialog::ChooseFile(bool save, const char* filter, const char* extension, long title, const std::string& fallback,
                            const std::string& folder, char* file, size_t size) {
  std::u16string text;
  const std::string caption = GetText(title, &text) ? Ansi(text) : fallback;
  OPENFILENAMEA ofn;
  ofn.hwndOwner = m_hWnd;
  ofn.lpstrFilter = filter;
  ofn.lpstrFile = file;
  ofn.nMaxFile = static_cast<DWORD>(size);
  ofn.lpstrDefExt = extension;
  ofn.Flags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT;
  if (!folder.empty()) ofn.lpstrInitialDir = folder.c_str();
  if (!caption.empty()) ofn.lpstrTitle = caption.c_str();
  return (save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn)) != FALSE;
}

bool CQmtDialog::ValuesValid() {
  if (!m_hWnd || !View()) return true;
  try {
    tqv::com::Variant check;
    CallView(qmtview::kDispCheckParameters, {}, &check);
    return check.lVal == -1;
  } catch (const ViewCallError& e) {
    ShowViewError(e);
    return false;
  }
}

int CQmtDialog::AskQuestion(long text, long caption, UINT type) {
  std::u16string question, title;
  GetText(text, &question);
  GetText(caption, &title);
  ExpandEscapes(question, 'n');
  return MessageBoxA(m_hWnd, Ansi(question).c_str(), Ansi(title).c_str(), type);
}

void CQmtDialog::OnFileCompress() {
  char file[MAX_PATH + 1] = {};
  const std::string name = Ansi(InstanceInfo().InstanceName()).substr(0, MAX_PATH);
  std::copy(name.begin(), name.end(), file);
  if (!QuerySaveChanges()) return;
  if (!ChooseFile(true, "Compressed File (*.zpt)\0*.zpt\0All Files (*.*)\0*.*\0\0", "zpt", 2110, "", TempPath(), file,
                  sizeof file))
    return;
  if (m_hWnd) UpdateWindow(m_hWnd);
  std::string path = file;
  if (!SameLetters(Extension(path), "zpt")) path += ".zpt";
  m_session.CompressParameters(path);
  Log().Log("OnFileCompress:\tInstance is compressed to %s", path);
}

void CQmtDialog::OnFileDecompress() {
  char file[MAX_PATH + 1] = {};
  if (!ChooseFile(false, "Compressed File (*.zpt)\0*.zpt\0\0", nullptr, 2111, "", TempPath(), file, sizeof file)) return;
  if (AskQuestion(858, 859, MB_OKCANCEL | MB_ICONEXCLAMATION) != IDOK) return;
  if (m_hWnd) UpdateWindow(m_hWnd);
  const std::string path = file;
  m_session.DecompressParameters(path);
  Log().Log("OnFileDecompress:\tInstance is decompressed from %s", path);
}

void CQmtDialog::OnFileTemplateSave() {
  if (!QuerySaveChanges()) return;
  if (ChooseTemplate(false) == 1) OnViewRefresh();
}

void CQmtDialog::OnFileTemplateOpen() {
  if (ChooseTemplate(true) != 1) return;
  // The remote module takes the template's values when it opens the instance again.
  const tqv::com::Bstr id = InstanceInfo().GetInstanceID();
  const ModuleObject& remote = m_session.Remote();
  remote.run->Close();
  HRESULT hr = remote.run->Open(id.Get(), nullptr);
  if (FAILED(hr)) ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  hr = remote.run->put_Language(m_session.Language().Get());
  if (FAILED(hr)) ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  if (m_pChangedValues) m_pChangedValues->clear();
  OnViewRefresh();
}

void CQmtDialog::OnEditCopysettings() {
  WaitCursor();
  const int source = InstanceInfo().GetCurrentSettingGroup();
  const int groups = InstanceInfo().GetNumberOfSettingGroups();
  CCopySettingGrpDlg dialog(m_hWnd);
  dialog.SetSource(std::to_string(source + 1));
  dialog.SetGroupCount(groups);
  dialog.SetLanguageServer(TextServer());
  const INT_PTR result = dialog.DoModal();
  if (result == IDCANCEL || result == -1 || !QuerySaveChanges()) return;
  const int destination = static_cast<int>(result) + 100;
  Log().Log("OnEditCopysettings:\tCopying setting group %i->%i", source, destination);
  const ModuleObject& remote = m_session.Remote();
  auto copy = [&](int target) {
    const HRESULT hr = remote.run->Copy(source, target);
    if (FAILED(hr)) ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  };
  if (destination == CCopySettingGrpDlg::kAllGroups) {
    for (int group = 0; group < groups; ++group)
      if (group != source) copy(group);
  } else {
    copy(destination);
  }
  OnViewRefresh();
}

void CQmtDialog::OnEditCustomize() {
  // Made with the object, before its window: the window owns it now.
  m_pCustomizeDlg->SetOwner(m_hWnd);
  m_pCustomizeDlg->SetLanguageServer(TextServer());
  m_pCustomizeDlg->SetLanguageCode(std::u16string(m_session.Language().View()));
  if (m_pCustomizeDlg->DoModal() != IDOK) return;
  tqv::com::Bstr code(m_pCustomizeDlg->LanguageCode());
  ChangeLanguage(code.Get());
}

void CQmtDialog::OnViewToolbar() {
  if (!m_hWnd) return;
  HMENU menu = GetMenu(m_hWnd);
  const bool shown = (GetMenuState(menu, ID_VIEW_TOOLBAR, MF_BYCOMMAND) & MF_CHECKED) != 0;
  if (m_wndStyleBar.m_hWnd) ShowWindow(m_wndStyleBar.m_hWnd, shown ? SW_HIDE : SW_SHOW);
  CheckMenuItem(menu, ID_VIEW_TOOLBAR, MF_BYCOMMAND | (shown ? MF_UNCHECKED : MF_CHECKED));
  RECT client{};
  GetClientRect(m_hWnd, &client);
  OnSize(client.right - client.left, client.bottom - client.top);
}

void CQmtDialog::OnViewDifferences() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  if (!QuerySaveChanges()) return;
  std::string temp = TempPath();
  if (temp.empty()) temp = "C:\\";
  const std::u16string& id = InstanceInfo().InstanceID();
  if (!IsSafeInstanceId(id)) {
    ShowError("Failed to create storage", GUID_NULL, HRESULT_FROM_WIN32(ERROR_INVALID_NAME));
    return;
  }
  const std::string path = temp + Ansi(id) + ".zpt";
  HRESULT hr = remote.config->put_WriteFileFlag(1);
  if (FAILED(hr)) {
    ShowComponentError(IID_IQmdConfig, remote.config.Get(), hr);
    return;
  }
  const HRESULT compressed = m_session.CompressParameters(path);
  hr = remote.config->put_WriteFileFlag(0);
  if (FAILED(hr)) {
    ShowComponentError(IID_IQmdConfig, remote.config.Get(), hr);
    return;
  }
  if (FAILED(compressed)) return;
  Log().Log("OnViewDifferences:\tInstance is compressed to %s", temp);
  ShowDifferenceList(path);
}

void CQmtDialog::OnViewSettinggroup() {
  CViewSettingGrpDlg dialog(m_hWnd);
  dialog.SetGroupCount(InstanceInfo().GetNumberOfSettingGroups());
  dialog.SetCurrentGroup(InstanceInfo().GetCurrentSettingGroup());
  dialog.SetLanguageServer(TextServer());
  const INT_PTR result = dialog.DoModal();
  if (result == IDCANCEL || result == -1 || !ValuesValid()) return;
  if (HWND combo = m_wndStyleBar.m_wndSettingGroupCombo)
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(result + 100), 0);
  OnToolbarCombo();
}

void CQmtDialog::ShowCurrentSettingGroup() {
  if (HWND combo = m_wndStyleBar.m_wndSettingGroupCombo)
    SendMessageA(combo, CB_SETCURSEL, static_cast<WPARAM>(InstanceInfo().GetCurrentSettingGroup()), 0);
}

void CQmtDialog::OnToolbarCombo() {
  const ModuleObject& remote = m_session.Remote();
  WaitCursor();
  if (!ValuesValid()) {
    // The invalid value stays in front of the user, with the group it belongs to.
    ShowCurrentSettingGroup();
    return;
  }
  HWND combo = m_wndStyleBar.m_wndSettingGroupCombo;
  const LONG group = combo ? static_cast<LONG>(SendMessageA(combo, CB_GETCURSEL, 0, 0)) : 0;
  HRESULT hr = m_session.Local().run->put_ParameterSet(group);
  if (FAILED(hr)) ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  hr = remote.run->put_ParameterSet(group);
  if (FAILED(hr)) ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  LONG current = group;
  hr = remote.run->get_ParameterSet(&current);
  if (FAILED(hr)) ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  InstanceInfo().SetCurrentSettingGroup(static_cast<int>(current));
  OnViewRefresh();
  Log().Log("OnToolbarCombo:\tSetting group %i is selected (presented as group %i", static_cast<int>(current),
            static_cast<int>(current) + 1);
}

void CQmtDialog::OnHelpContentsandindex() {
  std::string file;
  const long rc = ClientHelpFile(m_session.Language().Ansi(), &file);
  if (rc != 0) {
    LogFailure("OnHelpContentsandindex", "Registry entries for this application is corrupt.");
    ShowError("Registry entries for this application is corrupt.", GUID_NULL, SystemCode(rc));
    return;
  }
  WaitCursor();
  Log().Log("OnHelpContentsandindex:\tStarting help application with command line ->%s<-.",
            "\"hh.exe\" \"" + file + "\"");
  if (!StartClientHelp(m_hWnd, file)) {
    const DWORD error = GetLastError();
    ShowError(HelpFailureText(error), GUID_NULL, SystemCode(static_cast<long>(error)));
  }
}

void CQmtDialog::OnAppAbout() {
  CAboutDlg about(DeveloperDialog(), m_hWnd);
  about.SetLanguageServer(TextServer());
  about.DoModal();
}

}  // namespace qmt
