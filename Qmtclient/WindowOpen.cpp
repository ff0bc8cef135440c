// Open: the whole life of the parameter window. The instance's one window
// on this machine is taken, the session's module objects are bound to the
// instance, its records filled, and the window runs modally on them.
#include "Qmtclient/ClientText.h"
#include "Qmtclient/ModuleExchange.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/qmtclient.h"
#include "platform/base/error_text.h"

namespace qmt {

static_assert(kInstanceInUse == QMT_E_INSTANCE_OPEN);
static_assert(kInstanceNotHeld == QMT_E_INSTANCE_NOT_HELD);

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
  // One window per instance on this machine.
  CInstanceWindowHold hold;
  if (FAILED(hr = TakeInstanceWindow(instanceId, hold))) return hr;
  MakeTextServer();
  // From here on (the window's set-up included) calls for this object run
  // beside the window.
  m_bOpenRunning = true;
  m_WindowInstance = tqv::com::BstrView(instanceId);
  m_WindowModule = tqv::com::BstrView(module);
  m_pWindowHold = &hold;
  struct Closed {
    CQmtDialog* d;
    ~Closed() {
      d->m_bOpenRunning = false;
      d->m_WindowInstance.clear();
      d->m_WindowModule.clear();
      d->m_moduleServerGone = false;
      d->m_pWindowHold = nullptr;
      d->m_shownValues.reset();
      d->m_toolValueFile.reset();
      d->m_changedElsewhereShown = false;
    }
  } closed{this};
  if (FAILED(hr = m_session.OpenWindowInstance(instanceId, module, externalPath))) return hr;
  return OpenAndRun(instanceId, elementId, module, externalPath, accessLevel);
}

HRESULT CQmtDialog::TakeInstanceWindow(BSTR instanceId, CInstanceWindowHold& hold) {
  HWND holder = nullptr;
  DWORD error = 0;
  switch (hold.Take(m_session.TempFolder(), tqv::com::BstrView(instanceId), &holder, &error)) {
    case CInstanceWindowHold::Result::kHeld: return S_OK;
    case CInstanceWindowHold::Result::kNotAnInstance: return S_OK;
    case CInstanceWindowHold::Result::kNoHold: return RefuseUnheldWindow(instanceId, hold.path(), error);
    case CInstanceWindowHold::Result::kOpenElsewhere: break;
  }
  // The caller is told, as the starters tell theirs; the person finds the
  // window that shows the instance in front.
  LogRefusedAsOpen(Log(), "Open", instanceId);
  BringWindowToFront(holder);
  return kInstanceInUse;
}

HRESULT CQmtDialog::RefuseUnheldWindow(BSTR instanceId, const std::string& holdFile, DWORD error) {
  // Without the hold nothing keeps a second window of the instance away.
  const std::string message = tqv::log::FormatChecked(
      "The parameter window of instance %s cannot be held in %s (%s).\nThe instance is not opened: without the hold a "
      "second window of it could not be refused.",
      Ansi(instanceId), holdFile, tqv::base::SystemMessageText(error));
  LogFailure("Open", message);
  return ShowError(message, GUID_NULL, kInstanceNotHeld);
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
