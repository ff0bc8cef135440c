#include "qmdvkx700/RelaySink.h"

#include <chrono>

#include "common/Debug.h"
#include "platform/base/win_errors.h"
#include "platform/session/server_watch.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"

namespace qmd {

namespace {

constexpr char kSinkClass[] = "QmdVkx700CommSink";
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Posted to the sink's window by the session once the manager's apartment
// has gone.
constexpr UINT kServerGoneMessage = WM_APP + 0x51;

// Registered when not there yet: the classes go with the window core's
// reset (tests), so a registration made once for the process is not kept.
bool RegisterSinkClass() {
  WNDCLASSA wc{};
  if (GetClassInfoA(nullptr, kSinkClass, &wc)) return true;
  wc.lpfnWndProc = &CSink::WindowProc;
  wc.lpszClassName = kSinkClass;
  // Another thread may have registered it meanwhile.
  return RegisterClassA(&wc) != 0 || GetClassInfoA(nullptr, kSinkClass, &wc);
}

}  // namespace

// The sink's window is never shown: it answers its creation and ends itself
// on OK or Cancel, like a plain dialog.
LRESULT CSink::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && (LOWORD(wParam) == kIdOk || LOWORD(wParam) == kIdCancel)) {
    DestroyWindow(hwnd);
    return 0;
  }
  if (msg == kServerGoneMessage) {
    if (auto* sink = reinterpret_cast<CSink*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA))) sink->m_serverGone = true;
    return 0;
  }
  if (msg == WM_USER) return 0;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

HRESULT CSink::CreateSink(CSink** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  CSink* sink = nullptr;
  HRESULT hr = Create<CSink>(nullptr, IID_ILinkhubEvents, reinterpret_cast<void**>(&sink));
  if (FAILED(hr)) return hr;
  HWND hwnd = RegisterSinkClass()
                  ? CreateWindowExA(0, kSinkClass, "Dialog", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr)
                  : nullptr;
  if (!hwnd) {
    DWORD error = GetLastError();
    sink->Release();
    return HRESULT_FROM_WIN32(error ? error : ERROR_INVALID_WINDOW_HANDLE);
  }
  ShowWindow(hwnd, SW_HIDE);
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(sink));
  sink->m_hWnd = hwnd;
  *out = sink;
  return S_OK;
}

void CSink::FinalRelease() {
  if (m_hWnd) {
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
    m_hWnd = nullptr;
  }
}

bool CSink::WatchServer(IUnknown* manager) {
  return m_hWnd && tqv::session::com::NotifyWhenServerGone(manager, m_hWnd, kServerGoneMessage);
}

void CSink::Trace(const char* text) {
  if (m_log) m_log->LogText(text);
}

HRESULT CSink::WaitForCommReady() {
  Trace("WaitForCommReady: Start");
  HRESULT result = S_OK;
  if (m_fCommStatus == COMM_BUSY) {
    Trace("WaitForCommReady: m_fCommStatus == COMM_BUSY");
    const auto start = std::chrono::steady_clock::now();
    while (true) {
      MSG msg;
      if (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
          // The thread is asked to end: leave the message for its own loop.
          PostQuitMessage(static_cast<int>(msg.wParam));
          Trace("WaitForCommReady: WM_QUIT");
          result = kWaitQuit;
          break;
        }
        Trace("WaitForCommReady: GetMessage loop");
        // The message taken is served even when the line became ready
        // meanwhile: it may be a person's input.
        DispatchMessageA(&msg);
        if (m_fCommStatus != COMM_BUSY) {
          Trace("WaitForCommReady: m_fCommStatus == S_OK");
          break;
        }
        if (m_serverGone) break;
        continue;
      }
      if (m_fCommStatus != COMM_BUSY) {
        Trace("WaitForCommReady: m_fCommStatus == S_OK");
        break;
      }
      if (m_serverGone) break;
      const auto elapsed = static_cast<DWORD>(
          std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count());
      if (elapsed >= m_waitTimeoutMs) {
        Trace("WaitForCommReady: no CommReady in time");
        result = kWaitExpired;
        break;
      }
      MsgWaitForMultipleObjects(0, nullptr, FALSE, m_waitTimeoutMs - elapsed, QS_ALLINPUT);
    }
    if (m_serverGone && m_fCommStatus == COMM_BUSY) {
      // Its CommReady will never come.
      Trace("WaitForCommReady: the communication object has gone");
      result = kServerGone;
    }
  }
  Trace("WaitForCommReady: End");
  return result;
}

HRESULT CSink::CommReady() {
  Trace("CSink::CommReady: GOT CSink::CommReady");
  m_fCommStatus = S_OK;
  if (m_hWnd) PostMessageA(m_hWnd, WM_USER, 0, 0);
  return S_OK;
}

}  // namespace qmd
