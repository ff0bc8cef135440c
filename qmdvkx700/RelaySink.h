#pragma once
// CSink: the module's sink for the communication manager's events. It is a
// COM object (ILinkhubEvents, dual) and owns a hidden window that only serves
// as the target of the wake-up message posted by CommReady.
//
// m_fCommStatus is COMM_BUSY from the moment the module starts a manager
// operation until that operation's CommReady. WaitForCommReady serves the
// thread's messages (so that incoming calls and the event itself are
// delivered) until the status is no longer busy. The wait is bounded: when
// the time runs out it gives up with kWaitExpired; a WM_QUIT taken from the
// queue is put back for the thread's own loop and the wait ends with
// kWaitQuit. A manager whose process has ended sends no event any more: the
// sink watches the manager's apartment (WatchServer) and the wait ends with
// kServerGone as soon as the session says it has gone.
#include "outside/linkhub/linkhub.h"
#include "platform/com/dispatch_impl.h"
#include "platform/session/messages.h"

class CDebug;

namespace qmd {

inline constexpr long COMM_BUSY = 1;

class CSink : public tqv::com::Object<tqv::com::DispatchImpl<ILinkhubEvents>> {
 public:
  // The wait ended without CommReady.
  static constexpr HRESULT kWaitExpired = static_cast<HRESULT>(0x800705B4);  // HRESULT_FROM_WIN32(ERROR_TIMEOUT)
  static constexpr HRESULT kWaitQuit = static_cast<HRESULT>(0x800704C7);     // HRESULT_FROM_WIN32(ERROR_CANCELLED)
  static constexpr HRESULT kServerGone = static_cast<HRESULT>(0x80010108);   // RPC_E_DISCONNECTED

  // Makes the object with its hidden window (one reference for the caller);
  // a window that cannot be made gives the system error as an HRESULT.
  static HRESULT CreateSink(CSink** out);

  void SetLog(CDebug* log) { m_log = log; }
  // How long WaitForCommReady waits at most, in milliseconds.
  void SetWaitTimeout(DWORD ms) { m_waitTimeoutMs = ms; }
  DWORD WaitTimeout() const { return m_waitTimeoutMs; }

  // Asks the session to tell the sink's window when the apartment serving
  // manager (a proxy) is gone; false when it cannot (a manager of this
  // process: it ends with it).
  bool WatchServer(IUnknown* manager);
  bool ServerGone() const { return m_serverGone; }

  void MarkBusy() { m_fCommStatus = COMM_BUSY; }
  void MarkReady() { m_fCommStatus = S_OK; }
  bool IsBusy() const { return m_fCommStatus == COMM_BUSY; }

  // S_OK once the pending operation has ended (at once when none is),
  // kWaitExpired, kWaitQuit or kServerGone.
  HRESULT WaitForCommReady();

  // ILinkhubEvents
  HRESULT CommReady() override;

  HWND Window() const { return m_hWnd; }
  // The procedure of the sink's hidden window.
  static LRESULT WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

 protected:
  void FinalRelease() override;

 private:
  void Trace(const char* text);

  HWND m_hWnd = nullptr;
  long m_fCommStatus = S_OK;
  bool m_serverGone = false;
  CDebug* m_log = nullptr;
  DWORD m_waitTimeoutMs = 60000;
};

}  // namespace qmd
