// Events and waits.
#include "platform/session/sync.h"

#include <algorithm>
#include <mutex>
#include <unordered_set>
#include <chrono>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/session/core.h"
#include "platform/session/messages.h"
#include "platform/session/runtime.h"

namespace tqv::session {
namespace detail {
namespace {

// Every thread now inside WaitImpl, added and removed under Mu(), so that WakeObjectWaitersLocked
// can reach each waiter's condition variable whenever any Waitable changes.
std::vector<ThreadState*>& ObjectWaiters() {
  static auto& v = runtime::Shared<std::vector<ThreadState*>>("session.object_waiters");
  return v;
}

// For an auto-reset event, Acquire clears the state in the same locked pass that saw it signalled,
// so one Set releases at most one wait; a manual-reset event stays signalled for every waiter
// until ResetEvent.
class Event final : public Waitable {
 public:
  Event(bool manual, bool initial) : manual_(manual), signaled_(initial) {}
  bool IsSignaled() const override { return signaled_; }
  void Acquire() override {
    if (!manual_) signaled_ = false;
  }
  // Goes through Update so that the change happens under the wait lock and every blocked waiter
  // re-checks.
  void Set(bool on) {
    Update([&] { signaled_ = on; });
  }

 private:
  bool manual_;
  bool signaled_;
};

// Called with Mu() held. A pending quit counts as posted input, and a timer counts once its due
// time is at or before now.
bool QueueHasInput(ThreadState& ts, DWORD mask) {
  DWORD bits = 0;
  if (!ts.posted.empty() || ts.quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!ts.sent.empty()) bits |= QS_SENDMESSAGE;
  std::uint64_t now = NowMs();
  for (const Timer& t : ts.timers)
    if (t.due <= now) bits |= QS_TIMER;
  return (bits & mask) != 0;
}

// Resolves every handle before taking Mu(), since FromHandle takes its own lock. Then it loops:
// check the objects, then the queue, then sleep until the deadline or the earliest timer. With
// count 2, handle 1 signalled gives WAIT_OBJECT_0 + 1, and queue input alone gives WAIT_OBJECT_0 +
// 2.
DWORD WaitImpl(DWORD count, const HANDLE* handles, bool waitAll, DWORD timeoutMs, bool withQueue, DWORD mask) {
  if (count > MAXIMUM_WAIT_OBJECTS || (count > 0 && handles == nullptr)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  std::vector<Waitable*> objs;
  for (DWORD i = 0; i < count; ++i) {
    Waitable* w = FromHandle(handles[i]);
    if (w == nullptr) {
      SetLastError(ERROR_INVALID_HANDLE);
      return WAIT_FAILED;
    }
    objs.push_back(w);
  }
  // For INFINITE this bound is used only to tell whether a timer has shortened the sleep.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  std::unique_lock lock(Mu());
  auto ts = CurrentThreadLocked();
  // Registering under the lock before the first check means a Set that lands between the check and
  // the wait still notifies this thread.
  ObjectWaiters().push_back(ts.get());
  DWORD result = WAIT_TIMEOUT;
  for (;;) {
    if (waitAll && count > 0) {
      if (std::all_of(objs.begin(), objs.end(), [](Waitable* w) { return w->IsSignaled(); })) {
        // All objects are acquired in one locked pass, so none is consumed unless all are
        // signalled together.
        for (Waitable* w : objs) w->Acquire();
        result = WAIT_OBJECT_0;
        break;
      }
    } else {
      bool got = false;
      // When several objects are signalled, the lowest index wins and only that one is acquired.
      for (DWORD i = 0; i < count; ++i) {
        if (objs[i]->IsSignaled()) {
          objs[i]->Acquire();
          result = WAIT_OBJECT_0 + i;
          got = true;
          break;
        }
      }
      if (got) break;
    }
    // Object results take precedence over queue input when both are ready.
    if (withQueue && QueueHasInput(*ts, mask)) {
      result = WAIT_OBJECT_0 + count;
      break;
    }
    std::uint64_t now = NowMs();
    auto until = deadline;
    // Pending timers cap the sleep so the loop wakes to report QS_TIMER once one falls due.
    if (withQueue && (mask & QS_TIMER)) {
      for (const Timer& t : ts->timers) {
        auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(t.due > now ? t.due - now : 0);
        until = std::min(until, due);
      }
    }
    // Only an infinite wait with no timer to watch sleeps without a bound, until some notify
    // arrives.
    if (timeoutMs == INFINITE && until == deadline) {
      ts->cv.wait(lock);
    } else {
      // The timeout is tested only after a full pass, so a timeout of 0 still polls every object
      // and the queue once before it returns WAIT_TIMEOUT.
      if (timeoutMs != INFINITE && std::chrono::steady_clock::now() >= deadline) break;
      // Spurious or unrelated wakeups just loop back to the checks.
      ts->cv.wait_until(lock, timeoutMs == INFINITE ? until : std::min(until, deadline));
    }
  }
  auto& v = ObjectWaiters();
  // Removes the entry this call pushed above.
  v.erase(std::find(v.begin(), v.end(), ts.get()));
  return result;
}

}  // namespace

// Caller holds Mu(). Each woken thread re-checks its own objects, so waking all of them is
// harmless.
void WakeObjectWaitersLocked() {
  for (ThreadState* ts : ObjectWaiters()) ts->cv.notify_all();
}

}  // namespace detail

namespace {
// The live waitable objects, so that a stale or foreign handle is refused.
struct Live {
  // This lock is separate from the wait lock, so handles can be checked without taking Mu().
  std::mutex mu;
  std::unordered_set<const Waitable*> objects;
};
Live& TheLive() {
  static Live& l = runtime::Shared<Live>("session.waitables");
  return l;
}
}  // namespace

// Registration makes the object's address a valid handle for FromHandle for as long as the object
// lives.
Waitable::Waitable() {
  std::lock_guard lock(TheLive().mu);
  TheLive().objects.insert(this);
}

Waitable::~Waitable() {
  std::lock_guard lock(TheLive().mu);
  TheLive().objects.erase(this);
}

void Waitable::Update(const std::function<void()>& change) {
  std::lock_guard lock(detail::Mu());
  change();
  detail::WakeObjectWaitersLocked();
}

// The handle is the object's own address.
HANDLE ToHandle(Waitable* w) { return static_cast<HANDLE>(w); }
// Membership is checked before the pointer is used, so a freed or foreign address gives nullptr.
Waitable* FromHandle(HANDLE h) {
  if (h == nullptr || h == INVALID_HANDLE_VALUE) return nullptr;
  auto* w = static_cast<Waitable*>(h);
  std::lock_guard lock(TheLive().mu);
  return TheLive().objects.count(w) != 0 ? w : nullptr;
}

}  // namespace tqv::session

using namespace tqv::session;

// Security and name are ignored. The new event belongs to its handle until CloseWaitableHandle
// deletes it.
HANDLE CreateEventA(void*, BOOL manualReset, BOOL initialState, LPCSTR) {
  return ToHandle(new detail::Event(manualReset != FALSE, initialState != FALSE));
}

namespace {

// Signals or resets an event; ERROR_INVALID_HANDLE for any other handle.
BOOL SetEventState(HANDLE event, bool signalled) {
  // dynamic_cast refuses live Waitables of other kinds, such as process handles.
  auto* e = dynamic_cast<detail::Event*>(FromHandle(event));
  if (e == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  e->Set(signalled);
  return TRUE;
}

}  // namespace

BOOL SetEvent(HANDLE event) { return SetEventState(event, true); }

BOOL ResetEvent(HANDLE event) { return SetEventState(event, false); }

BOOL CloseWaitableHandle(HANDLE handle) {
  Waitable* w = FromHandle(handle);
  if (w == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // The destructor removes the object from the live set, so later uses of this handle are refused.
  delete w;
  return TRUE;
}

DWORD WaitForSingleObject(HANDLE handle, DWORD timeoutMs) {
  return detail::WaitImpl(1, &handle, false, timeoutMs, false, 0);
}

DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs) {
  // Only this entry point refuses zero handles. The MsgWait forms accept zero and then wait for
  // queue input alone.
  if (count == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  return detail::WaitImpl(count, handles, waitAll != FALSE, timeoutMs, false, 0);
}

DWORD MsgWaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD timeoutMs, DWORD wakeMask) {
  return detail::WaitImpl(count, handles, waitAll != FALSE, timeoutMs, true, wakeMask);
}

DWORD MsgWaitForMultipleObjectsEx(DWORD count, const HANDLE* handles, DWORD timeoutMs, DWORD wakeMask, DWORD flags) {
  // Only MWMO_WAITALL is read from flags.
  return detail::WaitImpl(count, handles, (flags & MWMO_WAITALL) != 0, timeoutMs, true, wakeMask);
}
