#pragma once
// The window of a program that works unattended, which other programs look
// for to learn that it still works (they find it by its title and wait
// until it has gone). It is made only once the work has lasted a grace
// time: a run that ends sooner starts no session connection, no broker and
// no window thread, and a caller that looks only after its first wait (a
// second) cannot tell the difference. Once made, the window's thread serves
// its messages until the work ends, then closes it.
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/base/win_types.h"

namespace tqv::session {

// Well below the second a caller waits before it first looks.
inline constexpr std::chrono::milliseconds kLateWindowGrace{250};
// The grace time programs use: kLateWindowGrace, or TQV_LATE_WINDOW_GRACE_MS
// (tests make a job short or long by it, not by the machine's speed).
std::chrono::milliseconds LateWindowGrace();

// Where the window goes. A session that runs when the work starts is joined
// either way. Where none runs, kStartSession starts one (a display shows
// the window to whoever looks at the screen), and kRunningSessionOnly makes
// no window at all: no display shows it, and no caller waits for it (a
// caller that waits for the window runs a session, so the window appears
// there), so a batch run from a shell or a script starts no broker and
// leaves nothing of the session behind.
enum class LateWindowSession { kStartSession, kRunningSessionOnly };

class LateWindow {
 public:
  // open makes the window (false: none, e.g. without a session) and close
  // destroys it; both run on the window's own thread, close only after open.
  // With kRunningSessionOnly and no session running, no thread is made.
  LateWindow(std::function<bool()> open, std::function<void()> close, LateWindowSession session,
             std::chrono::milliseconds grace = LateWindowGrace());
  ~LateWindow();
  LateWindow(const LateWindow&) = delete;
  LateWindow& operator=(const LateWindow&) = delete;

  // The work has ended: the window, if it was made, is gone on return. Work
  // that ended within the grace time does not wait for the thread, which
  // then only wakes to end (a short job's end would otherwise wait for
  // another processor to run it).
  void End();

  // The same for work whose process ends next, except that a window still
  // being made (the session starting or slow to answer: seconds at worst)
  // is not waited for; its thread closes it once made. Returns false then:
  // that thread may still be in the session's code, so the process must end
  // without destroying its static objects (std::_Exit once its streams are
  // flushed) rather than return from main.
  bool EndForExit();

 private:
  // What the thread shares with the object, kept alive by the thread too,
  // since a thread that never began to make the window is not waited for.
  struct State {
    std::function<bool()> open;
    std::function<void()> close;
    bool runningSessionOnly = false;
    std::mutex mu;
    std::condition_variable cv;
    bool ending = false;
    bool making = false;     // the grace time passed before the end
    bool opening = false;    // open() runs
    DWORD windowThread = 0;  // set once the window was made
  };
  static void Run(const std::shared_ptr<State>& state, std::chrono::milliseconds grace);
  // End's work; with waitForOpening false a thread still in open() is left
  // to close its window itself (false).
  bool Finish(bool waitForOpening);

  std::shared_ptr<State> state_ = std::make_shared<State>();
  std::thread thread_;
};

}  // namespace tqv::session
