// File Save (the edited values handed to the module as "<id>-<group>"
// streams with a "Contains" list) and the save question asked before edits
// would be lost.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "platform/log/checked_format.h"

namespace qmt {

HRESULT CQmtDialog::OnFileSave() {
  const ModuleObject& remote = m_session.Remote();
  try {
    if (m_Level < 3 || !m_pChangedValues || m_pChangedValues->empty()) return S_FALSE;
    tqv::com::Variant check;
    CallView(qmtview::kDispCheckParameters, {}, &check);
    if (check.lVal != -1) return S_FALSE;  // a row fails its check and says so
    WaitCursor();

    // The save stops at a failed selection: the edits stay for another try.
    const tqv::com::Bstr element = ElementInfo().GetElementID();
    HRESULT hr = remote.run->SelectData(kSelParameters, element.Get(), 0);
    if (FAILED(hr)) return ShowComponentError(IID_IQmdRun, remote.run.Get(), hr);
    if (FAILED(hr = m_session.CreateRootStorage())) return hr;
    Log().LogText("OnFileSave:\tSaving parameters:");
    std::u16string contents;
    const int groups = InstanceInfo().GetNumberOfSettingGroups();
    for (const auto& [id, values] : *m_pChangedValues) {
      for (int g = 0; g < groups; ++g) {
        auto value = values.find(g);
        if (value == values.end()) continue;
        const std::string name = tqv::log::FormatChecked("%s-%i", Ansi(id), g);
        if (FAILED(hr = m_session.AddStream(m_session.RootStorage(), Wide(name), &value->second))) return hr;
        contents += Wide(name) + u"\n";
        Log().Log("OnFileSave:\t* %s = %s", name, Ansi(value->second));
      }
    }
    if (FAILED(hr = m_session.AddStream(m_session.RootStorage(), u"Contains", &contents))) return hr;
    hr = SetStorageData(remote.data.Get(), m_session.RootStorage());
    // The edits stay unless the module took them.
    if (FAILED(hr)) return ShowComponentError(IID_IDataObject, remote.data.Get(), hr);
    m_pChangedValues->clear();
    OnViewRefresh();
    return S_OK;
  } catch (const ViewCallError& e) {
    return ShowViewError(e);
  }
}

bool CQmtDialog::QuerySaveChanges() {
  try {
    if (m_pChangedValues && !m_pChangedValues->empty() && m_Level > 2) {
      std::u16string text;
      std::string message;
      if (GetText(844, &text)) message = Ansi(text) + " " + Ansi(InstanceInfo().InstanceName());
      const int answer = MessageBoxA(m_hWnd, message.c_str(), "QMT", MB_YESNOCANCEL | MB_ICONEXCLAMATION);
      if (answer == IDCANCEL) return false;
      // A save that did not happen (a row failing its check, a failure)
      // keeps the edits, and the caller stops.
      if (answer == IDYES && OnFileSave() != S_OK) return false;
      m_pChangedValues->clear();
    }
    return true;
  } catch (const ViewCallError& e) {
    ShowViewError(e);
    return false;
  }
}

}  // namespace qmt
