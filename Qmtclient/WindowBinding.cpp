// The window outlives its module server: the window is told when the
// module server that serves its module objects has ended (however it
// ended), and its next command or view event first binds it to fresh
// objects from a new server (GetInterfacesFromServer, the instance opened
// in both, as Open binds them) and then goes on. The edits of the window
// live in the window, so they can still be saved once a server answers.
#include "Qmtclient/ClientBasics.h"
#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "platform/session/server_watch.h"

namespace qmt {

namespace {
// Posted to the window once the module server of its objects has gone.
constexpr UINT kModuleServerGone = WM_APP + 0x52;
}  // namespace

void CQmtDialog::WatchModuleServer() {
  if (!m_hWnd) return;
  // Both objects are served by one process on this machine; an object that
  // is no proxy (served here) has no server to lose.
  for (IUnknown* object : {static_cast<IUnknown*>(m_session.Remote().run.Get()),
                           static_cast<IUnknown*>(m_session.Local().run.Get())}) {
    if (object) tqv::session::com::NotifyWhenServerGone(object, m_hWnd, kModuleServerGone);
  }
}

bool CQmtDialog::OnModuleServerGone(UINT message) {
  if (message != kModuleServerGone) return false;
  if (!m_moduleServerGone) Log().LogText("ModuleServerGone:\tThe module server of the window's objects has ended");
  m_moduleServerGone = true;
  return true;
}

bool CQmtDialog::BindModuleServerAgain() {
  // A caller's operation beside the window works on objects of its own.
  if (!m_moduleServerGone || BesideWindow() || m_WindowInstance.empty()) return true;
  Log().LogText("BindModuleServerAgain:\tThe window's module objects are made anew");
  WaitCursor();
  const tqv::com::Bstr instance(m_WindowInstance), module(m_WindowModule);
  const tqv::com::Bstr externalPath = InstanceInfo().GetExternalPath();
  const HRESULT hr = m_session.OpenWindowInstance(instance.Get(), module.Get(), externalPath.Get());
  if (FAILED(hr)) {
    // The failing step has said why; the edits stay in the window for a
    // later try, and the status bar says that they are not saved.
    Log().Log("BindModuleServerAgain:\tFAILED, HR=%i", static_cast<int>(hr));
    m_wndStatusBar.SetPaneText(0, ClientString(m_pChangedValues && !m_pChangedValues->empty()
                                                   ? IDS_MODULE_SERVER_ENDED_EDITS
                                                   : IDS_MODULE_SERVER_ENDED));
    return false;
  }
  m_moduleServerGone = false;
  // What the relay gave last was held by the server that ended.
  LatestReadStale();
  if (!m_changedElsewhereShown) m_wndStatusBar.SetPaneText(0, "");
  WatchModuleServer();
  Log().LogText("BindModuleServerAgain:\tThe window is bound to a new module server");
  return true;
}

}  // namespace qmt
