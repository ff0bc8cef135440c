// Templates: the module's template library shown in the template dialogs
// (or searched for a given name), and the choice handed back to the module
// as a small storage (a stream named by the entry id holding the entry's
// text, and "Contains" naming it).
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/StreamText.h"
#include "Qmtclient/TemplateDlg.h"
#include "Qmtclient/qmtclient.h"
#include "platform/log/checked_format.h"

namespace qmt {

namespace {

void WaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }

// The module's answer for a template name it does not have (as E_INVALIDARG).
constexpr HRESULT kTemplateNotFound = static_cast<HRESULT>(0x80070057);

}  // namespace

HRESULT CQmtDialog::OpenTemplate(BSTR name, BSTR description, bool open) {
  WaitCursor();
  std::unique_ptr<CTemplateDlg> dialog;
  if (open)
    dialog = std::make_unique<CTemplateOpenDlg>(m_hWnd);
  else
    dialog = std::make_unique<CTemplateSaveDlg>(m_hWnd);
  const DWORD type = open ? kSelTemplateInsert : kSelTemplateStore;
  const tqv::com::Bstr instanceId = m_InstanceInfo.GetInstanceID();
  HRESULT hr = m_pQmdRun->SelectData(type, instanceId.Get(), 0);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, m_pQmdRun.Get(), hr);
  if (FAILED(hr = m_session.CreateRootStorage())) return hr;

  // The library's entries, in the order of its list.
  {
    FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
    ReceivedMedium received;
    hr = m_pDataObject->GetData(&format, &received.medium);
    if (FAILED(hr)) return ShowComponentError(IID_IDataObject, m_pDataObject.Get(), hr);
    if (received.medium.pstg) hr = received.medium.pstg->CopyTo(0, nullptr, nullptr, m_pRootStorage.Get());
    if (FAILED(hr)) {
      LogFailure("OpenTemplate", "Failed to copy storage.");
      return ShowError("Failed to copy retrieved storage.", GUID_NULL, hr);
    }
  }
  for (const std::u16string& id : SplitList(ReadStreamText(m_pRootStorage.Get(), u"Contains")))
    dialog->AddTemplate(Ansi(ReadStreamText(m_pRootStorage.Get(), id)));

  INT_PTR answer = 1;
  std::string entryId, entryText;
  if (name) {
    // A template given by name is the library's entry of that name: applying
    // needs one, saving replaces it or makes a new one ("-1").
    const std::string wanted = Ansi(name);
    std::string found;
    const int index = dialog->FindTemplate(wanted, &found);
    if (index < 0 && open) {
      const std::string message = tqv::log::FormatChecked("Template %s is not in the template library.", wanted);
      LogFailure("OpenTemplate", message);
      return ShowError(message, IID_IQmtRun, kTemplateNotFound);
    }
    const std::string given = Ansi(description);
    entryId = std::to_string(index);
    entryText = wanted + "\t" + (description && !given.empty() ? given : found) + "\t";
  } else {
    dialog->SetLanguageServer(m_pLanguage.Get());
    answer = dialog->DoModal();
    if (answer == IDOK) {
      if (open) {
        std::u16string text, caption;
        GetText(858, &text);
        GetText(845, &caption);
        ExpandEscapes(text, 'n');
        answer = MessageBoxA(m_hWnd, Ansi(text).c_str(), Ansi(caption).c_str(), MB_OKCANCEL | MB_ICONEXCLAMATION);
      }
      entryId = dialog->ResultIndex();
      entryText = dialog->ResultText();
    }
  }
  dialog.reset();
  if (answer != 1) return static_cast<HRESULT>(answer);

  m_pDebug->Log("OpenTemplate:\t%s Template %s (%s)", std::string(open ? "Open" : "Save"), entryId, entryText);
  WaitCursor();
  if (FAILED(hr = m_session.CreateRootStorage())) return hr;
  const std::u16string id = Wide(entryId), text = Wide(entryText), contains = id + u"\n";
  if (FAILED(hr = m_session.AddStream(m_pRootStorage.Get(), id, &text))) return hr;
  if (FAILED(hr = m_session.AddStream(m_pRootStorage.Get(), u"Contains", &contains))) return hr;
  hr = SetStorageData(m_pDataObject.Get(), m_pRootStorage.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, m_pDataObject.Get(), hr);
  return 1;
}

HRESULT CQmtDialog::Template(BSTR instanceId, BSTR module, BSTR name, BSTR description, LONG open) {
  const ClientSession::StateKeeper kept(m_session);
  HRESULT hr = m_session.PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  // The template calls name the instance just opened.
  m_InstanceInfo.SetInstanceID(tqv::com::BstrView(instanceId));
  // Without a name the dialog would be shown: a caller names the template.
  if (!name || SysStringLen(name) == 0) return ShowError("A template needs a name.", IID_IQmtRun, kTemplateNotFound);
  return OpenTemplate(name, description, open != 0);
}

}  // namespace qmt
