// LastingWatches of windows that tell only of a window gone for good: a notice the
// next broker gives while the window's process lives is held back until the
// process has come back (with the window: the watch goes on; without it:
// the notice is posted) or has ended.
#include "platform/session/rejoining_watches.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/session/core.h"
#include "platform/session/endpoint.h"
#include "platform/session/queue.h"
#include "platform/session/runtime.h"
#include "platform/session/window_lookup.h"
#include "platform/session/window_watch.h"

namespace tqv::session {
namespace detail {
namespace {

// How often a held watch looks whether its window has come back, and
// whether its process has ended.
constexpr auto kLook = std::chrono::milliseconds(100);

struct LastingWatch {
  std::uint64_t watched = 0;
  std::uint64_t notify = 0;
  UINT message = 0;
  DWORD pid = 0;  // the watched window's process
  // That process, opened when the watch was asked (so another process
  // under its id later is not taken for it); looked at with the lock held.
  std::shared_ptr<tqv::process::Process> process;
  // The connection the window was last known there on: a notice that came
  // on it is the window's end, one that came on a later one (a next broker)
  // may be a window still coming back.
  std::uint64_t generation = 0;
  bool held = false;  // a notice was held back: the window is looked for
};

struct LastingWatches {
  std::mutex mu;
  std::condition_variable cv;  // the looker's: a notice was held
  std::vector<LastingWatch> list;
  std::atomic<bool> any{false};  // the list is not empty (looked at without the lock)
  std::thread looker;
};
LastingWatches& Lasting() {
  static LastingWatches& w = runtime::Shared<LastingWatches>("session.rejoining_watches");
  return w;
}

bool SameWatch(const LastingWatch& w, std::uint64_t watched, std::uint64_t notify, UINT message) {
  return w.watched == watched && w.notify == notify && w.message == message;
}

// Whether the watched window's process has ended (mu held).
bool EndedLocked(LastingWatch& w) { return !w.process->Running(); }

// Forgets the watches whose window to tell is no longer one of this
// process's (mu held).
void DropLeftOverLocked() {
  std::erase_if(Lasting().list, [](const LastingWatch& w) { return !LocalWindow(HwndFromNumber(w.notify)); });
  Lasting().any = !Lasting().list.empty();
}

// Whether the window is in the session, and whether its process has joined
// this broker (it has a window there: a program's windows come back
// together, so the window that is not there with them is gone).
struct Found {
  bool window = false;
  bool process = false;
};
Found LookFor(std::uint64_t watched, DWORD pid) {
  Found found;
  for (const WindowInfo& w : ListWindows(false)) {
    found.window = found.window || HwndNumber(w.hwnd) == watched;
    found.process = found.process || w.processId == pid;
  }
  return found;
}

// One look at each held watch (mu held on entry and exit, let go for the
// session's calls): posted when the process has ended or came back without
// the window, asked again when the window is back.
void LookAtHeldLocked(std::unique_lock<std::mutex>& lock) {
  std::vector<LastingWatch> held;
  for (LastingWatch& w : Lasting().list)
    if (w.held) held.push_back(w);
  for (const LastingWatch& w : held) {
    auto find = [&] {
      return std::find_if(Lasting().list.begin(), Lasting().list.end(),
                          [&](const LastingWatch& each) { return each.held && SameWatch(each, w.watched, w.notify, w.message); });
    };
    auto it = find();
    if (it == Lasting().list.end()) continue;
    bool post = EndedLocked(*it);
    bool back = false;
    lock.unlock();
    const std::uint64_t generation = ConnectionGeneration();
    if (!post && generation != 0) {
      const Found found = LookFor(w.watched, w.pid);
      back = found.window;
      post = found.process && !found.window;
    }
    lock.lock();
    if (!post && !back) continue;
    it = find();
    if (it == Lasting().list.end()) continue;
    if (post) {
      Lasting().list.erase(it);
      Lasting().any = !Lasting().list.empty();
    } else {
      it->held = false;
      it->generation = generation;
    }
    lock.unlock();
    const HWND watched = HwndFromNumber(w.watched), notify = HwndFromNumber(w.notify);
    if (post) PostMessageA(notify, w.message, reinterpret_cast<WPARAM>(watched), 0);
    // Back: watched again by this broker (told at once should it have gone meanwhile).
    else NotifyWhenWindowGone(watched, notify, w.message);
    lock.lock();
  }
}

// The looker: while notices are held, looks at them every kLook.
void LookAtHeld() {
  std::unique_lock lock(Lasting().mu);
  for (;;) {
    DropLeftOverLocked();
    const bool anyHeld = std::any_of(Lasting().list.begin(), Lasting().list.end(), [](const LastingWatch& w) { return w.held; });
    if (!anyHeld) {
      Lasting().cv.wait(lock);
      continue;
    }
    Lasting().cv.wait_for(lock, kLook);
    LookAtHeldLocked(lock);
  }
}

}  // namespace

bool HoldNoticeWhileRejoining(HWND notify, UINT message, HWND gone) {
  LastingWatches& w = Lasting();
  if (!w.any.load()) return false;
  const std::uint64_t generation = ConnectionGeneration();
  std::lock_guard lock(w.mu);
  auto it = std::find_if(w.list.begin(), w.list.end(), [&](const LastingWatch& each) {
    return !each.held && SameWatch(each, HwndNumber(gone), HwndNumber(notify), message);
  });
  if (it == w.list.end()) return false;
  if (it->generation != generation && !EndedLocked(*it)) {
    // A next broker's: the window's process lives and may still come.
    it->held = true;
    if (!w.looker.joinable()) w.looker = std::thread(LookAtHeld);
    w.cv.notify_all();
    return true;
  }
  w.list.erase(it);
  w.any = !w.list.empty();
  return false;
}

void ForgetRejoiningWatches() {
  std::lock_guard lock(Lasting().mu);
  Lasting().list.clear();
  Lasting().any = false;
}

}  // namespace detail

bool NotifyWhenWindowGoneForGood(HWND watched, HWND notify, UINT message) {
  if (!detail::LocalWindow(notify)) return false;
  DWORD pid = 0;
  GetWindowThreadProcessId(watched, &pid);
  const std::uint64_t generation = detail::ConnectionGeneration();
  // A window gone already is told of at once; one of this process lives as
  // long as the watch.
  std::optional<tqv::process::Process> opened;
  if (pid != 0 && pid != detail::ProcessId()) opened = tqv::process::Process::Open(pid);
  if (opened) {
    detail::LastingWatches& w = detail::Lasting();
    std::lock_guard lock(w.mu);
    detail::DropLeftOverLocked();
    const bool known = std::any_of(w.list.begin(), w.list.end(), [&](const detail::LastingWatch& each) {
      return detail::SameWatch(each, HwndNumber(watched), HwndNumber(notify), message);
    });
    if (!known) {
      w.list.push_back(detail::LastingWatch{HwndNumber(watched), HwndNumber(notify), message, pid,
                                     std::make_shared<tqv::process::Process>(std::move(*opened)), generation});
      w.any = true;
    }
  }
  return NotifyWhenWindowGone(watched, notify, message);
}

}  // namespace tqv::session
