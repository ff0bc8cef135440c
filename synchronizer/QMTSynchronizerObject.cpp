/*
 * Exposes the synchronizer as a COM class. put_Language stores the language in the shared run
 * state for the next run. Run refuses a second run while one is in progress, calls
 * SynchronizeInstance, and turns a RunError or other std::exception into an HRESULT, a message box
 * and error information. FinalRelease closes the text server only when this object's run created
 * it.
 */
#include "synchronizer/QMTSynchronizerObject.h"

#include "platform/com/bstr.h"
#include "platform/ui/ui.h"
#include "synchronizer/RunError.h"
#include "synchronizer/RunState.h"
#include "synchronizer/SynchronizerRun.h"
#include "synchronizer/SynchronizerWindow.h"

namespace synchronizer {

void QMTSynchronizerObject::FinalRelease() {
  RunState& state = State();
  // createdTextServer_ is set by SynchronizeInstance through the pointer Run passes in.
  if (createdTextServer_ && state.textServer) {
    state.textServer->CloseTextDatabase();
    state.textServer = nullptr;
  }
}

HRESULT QMTSynchronizerObject::InterfaceSupportsErrorInfo(REFIID iid) {
  // Error information is reported for the class's own interface alone.
  return iid == IID__clsQMTSynchronizer ? S_OK : S_FALSE;
}

HRESULT QMTSynchronizerObject::put_Language(BSTR language) {
  State().strLanguage = tqv::com::Bstr::Copy(language).Ansi();
  return S_OK;
}

HRESULT QMTSynchronizerObject::Run(BSTR strQMTInstance, LONG* result) {
  if (!result) return E_POINTER;
  *result = 0;
  RunState& state = State();
  const std::string instance = tqv::com::Bstr::Copy(strQMTInstance).Ansi();
  HRESULT hr = S_OK;
  std::string description;
  // running is still true when a second call arrives through the first run's message pumping.
  if (state.running) {
    hr = RPC_E_CALL_REJECTED;
    description = "A synchronisation runs in this process already; instance " + instance + " was not synchronised.";
  } else {
    state.running = true;
    try {
      SynchronizeInstance(instance, &createdTextServer_);
    } catch (const RunError& e) {
      hr = e.hr();
      description = e.what();
    } catch (const std::exception& e) {
      hr = E_FAIL;
      description = std::string("The synchronisation of ") + instance + " failed: " + e.what();
    }
    // Cleared after either catch as well, so a failed run does not block later ones.
    state.running = false;
  }
  if (SUCCEEDED(hr)) return S_OK;
  SynchronizerWindow& window = SynchronizerWindow::Get();
  // With the window open, the message box is owned by it; otherwise it has no owner.
  MessageBoxA(window.IsOpen() ? window.hwnd() : nullptr, description.c_str(), kMessageCaption, MB_OK | MB_ICONERROR);
  return tqv::com::RaiseErrorAnsi(hr, kMessageCaption, description, IID__clsQMTSynchronizer);
}

IClassFactory* NewSynchronizerFactory() { return tqv::com::MakeClassFactory<QMTSynchronizerObject>(); }

}  // namespace synchronizer
