#include "platform/session/late_window.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "platform/session/queue.h"
#include "platform/session/session.h"

namespace tqv::session {

std::chrono::milliseconds LateWindowGrace() {
  const char* v = std::getenv("TQV_LATE_WINDOW_GRACE_MS");
  if (v == nullptr || *v == '\0') return kLateWindowGrace;
  return std::chrono::milliseconds(std::max(0L, std::atol(v)));
}

LateWindow::LateWindow(std::function<bool()> open, std::function<void()> close, LateWindowSession session,
                       std::chrono::milliseconds grace) {
  state_->open = std::move(open);
  state_->close = std::move(close);
  state_->runningSessionOnly = session == LateWindowSession::kRunningSessionOnly;
  // No session runs to be joined: no window, and no thread for it (a look
  // at the session's lock, no connection).
  if (state_->runningSessionOnly && !SessionRuns()) return;
  // The thread only waits until the grace time has passed; nothing of the
  // session is touched before then.
  thread_ = std::thread([state = state_, grace] { Run(state, grace); });
}

LateWindow::~LateWindow() { End(); }

void LateWindow::Run(const std::shared_ptr<State>& state, std::chrono::milliseconds grace) {
  State& s = *state;
  {
    std::unique_lock lock(s.mu);
    if (s.cv.wait_for(lock, grace, [&] { return s.ending; })) return;
    s.making = true;
    s.opening = true;
  }
  // The session that ran may have ended meanwhile: none is started then.
  const bool made = (!s.runningSessionOnly || ConnectToRunningSession()) && s.open();
  {
    std::unique_lock lock(s.mu);
    s.opening = false;
    if (!made) {
      s.cv.wait(lock, [&] { return s.ending; });
      return;
    }
    s.windowThread = GetCurrentThreadId();
    if (s.ending) {
      lock.unlock();
      s.close();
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
    std::unique_lock lock(s.mu);
    s.cv.wait(lock, [&] { return s.ending; });
  }
  s.close();
}

void LateWindow::End() { Finish(true); }

bool LateWindow::EndForExit() { return Finish(false); }

bool LateWindow::Finish(bool waitForOpening) {
  if (!thread_.joinable()) return true;
  State& s = *state_;
  DWORD windowThread = 0;
  bool making = false, opening = false;
  {
    std::lock_guard lock(s.mu);
    s.ending = true;
    windowThread = s.windowThread;
    making = s.making;
    opening = s.opening;
  }
  s.cv.notify_all();
  if (!making || (opening && !waitForOpening)) {
    thread_.detach();
    return !making;
  }
  if (windowThread != 0) PostThreadMessageA(windowThread, WM_QUIT, 0, 0);
  thread_.join();
  return true;
}

}  // namespace tqv::session
