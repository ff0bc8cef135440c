// Open: the whole life of the parameter window. The session's module
// objects are bound to the instance, its records filled, and the window
// runs modally on them.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/qmtclient.h"

namespace qmt {

void CQmtDialog::LogOpen(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, BSTR user,
                         LONG accessLevel) {
  Log().Log(
      "Open:\t\n Instance ID   = %s\n Element ID    = %s\n Module        = %s\n External path = %s\n User          = %s\n "
      "Access level  = %u\n",
      Ansi(instanceId), elementId ? Ansi(elementId) : std::string("NULL"), Ansi(module), Ansi(externalPath), Ansi(user),
      static_cast<unsigned>(accessLevel));
}

HRESULT CQmtDialog::Open(BSTR instanceId, BSTR elementId, BSTR module, BSTR externalPath, BSTR user,
                         LONG accessLevel) {
  LogOpen(instanceId, elementId, module, externalPath, user, accessLevel);
  // One object has one window.
  HRESULT hr = m_session.RefuseWhileWindowOpen("Open", nullptr);
  if (FAILED(hr)) return hr;
  // From here on (the window's set-up included) calls for this object run
  // beside the window.
  m_bOpenRunning = true;
  m_WindowInstance = tqv::com::BstrView(instanceId);
  struct Closed {
    CQmtDialog* d;
    ~Closed() {
      d->m_bOpenRunning = false;
      d->m_WindowInstance.clear();
    }
  } closed{this};
  if (FAILED(hr = m_session.OpenWindowInstance(instanceId, module, externalPath))) return hr;
  return OpenAndRun(instanceId, elementId, module, externalPath, accessLevel);
}

HRESULT CQmtDialog::OpenAndRun(BSTR instanceId, BSTR elementId, BSTR, BSTR externalPath, LONG accessLevel) {
  InstanceInfo().SetExternalPath(tqv::com::BstrView(externalPath));
  InstanceInfo().SetAccessLevel(accessLevel);
  HRESULT hr = m_session.GetInstanceInfo(tqv::com::BstrView(instanceId));
  if (FAILED(hr)) return hr;
  Log().LogText("Open:\tInstance info gotten");
  // Otherwise the record keeps its element (the node selected last in an
  // earlier window of this object, or none).
  if (elementId && SysStringLen(elementId) > 0 && !SameText(elementId, instanceId))
    ElementInfo().SetElementID(tqv::com::BstrView(elementId));
  if (FAILED(hr = m_session.SetupOptions())) return hr;

  // The records of the window's run exist only while it runs.
  m_pDrawnNodes = std::make_unique<std::vector<std::u16string>>();
  m_pDrawnNodes->reserve(10);
  m_pChangedValues = std::make_unique<ChangedValueMap>();
  struct Discard {
    CQmtDialog* d;
    ~Discard() {
      d->m_pDrawnNodes.reset();
      d->m_pChangedValues.reset();
    }
  } discard{this};

  const std::u16string instance(tqv::com::BstrView(instanceId));
  if (FAILED(hr = GetElement(kSelElement, &instance, 1))) return hr;
  Log().LogText("Open:\tElements loaded");
  if (DoModal() == -1) {
    // The caller is told: nothing was shown.
    Log().LogText("Open:\tFailure in dialog, DoModal returns -1");
    return E_FAIL;
  }
  return S_OK;
}

}  // namespace qmt
