#include "kelcom/KelcomSink.h"

#include <chrono>

#include "platform/com/error_info.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"

namespace kelcom {

namespace {

HRESULT WaitFailed(HRESULT hr, const char* description) {
  return tqv::com::RaiseErrorAnsi(hr, "Kelcom", description, IID_ILinkhub);
}

}  // namespace

HRESULT CKelcomSink::CommReady() {
  m_busy = 0;
  if (m_window) PostMessageA(m_window, WM_USER, 0, 0);
  return S_OK;
}

HRESULT CKelcomSink::WaitForCommReady(DWORD timeoutMs) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (m_busy == 1) {
    MSG msg;
    if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) {
        PostQuitMessage(static_cast<int>(msg.wParam));
        return WaitFailed(kWaitQuit, "Kelcom was asked to end while it waited for Linkhub.");
      }
      DispatchMessageA(&msg);
      continue;
    }
    const Clock::time_point now = Clock::now();
    if (now >= deadline) return WaitFailed(kWaitExpired, "Linkhub did not signal the end of the request in time.");
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now).count();
    MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left) + 1, QS_ALLINPUT);
  }
  return S_OK;
}

}  // namespace kelcom
