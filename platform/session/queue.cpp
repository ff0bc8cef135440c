// Message queues: retrieval, posting, sending, WM_QUIT and timers.
#include "platform/session/queue.h"

#include <algorithm>
#include <chrono>

#include "platform/base/win_errors.h"
#include "platform/session/core.h"
#include "platform/session/dde_params.h"
#include "platform/session/endpoint.h"
#include "platform/session/resumed_sends.h"
#include "platform/session/runtime.h"
#include "platform/session/window_lookup.h"
#include "platform/session/wire.h"

namespace tqv::session {
namespace {

using namespace detail;

inline constexpr DWORD kErrorMessageSyncOnly = 1159;
inline constexpr UINT kTimerMinimum = 10;

PaintSource& ThePaintSource() {
  static PaintSource& p = runtime::Shared<PaintSource>("session.paint_source");
  return p;
}

bool MatchWindow(HWND msgHwnd, HWND filter) {
  if (filter == nullptr) return true;
  if (filter == reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1))) return msgHwnd == nullptr;
  return msgHwnd == filter;
}

bool MatchRange(UINT msg, UINT lo, UINT hi) {
  if (lo == 0 && hi == 0) return true;
  return msg >= lo && msg <= hi;
}

// A message as the broker carries it: number, parameters, data, atoms.
void PutCarried(wire::Writer& f, const WireMsg& wm) {
  f.U32(wm.msg).U64(wm.wParam).U64(wm.lParam).Str(wm.blob);
  f.U32(static_cast<std::uint32_t>(wm.atoms.size()));
  for (std::uint16_t a : wm.atoms) f.U32(a);
}

// Messages whose parameters point at data that cannot be posted.
bool SyncOnly(UINT msg) { return CopiedWhenSent(msg); }

enum class Got { kNone, kMessage, kQuit };

int WaitMs(std::uint64_t ms) { return static_cast<int>(std::min<std::uint64_t>(ms, 0x7FFFFFFF)); }

// wait: until a message comes, or until the session clock reaches `until`.
constexpr std::uint64_t kNoLimit = UINT64_MAX;
Got Retrieve(MSG* out, HWND hwnd, UINT lo, UINT hi, UINT flags, bool wait, std::uint64_t until = kNoLimit) {
  std::unique_lock lock(Mu());
  auto ts = CurrentThreadLocked();
  bool remove = (flags & PM_REMOVE) != 0;
  for (;;) {
    ts->unansweredSinceMs = 0;
    while (!ts->sent.empty()) ServeSentLocked(lock, *ts);
    for (auto it = ts->posted.begin(); it != ts->posted.end(); ++it) {
      if (!MatchWindow(it->hwnd, hwnd) || !MatchRange(it->message, lo, hi)) continue;
      *out = *it;
      if (remove) ts->posted.erase(it);
      return out->message == WM_QUIT ? Got::kQuit : Got::kMessage;
    }
    if (ts->quit) {
      *out = MSG{};
      out->message = WM_QUIT;
      out->wParam = static_cast<WPARAM>(ts->quitCode);
      out->time = static_cast<DWORD>(NowMs());
      if (remove) ts->quit = false;
      return Got::kQuit;
    }
    if (ThePaintSource() && MatchRange(WM_PAINT, lo, hi)) {
      PaintSource source = ThePaintSource();
      lock.unlock();
      HWND p = source(ts->tid);
      lock.lock();
      if (p != nullptr && MatchWindow(p, hwnd)) {
        *out = MSG{};
        out->hwnd = p;
        out->message = WM_PAINT;
        out->time = static_cast<DWORD>(NowMs());
        return Got::kMessage;
      }
      if (!ts->sent.empty() || !ts->posted.empty()) continue;
    }
    std::uint64_t now = NowMs();
    std::uint64_t next = UINT64_MAX;
    if (MatchRange(WM_TIMER, lo, hi)) {
      for (Timer& t : ts->timers) {
        if (!MatchWindow(t.hwnd, hwnd)) continue;
        if (t.due <= now) {
          *out = MSG{};
          out->hwnd = t.hwnd;
          out->message = WM_TIMER;
          out->wParam = t.id;
          out->lParam = reinterpret_cast<LPARAM>(t.proc);
          out->time = static_cast<DWORD>(now);
          if (remove) t.due = now + t.period;
          return Got::kMessage;
        }
        next = std::min(next, t.due);
      }
    }
    if (!wait || now >= until) return Got::kNone;
    next = std::min(next, until);
    AwaitWake(lock, ts, next == UINT64_MAX ? -1 : WaitMs(next - now));
  }
}

// Waits for the answer to a send while serving the messages sent to this
// thread meanwhile. False on timeout or failure.
bool AwaitSent(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ThreadState>& ts,
               const std::shared_ptr<Sent>& s, DWORD timeoutMs) {
  using namespace std::chrono;
  auto deadline = steady_clock::now() + milliseconds(timeoutMs);
  while (!s->done) {
    ts->unansweredSinceMs = 0;
    if (!ts->sent.empty()) {
      ServeSentLocked(lock, *ts);
      continue;
    }
    int left = -1;
    if (timeoutMs != INFINITE) {
      auto now = steady_clock::now();
      if (now >= deadline) {
        s->abandoned = true;
        return false;
      }
      left = WaitMs(static_cast<std::uint64_t>(ceil<milliseconds>(deadline - now).count()));
    }
    AwaitWake(lock, ts, left);
  }
  return !s->failed;
}

// Asks a window's process for the answer to this program's send `request`
// to it, whose way (the connection to the broker, or the direct link) ended
// before the answer came, once the program has joined the next broker
// (resumed_sends.h); asked again whenever the one asked through ends too
// (each time one more broker has ended: however often that happens, the
// answer the receiver keeps is asked for, not given up on). `s` then holds
// the answer as if it had come its way (kNotFound: the process never got
// the send). The time counts from `start`, the send's.
bool AwaitResumed(const std::shared_ptr<ThreadState>& ts, HWND hwnd, std::uint64_t request, std::uint64_t takeBy,
                  DWORD timeoutMs, std::chrono::steady_clock::time_point start, Sent& s) {
  using namespace std::chrono;
  for (;;) {
    DWORD left = INFINITE;
    if (timeoutMs != INFINITE) {
      const auto spent = duration_cast<milliseconds>(steady_clock::now() - start).count();
      if (spent >= timeoutMs) {
        s.abandoned = true;
        return false;
      }
      left = timeoutMs - static_cast<DWORD>(spent);
    }
    const std::uint64_t id = NewRequestId();
    auto r = std::make_shared<Sent>();
    r->hwnd = hwnd;
    r->msg = kBlobMessage;
    r->sender = ts;
    {
      std::lock_guard lock(Mu());
      RegisterRemoteSendLocked(id, r);
    }
    wire::Writer f(wire::kSend, id);
    f.U64(HwndNumber(hwnd));
    PutCarried(f, ResumeMessage(request));
    f.U32(wire::kResumed).U64(takeBy);
    bool ended = false;
    std::uint64_t on = 0;
    const bool sent = Send(f, &ended, &on);
    std::unique_lock lock(Mu());
    if (sent) NoteWrittenLocked(*r, on);
    const bool ok = sent && AwaitSent(lock, ts, r, left);
    ForgetRemoteSendLocked(id);
    if (!ok && (ended || r->cut)) continue;
    s.abandoned = r->abandoned;
    s.hung = r->hung;
    s.result = r->result;
    s.replyBlob = std::move(r->replyBlob);
    return ok;
  }
}

// Sends to one window and waits for the answer (at most timeoutMs). With
// skipIfHung, a window whose thread does not answer (wire::kHungMs) is not
// sent to at all: false with ERROR_TIMEOUT at once.
bool SendToWindow(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, bool skipIfHung,
                  LRESULT* result) {
  *result = 0;
  std::unique_lock lock(Mu());
  auto ts = CurrentThreadLocked();
  auto w = FindWindowLocked(hwnd);
  if (w) {
    if (w->tid == ts->tid) {
      lock.unlock();
      *result = CallProcOf(hwnd, msg, wParam, lParam);
      return true;
    }
    auto target = FindThreadLocked(w->tid);
    if (!target) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return false;
    }
    if (skipIfHung && ThreadHungLocked(*target)) {
      SetLastError(ERROR_TIMEOUT);
      return false;
    }
    auto s = std::make_shared<Sent>();
    s->hwnd = hwnd;
    s->msg = msg;
    s->wParam = wParam;
    s->lParam = lParam;
    s->sender = ts;
    s->queuedMs = NowMs();
    target->sent.push_back(s);
    Wake(*target);
    if (!AwaitSent(lock, ts, s, timeoutMs)) {
      if (s->abandoned) {
        auto& q = target->sent;
        const auto before = q.size();
        q.erase(std::remove(q.begin(), q.end(), s), q.end());
        // Not even taken: the thread is remembered as not answering until
        // it looks at its queue again.
        if (q.size() != before && target->unansweredSinceMs == 0)
          target->unansweredSinceMs = std::max<std::uint64_t>(1, s->queuedMs);
        SetLastError(ERROR_TIMEOUT);
      } else {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      }
      return false;
    }
    *result = s->result;
    return true;
  }
  lock.unlock();
  // A window of another process (or no window at all): on the direct link
  // to its process when there is one and no atoms are handed over (the
  // broker keeps their references), else through the broker; through the
  // broker also when a thread that does not answer is to be passed over
  // (the broker knows which do not).
  const auto start = std::chrono::steady_clock::now();
  WireMsg wm = ToWire(msg, wParam, lParam);
  std::uint64_t id = NewRequestId();
  // A sender that waits a limited time: its message is not acted on once
  // it has given up (wire::MonotonicMs).
  const std::uint64_t takeBy = timeoutMs == INFINITE ? 0 : wire::MonotonicMs() + timeoutMs;
  auto s = std::make_shared<Sent>();
  s->hwnd = hwnd;
  s->msg = msg;
  s->sender = ts;
  s->link = wm.atoms.empty() && !skipIfHung ? LinkTo(HwndNumber(hwnd)) : nullptr;
  lock.lock();
  RegisterRemoteSendLocked(id, s);
  lock.unlock();
  bool sent = false;
  if (s->link) {
    wire::Writer f =
        wire::DeliverSendFrame(id, HwndNumber(hwnd), wm.msg, wm.wParam, wm.lParam, wm.blob, ProcessId(), takeBy, id);
    sent = SendOnLink(*s->link, f);
    if (!sent) {
      // The link ended before the message went: the broker takes it.
      lock.lock();
      s->link = nullptr;
      s->done = s->failed = s->cut = false;
      lock.unlock();
    }
  }
  std::uint64_t on = 0;  // the connection it went on through the broker
  if (!sent) {
    wire::Writer f(wire::kSend, id);
    f.U64(HwndNumber(hwnd));
    PutCarried(f, wm);
    f.U32(skipIfHung ? std::uint32_t{wire::kSkipIfHung} : 0u).U64(takeBy);
    // A write that failed with the end of its connection reached nobody: the
    // message goes on the next connection, once the program has joined the
    // next broker (which holds it for a window whose program is joining too).
    for (bool ended = true; !sent && ended;) sent = Send(f, &ended, &on);
  }
  lock.lock();
  if (sent && !s->link) NoteWrittenLocked(*s, on);
  bool ok = sent && AwaitSent(lock, ts, s, timeoutMs);
  ForgetRemoteSendLocked(id);
  lock.unlock();
  // Its broker ended while the answer was on its way: asked for through the
  // next one.
  if (!ok && s->cut) ok = AwaitResumed(ts, hwnd, id, takeBy, timeoutMs, start, *s);
  if (!ok) {
    SetLastError(sent && (s->abandoned || s->hung) ? ERROR_TIMEOUT : ERROR_INVALID_WINDOW_HANDLE);
    return false;
  }
  AfterHandOver(msg, wParam, lParam);
  ApplyResultBlob(msg, wParam, lParam, s->result, std::move(s->replyBlob));
  *result = s->result;
  return true;
}

std::vector<HWND> BroadcastTargets() {
  std::vector<HWND> out;
  for (const WindowInfo& w : ListWindows(true)) out.push_back(w.hwnd);
  return out;
}

// A broadcast's send to one of its windows: one whose thread does not
// answer is passed over, and none is waited for longer than about
// wire::kHungMs (nor longer than the caller's own time-out), so a stopped
// process holds no broadcast (a DDE initiate) of others for longer, and a
// window that took longer never gets the message afterwards (it carries its
// time). The wait is a little longer than kHungMs: the broker, which began
// to count a moment after the wait began, then knows the thread as one that
// does not answer.
bool BroadcastSend(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD timeoutMs, LRESULT* result) {
  constexpr DWORD kSlackMs = 100;
  return SendToWindow(hwnd, msg, wParam, lParam, std::min<DWORD>(timeoutMs, wire::kHungMs + kSlackMs), true, result);
}

// A post the broker passes on; false with `notFound` as the last error when
// there is no such receiver, or ERROR_NOT_ENOUGH_QUOTA when its process holds
// as much as it may (it takes nothing, or too much waits for it).
bool PostedThroughBroker(wire::Writer& frame, DWORD notFound) {
  auto reply = Call(frame);
  const std::uint32_t status = reply ? wire::Reader(*reply).U32() : wire::kNotFound;
  if (status == wire::kOk) return true;
  SetLastError(status == wire::kFull ? ERROR_NOT_ENOUGH_QUOTA : notFound);
  return false;
}

bool PostToThreadState(DWORD tid, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  std::lock_guard lock(Mu());
  auto ts = FindThreadLocked(tid);
  if (!ts) return false;
  MSG m;
  m.hwnd = hwnd;
  m.message = msg;
  m.wParam = wParam;
  m.lParam = lParam;
  m.time = static_cast<DWORD>(NowMs());
  ts->posted.push_back(m);
  Wake(*ts);
  return true;
}

}  // namespace

void SetPaintSource(PaintSource source) {
  std::lock_guard lock(Mu());
  ThePaintSource() = std::move(source);
}

void WakeThread(DWORD threadId) {
  std::lock_guard lock(Mu());
  if (auto ts = FindThreadLocked(threadId)) Wake(*ts);
}

namespace {
thread_local int t_dispatchDepth = 0;
struct Dispatching {
  Dispatching() { ++t_dispatchDepth; }
  ~Dispatching() { --t_dispatchDepth; }
};
}  // namespace

int DispatchDepth() { return t_dispatchDepth; }

int GetMessageWithin(MSG* msg, DWORD timeoutMs) {
  std::uint64_t until = timeoutMs == INFINITE ? kNoLimit : NowMs() + timeoutMs;
  switch (Retrieve(msg, nullptr, 0, 0, PM_REMOVE, true, until)) {
    case Got::kMessage: return 1;
    case Got::kQuit: return 0;
    case Got::kNone: break;
  }
  return -1;
}

}  // namespace tqv::session

using namespace tqv::session;
using namespace tqv::session::detail;

BOOL GetMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax) {
  if (msg == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (hwnd != nullptr && hwnd != reinterpret_cast<HWND>(static_cast<std::intptr_t>(-1)) && !IsWindow(hwnd)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  Got g = Retrieve(msg, hwnd, filterMin, filterMax, PM_REMOVE, true);
  return g == Got::kQuit ? FALSE : TRUE;
}

BOOL PeekMessageA(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags) {
  if (msg == nullptr) return FALSE;
  return Retrieve(msg, hwnd, filterMin, filterMax, removeFlags, false) != Got::kNone ? TRUE : FALSE;
}

BOOL WaitMessage() {
  std::unique_lock lock(Mu());
  auto ts = CurrentThreadLocked();
  for (;;) {
    while (!ts->sent.empty()) ServeSentLocked(lock, *ts);
    if (!ts->posted.empty() || ts->quit) return TRUE;
    std::uint64_t now = NowMs();
    std::uint64_t next = UINT64_MAX;
    for (const Timer& t : ts->timers) next = std::min(next, t.due);
    if (next <= now) return TRUE;
    AwaitWake(lock, ts, next == UINT64_MAX ? -1 : WaitMs(next - now));
  }
}

LRESULT DispatchMessageA(const MSG* msg) {
  if (msg == nullptr) return 0;
  const Dispatching dispatching;
  // Another process's timer message names no procedure of this one: it is
  // not called (it would run whatever lies at that address) but goes to the
  // window's procedure as any message (a caller's timer notice, lParam any).
  if (msg->message == WM_TIMER && msg->lParam != 0 && msg->fromProcess == 0) {
    const HandlingFrom own(0);
    auto proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    proc(msg->hwnd, WM_TIMER, static_cast<UINT_PTR>(msg->wParam), static_cast<DWORD>(NowMs()));
    return 0;
  }
  if (msg->hwnd == nullptr) return 0;
  auto w = LocalWindow(msg->hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_WINDOW_OF_OTHER_THREAD);
    return 0;
  }
  return CallProcOf(msg->hwnd, msg->message, msg->wParam, msg->lParam, msg->fromProcess);
}

BOOL TranslateMessage(const MSG*) { return FALSE; }

BOOL PostMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == nullptr) return PostThreadMessageA(GetCurrentThreadId(), msg, wParam, lParam);
  if (SyncOnly(msg)) {
    SetLastError(kErrorMessageSyncOnly);
    return FALSE;
  }
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) PostMessageA(h, msg, wParam, lParam);
    return TRUE;
  }
  if (auto w = LocalWindow(hwnd)) {
    if (PostToThreadState(w->tid, hwnd, msg, wParam, lParam)) return TRUE;
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  WireMsg wm = ToWire(msg, wParam, lParam);
  wire::Writer f(wire::kPost, NewRequestId());
  f.U64(HwndNumber(hwnd));
  PutCarried(f, wm);
  if (!PostedThroughBroker(f, ERROR_INVALID_WINDOW_HANDLE)) return FALSE;
  // A conversation's end ends the watches between its windows (as the broker's).
  if (msg == dde::kTerminate) TerminatePassed(reinterpret_cast<HWND>(wParam), hwnd);
  AfterHandOver(msg, wParam, lParam);
  return TRUE;
}

BOOL PostThreadMessageA(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (SyncOnly(msg)) {
    SetLastError(kErrorMessageSyncOnly);
    return FALSE;
  }
  if (PostToThreadState(threadId, nullptr, msg, wParam, lParam)) return TRUE;
  WireMsg wm = ToWire(msg, wParam, lParam);
  wire::Writer f(wire::kPostThread, NewRequestId());
  f.U64(threadId);
  PutCarried(f, wm);
  if (!PostedThroughBroker(f, ERROR_INVALID_THREAD_ID)) return FALSE;
  AfterHandOver(msg, wParam, lParam);
  return TRUE;
}

LRESULT SendMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) {
      LRESULT ignored;
      BroadcastSend(h, msg, wParam, lParam, INFINITE, &ignored);
    }
    return 0;
  }
  LRESULT result = 0;
  SendToWindow(hwnd, msg, wParam, lParam, INFINITE, false, &result);
  return result;
}

LRESULT SendMessageTimeoutA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, UINT flags, UINT timeoutMs,
                            DWORD_PTR* result) {
  LRESULT r = 0;
  if (hwnd == HWND_BROADCAST) {
    for (HWND h : BroadcastTargets()) BroadcastSend(h, msg, wParam, lParam, timeoutMs, &r);
    if (result) *result = 0;
    return TRUE;
  }
  bool ok = SendToWindow(hwnd, msg, wParam, lParam, timeoutMs, (flags & SMTO_ABORTIFHUNG) != 0, &r);
  if (result) *result = static_cast<DWORD_PTR>(r);
  return ok ? TRUE : FALSE;
}

BOOL SendNotifyMessageA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto w = LocalWindow(hwnd);
  if (w && w->tid == GetCurrentThreadId()) {
    CallProcOf(hwnd, msg, wParam, lParam);
    return TRUE;
  }
  return PostMessageA(hwnd, msg, wParam, lParam);
}

BOOL InSendMessage() {
  std::lock_guard lock(Mu());
  return CurrentThreadLocked()->inSend > 0 ? TRUE : FALSE;
}

long BroadcastSystemMessageA(DWORD flags, DWORD*, UINT msg, WPARAM wParam, LPARAM lParam) {
  constexpr LRESULT kQueryDeny = 0x424D5144;
  DWORD self = tqv::session::detail::ProcessId();
  for (HWND h : BroadcastTargets()) {
    if (flags & BSF_IGNORECURRENTTASK) {
      DWORD pid = 0;
      GetWindowThreadProcessId(h, &pid);
      if (pid == self) continue;
    }
    if (flags & BSF_POSTMESSAGE) {
      PostMessageA(h, msg, wParam, lParam);
      continue;
    }
    LRESULT r = 0;
    BroadcastSend(h, msg, wParam, lParam, INFINITE, &r);
    if ((flags & BSF_QUERY) && r == kQueryDeny) return 0;
  }
  return 1;
}

void PostQuitMessage(int exitCode) {
  std::lock_guard lock(Mu());
  auto ts = CurrentThreadLocked();
  ts->quit = true;
  ts->quitCode = exitCode;
  Wake(*ts);
}

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapseMs, TIMERPROC proc) {
  std::lock_guard lock(Mu());
  std::shared_ptr<ThreadState> ts;
  if (hwnd != nullptr) {
    auto w = FindWindowLocked(hwnd);
    if (!w || w->tid != GetCurrentThreadId()) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    ts = FindThreadLocked(w->tid);
  } else {
    ts = CurrentThreadLocked();
  }
  UINT period = std::clamp<UINT>(elapseMs, kTimerMinimum, 0x7FFFFFFF);
  auto it = std::find_if(ts->timers.begin(), ts->timers.end(),
                         [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  if (hwnd == nullptr && it == ts->timers.end()) {
    // Timers without a window get an id of their own.
    static UINT_PTR next = 0x7FF0;
    do {
      id = next++;
      if (next > 0x7FFFFFFF) next = 0x7FF0;
    } while (std::any_of(ts->timers.begin(), ts->timers.end(),
                         [&](const Timer& t) { return t.hwnd == nullptr && t.id == id; }));
  }
  Timer t;
  t.hwnd = hwnd;
  t.id = id;
  t.period = period;
  t.proc = proc;
  t.due = NowMs() + period;
  if (it != ts->timers.end()) *it = t;
  else ts->timers.push_back(t);
  Wake(*ts);
  return hwnd != nullptr && id == 0 ? 1 : id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id) {
  std::lock_guard lock(Mu());
  std::shared_ptr<ThreadState> ts;
  if (hwnd != nullptr) {
    auto w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return FALSE;
    }
    ts = FindThreadLocked(w->tid);
  } else {
    ts = CurrentThreadLocked();
  }
  if (!ts) return FALSE;
  auto before = ts->timers.size();
  std::erase_if(ts->timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
  return ts->timers.size() != before ? TRUE : FALSE;
}

DWORD GetQueueStatus(UINT flags) {
  std::lock_guard lock(Mu());
  auto ts = CurrentThreadLocked();
  DWORD bits = 0;
  if (!ts->posted.empty() || ts->quit) bits |= QS_POSTMESSAGE | QS_ALLPOSTMESSAGE;
  if (!ts->sent.empty()) bits |= QS_SENDMESSAGE;
  std::uint64_t now = NowMs();
  for (const Timer& t : ts->timers)
    if (t.due <= now) bits |= QS_TIMER;
  bits &= flags;
  return (bits << 16) | bits;
}

DWORD GetMessageTime() { return static_cast<DWORD>(NowMs()); }
