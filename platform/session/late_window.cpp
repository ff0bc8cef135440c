#include "platform/session/late_window.h"

#include <utility>

#include "platform/session/queue.h"

namespace tqv::session {

LateWindow::LateWindow(std::function<bool()> open, std::function<void()> close, std::chrono::milliseconds grace)
    : open_(std::move(open)), close_(std::move(close)), grace_(grace) {
  // The thread only waits until the grace time has passed; nothing of the
  // session is touched before then.
  thread_ = std::thread([this] { Run(); });
}

LateWindow::~LateWindow() { End(); }

void LateWindow::Run() {
  {
    std::unique_lock lock(mu_);
    if (cv_.wait_for(lock, grace_, [this] { return ending_; })) return;
  }
  const bool made = open_();
  {
    std::unique_lock lock(mu_);
    if (!made) {
      cv_.wait(lock, [this] { return ending_; });
      return;
    }
    windowThread_ = GetCurrentThreadId();
    if (ending_) {
      lock.unlock();
      close_();
      return;
    }
  }
  // End posts the quit; the window may also end the loop itself (closed by
  // someone else), and then the thread waits for the work's end.
  MSG msg{};
  while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
  {
    std::unique_lock lock(mu_);
    cv_.wait(lock, [this] { return ending_; });
  }
  close_();
}

void LateWindow::End() {
  DWORD windowThread = 0;
  {
    std::lock_guard lock(mu_);
    ending_ = true;
    windowThread = windowThread_;
  }
  cv_.notify_all();
  if (windowThread != 0) PostThreadMessageA(windowThread, WM_QUIT, 0, 0);
  if (thread_.joinable()) thread_.join();
}

}  // namespace tqv::session
