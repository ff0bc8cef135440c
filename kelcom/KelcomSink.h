#pragma once
// CKelcomSink: Kelcom's sink for Linkhub's CommReady event, made for one run.
// The verb sets busy before each request; CommReady clears it and posts
// WM_USER to Kelcom's frame window. WaitForCommReady serves the thread's
// messages (Linkhub's calls and the frame's messages among them) until busy
// is clear, but never longer than the given time: an expired wait, and a
// WM_QUIT met during the wait (which is posted again for the thread's own
// loop), end it as a failure with error information describing it.
#include "outside/linkhub/linkhub.h"
#include "platform/com/dispatch_impl.h"
#include "platform/session/messages.h"

namespace kelcom {

class CKelcomSink : public tqv::com::Object<tqv::com::DispatchImpl<ILinkhubEvents>> {
 public:
  // HRESULT_FROM_WIN32(ERROR_TIMEOUT) and HRESULT_FROM_WIN32(ERROR_CANCELLED).
  static constexpr HRESULT kWaitExpired = static_cast<HRESULT>(0x800705B4);
  static constexpr HRESULT kWaitQuit = static_cast<HRESULT>(0x800704C7);

  void SetWindow(HWND window) { m_window = window; }
  void SetBusy() { m_busy = 1; }
  bool Busy() const { return m_busy == 1; }

  // S_OK once busy is clear (at once when it is), else kWaitExpired or kWaitQuit.
  HRESULT WaitForCommReady(DWORD timeoutMs);

  // ILinkhubEvents
  HRESULT CommReady() override;

 private:
  HWND m_window = nullptr;
  int m_busy = 0;
};

}  // namespace kelcom
