// Templates: the module's template library read for the open instance, a
// template named by a caller found in it, and the choice handed back to the
// module as a small storage (a stream named by the entry id holding the
// entry's text, and "Contains" naming it). The dialogs in which the user
// chooses are the window's (TemplateChoice.cpp).
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientSession.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/Extractor.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/StreamText.h"
#include "Qmtclient/TemplateDlg.h"
#include "Qmtclient/TemplateLibrary.h"
#include "Qmtclient/qmtclient.h"
#include "platform/log/checked_format.h"

namespace qmt {

namespace {

// The module's answer for a template name it does not have (as E_INVALIDARG).
constexpr HRESULT kTemplateNotFound = static_cast<HRESULT>(0x80070057);
// The box for a caller's template name holding the library's separator.
constexpr char kNameWithSeparator[] = "A template name cannot hold a tab.";

}  // namespace

HRESULT ClientSession::ReadTemplateLibrary(bool open, std::vector<std::string>* entries) {
  WaitCursor();
  const DWORD type = open ? kSelTemplateInsert : kSelTemplateStore;
  const tqv::com::Bstr instanceId = m_state.instance.GetInstanceID();
  const ModuleObject& remote = m_state.remote;
  HRESULT hr = remote.run->SelectData(type, instanceId.Get(), 0);
  if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
  if (FAILED(hr = CreateRootStorage())) return hr;
  {
    FORMATETC format = ExchangeFormat(TYMED_ISTORAGE);
    ReceivedMedium received;
    hr = remote.data->GetData(&format, &received.medium);
    if (FAILED(hr)) return ShowComponentError(IID_IDataObject, remote.data.Get(), hr);
    if (received.medium.pstg) hr = received.medium.pstg->CopyTo(0, nullptr, nullptr, m_state.root.Get());
    if (FAILED(hr)) {
      LogFailure("OpenTemplate", "Failed to copy storage.");
      return ShowError("Failed to copy retrieved storage.", GUID_NULL, hr);
    }
  }
  for (const std::u16string& id : SplitList(ReadStreamText(m_state.root.Get(), u"Contains")))
    entries->push_back(Ansi(ReadStreamText(m_state.root.Get(), id)));
  return S_OK;
}

HRESULT ClientSession::HandOverTemplate(bool open, const std::string& entryId, const std::string& entryText) {
  m_pDebug->Log("OpenTemplate:\t%s Template %s (%s)", std::string(open ? "Open" : "Save"), entryId, entryText);
  WaitCursor();
  HRESULT hr = CreateRootStorage();
  if (FAILED(hr)) return hr;
  const std::u16string id = Wide(entryId), text = Wide(entryText), contains = id + u"\n";
  if (FAILED(hr = AddStream(m_state.root.Get(), id, &text))) return hr;
  if (FAILED(hr = AddStream(m_state.root.Get(), u"Contains", &contains))) return hr;
  hr = SetStorageData(m_state.remote.data.Get(), m_state.root.Get());
  if (FAILED(hr)) return ShowComponentError(IID_IDataObject, m_state.remote.data.Get(), hr);
  return 1;
}

HRESULT ClientSession::OpenTemplate(BSTR name, BSTR description, bool open) {
  const std::string wanted = Ansi(name);
  const std::string given = Ansi(description);
  // The tab parts a name from its description in the library: a template
  // saved with one in either would come back cut at it. Nothing is stored.
  if (!open) {
    const char* refusal = wanted.find('\t') != std::string::npos ? kNameWithSeparator
                          : given.find('\t') != std::string::npos
                              ? CTemplateSaveDlg::kDescriptionWithSeparator
                              : nullptr;
    if (refusal) {
      LogFailure("OpenTemplate", refusal);
      return ShowError(refusal, IID_IQmtRun, kTemplateNotFound);
    }
  }
  std::vector<std::string> entries;
  HRESULT hr = ReadTemplateLibrary(open, &entries);
  if (FAILED(hr)) return hr;
  TemplateLibrary library;
  for (const std::string& entry : entries) library.Add(entry);
  // Applying needs the library's entry of that name; storing replaces it or
  // makes a new one ("-1").
  std::string found;
  const int index = library.Find(wanted, &found);
  if (index < 0 && open) {
    const std::string message = tqv::log::FormatChecked("Template %s is not in the template library.", wanted);
    LogFailure("OpenTemplate", message);
    return ShowError(message, IID_IQmtRun, kTemplateNotFound);
  }
  return HandOverTemplate(open, std::to_string(index),
                          wanted + "\t" + (description && !given.empty() ? given : found) + "\t");
}

HRESULT ClientSession::Template(BSTR instanceId, BSTR module, BSTR name, BSTR description, LONG open) {
  const StateKeeper kept(*this);
  HRESULT hr = PrepareInstance(instanceId, module);
  if (FAILED(hr)) return hr;
  // The template calls name the instance just opened.
  m_state.instance.SetInstanceID(tqv::com::BstrView(instanceId));
  // Without a name the dialog would be shown: a caller names the template.
  if (!name || SysStringLen(name) == 0) return ShowError("A template needs a name.", IID_IQmtRun, kTemplateNotFound);
  return OpenTemplate(name, description, open != 0);
}

}  // namespace qmt
