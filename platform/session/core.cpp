// Process-local state: the one lock, thread queues, windows, and the
// delivery of messages that arrive from other processes.
#include "platform/session/core.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <utility>

#include "platform/base/win_errors.h"
#include "platform/session/dde_params.h"
#include "platform/session/endpoint.h"
#include "platform/session/pointer_messages.h"
#include "platform/session/rejoining_watches.h"
#include "platform/session/resumed_sends.h"
#include "platform/session/runtime.h"
#include "platform/session/wire.h"

namespace tqv::session::detail {
namespace {

struct Globals {
  std::mutex mu;
  std::unordered_map<DWORD, std::shared_ptr<ThreadState>> threads;
  std::unordered_map<std::uintptr_t, std::shared_ptr<Window>> windows;
};
Globals& G() {
  static Globals& g = runtime::Shared<Globals>("session.globals");
  return g;
}

// The calling thread's queue, kept in the shared per-thread slot.
using StateHolder = std::shared_ptr<ThreadState>;
StateHolder& ThreadHolder() {
  runtime::ThreadSlot& slot = runtime::ThreadObject(runtime::kThreadState);
  if (slot.value == nullptr) {
    slot.value = new StateHolder;
    slot.cleanup = [](void* p) {
      auto* h = static_cast<StateHolder*>(p);
      if (*h) ThreadEnding((*h)->tid);
      delete h;
    };
  }
  return *static_cast<StateHolder*>(slot.value);
}

}  // namespace

std::mutex& Mu() { return G().mu; }

std::unordered_map<std::uintptr_t, std::shared_ptr<Window>>& WindowsLocked() { return G().windows; }

std::shared_ptr<ThreadState> CurrentThreadLocked() {
  StateHolder& holder = ThreadHolder();
  if (!holder || !holder->alive) {
    auto ts = std::make_shared<ThreadState>();
    ts->tid = GetCurrentThreadId();
    holder = ts;
    G().threads[ts->tid] = ts;
  }
  return holder;
}

std::shared_ptr<ThreadState> CurrentThread() {
  std::lock_guard lock(Mu());
  return CurrentThreadLocked();
}

void ForgetThreadLocked(DWORD tid) { G().threads.erase(tid); }

void ForgetThreadsLocked() {
  for (auto& [tid, ts] : G().threads) ts->alive = false;
  G().threads.clear();
}

std::shared_ptr<ThreadState> FindThreadLocked(DWORD tid) {
  auto it = G().threads.find(tid);
  return it == G().threads.end() ? nullptr : it->second;
}

std::shared_ptr<Window> FindWindowLocked(HWND hwnd) {
  auto it = G().windows.find(reinterpret_cast<std::uintptr_t>(hwnd));
  return it == G().windows.end() ? nullptr : it->second;
}

std::shared_ptr<Window> LocalWindow(HWND hwnd) {
  std::lock_guard lock(Mu());
  return FindWindowLocked(hwnd);
}

std::uint64_t NowMs() {
  using namespace std::chrono;
  struct Start {
    steady_clock::time_point t = steady_clock::now();
  };
  static const auto start = runtime::Shared<Start>("session.clock").t;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now() - start).count());
}

void ServeSentLocked(std::unique_lock<std::mutex>& lock, ThreadState& ts) {
  std::shared_ptr<Sent> s = ts.sent.front();
  ts.sent.pop_front();
  ts.unansweredSinceMs = 0;
  ts.inSend++;
  std::shared_ptr<Sent> outer = std::exchange(ts.serving, s);
  lock.unlock();
  bool found = false;
  LRESULT result = 0;
  if (!s->remote) {
    found = static_cast<bool>(LocalWindow(s->hwnd));
    if (found) result = CallProcOf(s->hwnd, s->msg, s->wParam, s->lParam);
  } else if (wire::PastTakeBy(s->takeBy, wire::MonotonicMs())) {
    // Its sender has given up on it: it is not run now. What it handed
    // over is let go; the answer tells the broker the thread looked again.
    DropUnrun(s->wire);
    AnswerIncoming(s, wire::kHung, 0, {});
  } else if (RefusedFromOtherProcess(s->hwnd, s->wire.msg, true)) {
    // Another process's number where the message means a pointer: the
    // window never reads it as one (pointer_messages.h).
    AnswerIncoming(s, wire::kOk, 0, {});
  } else {
    Unpacked u;
    FromWire(std::move(s->wire), s->fromPid, &u);  // its data is not needed again
    found = static_cast<bool>(LocalWindow(s->hwnd));
    // A server's answer to this window's initiate (the only DDE message
    // sent, not posted): the window is told should the server's go without
    // a terminate; asked before the window hears of it, so that a terminate
    // it posts at once ends the watch.
    if (found && s->wire.msg == dde::kAck) WatchDdePartner(s->hwnd, reinterpret_cast<HWND>(u.wParam));
    if (found) result = CallProcOf(s->hwnd, s->wire.msg, u.wParam, u.lParam, s->fromPid);
    if (!s->deferred) {
      AnswerIncoming(s, found ? wire::kOk : wire::kNotFound, result,
                     found ? ResultBlob(s->wire, u, result) : std::string());
    }
  }
  lock.lock();
  ts.inSend--;
  ts.serving = std::move(outer);
  if (!s->remote && !s->deferred) {
    s->result = result;
    s->failed = !found;
    s->done = true;
    if (s->sender) Wake(*s->sender);
  }
}

bool ThreadHungLocked(const ThreadState& ts) {
  const std::uint64_t now = NowMs();
  if (ts.unansweredSinceMs != 0 && now - ts.unansweredSinceMs >= wire::kHungMs) return true;
  return !ts.sent.empty() && now - ts.sent.front()->queuedMs >= wire::kHungMs;
}

void AwaitWake(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ThreadState>& ts, int timeoutMs) {
  if (ReadWhileWaiting(lock, ts->cv, ts, &ts->reading, timeoutMs)) return;
  if (timeoutMs < 0) ts->cv.wait(lock);
  else ts->cv.wait_for(lock, std::chrono::milliseconds(timeoutMs));
}

void OnDeliverPost(HWND hwnd, DWORD tid, WireMsg wire, DWORD fromPid) {
  // The broker's own posts (no sending process) include the notices of
  // watches; a terminate ends the watches between its two windows.
  if (fromPid == 0 && hwnd != nullptr) {
    WatchNoticeCame(hwnd, wire.msg, HwndFromNumber(wire.wParam));
    if (HoldNoticeWhileRejoining(hwnd, wire.msg, HwndFromNumber(wire.wParam))) return;
  }
  if (wire.msg == dde::kTerminate && hwnd != nullptr) TerminatePassed(HwndFromNumber(wire.wParam), hwnd);
  // Another process's number where the message means a pointer (a post
  // carries no data, even of the messages copied when sent): dropped.
  if (RefusedFromOtherProcess(hwnd, wire.msg, false)) return;
  Unpacked u;
  FromWire(wire, fromPid, &u);
  std::unique_lock lock(Mu());
  std::shared_ptr<ThreadState> ts;
  if (hwnd != nullptr) {
    auto w = FindWindowLocked(hwnd);
    if (w) ts = FindThreadLocked(w->tid);
  } else {
    ts = FindThreadLocked(tid);
  }
  if (!ts) return;
  MSG m;
  m.hwnd = hwnd;
  m.message = wire.msg;
  m.wParam = u.wParam;
  m.lParam = u.lParam;
  m.time = static_cast<DWORD>(NowMs());
  m.fromProcess = fromPid;
  ts->posted.push_back(m);
  lock.unlock();
  Wake(*ts);  // with the lock free
}

void OnDeliverSend(std::uint64_t token, HWND hwnd, WireMsg wire, DWORD fromPid, std::shared_ptr<Link> via,
                   std::uint64_t takeBy, std::uint64_t senderRequest, std::uint64_t generation) {
  if (IsResumedSend(wire)) {
    // Answered for the thread that was sent to, which may be serving the
    // very send it asks for.
    ServeResumedSend(AnswerWay{std::move(via), token, generation}, hwnd, wire, fromPid);
    return;
  }
  std::shared_ptr<ThreadState> ts;
  {
    std::lock_guard lock(Mu());
    auto w = FindWindowLocked(hwnd);
    ts = w ? FindThreadLocked(w->tid) : nullptr;
    if (ts) {
      auto s = std::make_shared<Sent>();
      s->hwnd = hwnd;
      s->msg = wire.msg;
      s->remote = true;
      s->token = token;
      s->wire = std::move(wire);
      s->fromPid = fromPid;
      s->link = via;
      s->takeBy = takeBy;
      s->senderRequest = senderRequest;
      s->generation = generation;
      s->queuedMs = NowMs();
      ts->sent.push_back(s);
      NoteIncomingLocked(s);
    }
  }
  if (ts) {
    Wake(*ts);  // with the lock free
    return;
  }
  AnswerSend(AnswerWay{std::move(via), token, generation}, wire::kNotFound, 0, {});
}

namespace {
using RemoteSendMap = std::unordered_map<std::uint64_t, std::shared_ptr<Sent>>;
RemoteSendMap& RemoteSends() {
  static RemoteSendMap& m = runtime::Shared<RemoteSendMap>("session.remote_sends");
  return m;
}

// The connections that have ended (they end in turn): the last one's number,
// and whether the program joined the next broker then.
struct EndedConnections {
  std::uint64_t upTo = 0;
  bool rejoining = false;
};
EndedConnections& Ended() {
  static EndedConnections& e = runtime::Shared<EndedConnections>("session.ended_connections");
  return e;
}

// A send fails for the end of its way (lock held).
void CutLocked(Sent& s, bool rejoining) {
  s.done = true;
  s.failed = true;
  s.cut = rejoining;
  if (s.sender) Wake(*s.sender);
}

}  // namespace

void RegisterRemoteSendLocked(std::uint64_t id, std::shared_ptr<Sent> s) { RemoteSends()[id] = std::move(s); }
void ForgetRemoteSendLocked(std::uint64_t id) { RemoteSends().erase(id); }

void OnSendReply(std::uint64_t id, std::uint32_t status, LRESULT result, std::string blob, const Link* via) {
  std::shared_ptr<ThreadState> sender;
  {
    std::lock_guard lock(Mu());
    auto it = RemoteSends().find(id);
    // An answer comes the way the message went.
    if (it == RemoteSends().end() || it->second->link.get() != via) return;
    Sent& s = *it->second;
    if (via != nullptr && status == wire::kNotFound) ForgetWindowOwner(HwndNumber(s.hwnd));
    s.done = true;
    s.failed = status != wire::kOk;
    s.hung = status == wire::kHung;
    s.result = result;
    s.replyBlob = std::move(blob);
    sender = s.sender;
  }
  // Woken with the lock free, so that it does not wake only to wait for it.
  if (sender) Wake(*sender);
}

void OnLinkEnded(const Link* link, bool cut) {
  std::lock_guard lock(Mu());
  AnswersWayEndedLocked(link, 0);
  for (auto& [id, s] : RemoteSends())
    if (!s->done && s->link.get() == link) CutLocked(*s, cut);
}

void OnDisconnected(bool rejoining, std::uint64_t generation) {
  std::lock_guard lock(Mu());
  Ended() = EndedConnections{std::max(Ended().upTo, generation), rejoining};
  AnswersWayEndedLocked(nullptr, generation);
  for (auto& [id, s] : RemoteSends()) {
    // Those on a link ended with it; those not yet written go on the next
    // connection.
    if (s->done || s->link || s->wroteOn == 0 || s->wroteOn > generation) continue;
    CutLocked(*s, rejoining);
  }
}

bool ConnectionEndedLocked(std::uint64_t generation) { return generation <= Ended().upTo; }

void NoteWrittenLocked(Sent& s, std::uint64_t generation) {
  s.wroteOn = generation;
  if (!s.done && generation <= Ended().upTo) CutLocked(s, Ended().rejoining);
}

}  // namespace tqv::session::detail

DWORD GetCurrentThreadId() {
  thread_local DWORD tid = static_cast<DWORD>(::syscall(SYS_gettid));
  return tid;
}
