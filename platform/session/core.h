#pragma once
// Process-local state of the window layer (internal): the one lock, the
// per-thread queues, the window and class tables. Window procedures and
// hooks are always called with the lock released.
#include <atomic>
#include <condition_variable>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/session/endpoint.h"
#include "platform/session/marshal.h"
#include "platform/session/window.h"

namespace tqv::session::detail {

std::mutex& Mu();

struct ThreadState;

// A message sent to a thread (from this process or from another one).
struct Sent {
  HWND hwnd = nullptr;
  UINT msg = 0;
  WPARAM wParam = 0;
  LPARAM lParam = 0;
  // Sender in this process (local sends and outgoing remote sends).
  std::shared_ptr<ThreadState> sender;
  bool done = false;
  bool failed = false;
  bool abandoned = false;
  bool hung = false;  // passed over: the window's thread does not answer
  LRESULT result = 0;
  std::uint64_t queuedMs = 0;  // put in the receiving thread's queue then (NowMs)
  // Incoming from another process: the broker's token and the wire form, and
  // the time by which it must be taken (wire::TakeBy; 0: none).
  bool remote = false;
  std::uint64_t token = 0;
  WireMsg wire;
  DWORD fromPid = 0;
  std::uint64_t takeBy = 0;
  // The sender's own request id, and the connection it came on (through the
  // broker); the way a resumed send of its sender asked for its answer
  // instead, and whether that way was written to (resumed_sends.h).
  std::uint64_t senderRequest = 0;
  std::uint64_t generation = 0;
  std::optional<AnswerWay> resumedBy;
  bool resumeAnswered = false;
  // Outgoing through the broker: the connection it was written on (0: not
  // yet written). Its way (that connection, or the direct link) ended
  // before its answer came: cut, and the answer is asked for again
  // (resumed_sends.h).
  std::uint64_t wroteOn = 0;
  bool cut = false;
  // Outgoing to another process: the answer's blob.
  std::string replyBlob;
  // The direct link it came by (incoming) or went by (outgoing); none when
  // it travels through the broker.
  std::shared_ptr<Link> link;
  // A window request (window_request.h) whose handler has run; its answer
  // is given later when deferred, not when the handler returns.
  bool handled = false;
  bool deferred = false;
};

struct Timer {
  HWND hwnd = nullptr;
  UINT_PTR id = 0;
  UINT period = 0;
  TIMERPROC proc = nullptr;
  std::uint64_t due = 0;  // ms on the session clock
};

struct ThreadState {
  DWORD tid = 0;
  std::condition_variable cv;
  std::deque<MSG> posted;
  std::deque<std::shared_ptr<Sent>> sent;
  std::vector<Timer> timers;
  bool quit = false;
  int quitCode = 0;
  int inSend = 0;  // depth of sent messages being served
  std::shared_ptr<Sent> serving;  // the innermost sent message being served
  std::shared_ptr<Sent> request;  // the window request whose handler runs (may be deferred)
  bool waitingOnObjects = false;
  bool alive = true;
  // The thread's active window (a top-level window of this thread): kept
  // while another thread or process has the foreground, as the local input
  // state of a thread keeps it; handed to its owner when it goes.
  HWND active = nullptr;
  // When a sent message its sender gave up on before the thread took it had
  // been queued (NowMs); 0 once the thread looks at its queue again.
  std::uint64_t unansweredSinceMs = 0;
  // Waits on the session's socket itself (endpoint.h, ReadWhileWaiting).
  std::atomic<bool> reading{false};
};

struct WindowClass {
  std::string name;
  WNDCLASSEXA wc;
  std::string menuName;
  ATOM atom = 0;
  int windows = 0;
};

struct Window {
  HWND hwnd = nullptr;
  DWORD tid = 0;
  std::shared_ptr<WindowClass> cls;
  WNDPROC proc = nullptr;
  std::string title;
  DWORD style = 0;
  DWORD exStyle = 0;
  HWND parent = nullptr;
  HWND owner = nullptr;
  LONG_PTR id = 0;
  HINSTANCE instance = nullptr;
  LONG_PTR userData = 0;
  std::vector<unsigned char> extra;
  int showState = SW_HIDE;
  bool messageOnly = false;
  bool destroying = false;
  std::vector<HWND> children;
  std::shared_ptr<WindowModel> model;
  std::map<std::string, HANDLE> props;
  std::string published;  // the frame PublishWindow last sent
  bool keepsText = false;  // answers WM_GETTEXT itself (AskWindowForText)
};

// With Mu() held.
std::shared_ptr<ThreadState> CurrentThreadLocked();
std::shared_ptr<ThreadState> FindThreadLocked(DWORD tid);
std::shared_ptr<Window> FindWindowLocked(HWND hwnd);
// Without the lock.
std::shared_ptr<ThreadState> CurrentThread();
std::shared_ptr<Window> LocalWindow(HWND hwnd);

std::unordered_map<std::uintptr_t, std::shared_ptr<Window>>& WindowsLocked();

// Milliseconds on the session clock (monotonic).
std::uint64_t NowMs();

// Wakes a waiting thread (with or without the lock), also when it waits on
// the session's socket.
inline void Wake(ThreadState& ts) {
  ts.cv.notify_all();
  if (ts.reading.load()) KickReader();
}
// Waits for a wake as Wake gives it (lock held), reading the session's
// socket meanwhile when nobody else does; timeoutMs -1 for no limit.
void AwaitWake(std::unique_lock<std::mutex>& lock, const std::shared_ptr<ThreadState>& ts, int timeoutMs);
// Wakes every thread blocked in a wait on objects (lock held).
void WakeObjectWaitersLocked();

// Whether the thread does not answer: a message sent to it has waited
// wire::kHungMs without being taken, or one that waited was given up by its
// sender that long ago and the thread has not looked at its queue since
// (lock held).
bool ThreadHungLocked(const ThreadState& ts);

// Calls a window's procedure (lock not held); while it runs,
// MessageSenderProcess says `fromProcess` (0: this process).
LRESULT CallProcOf(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, DWORD fromProcess = 0);
// Sets what MessageSenderProcess says on this thread (0: this process) for
// as long as it lives; the outer value comes back at its end.
class HandlingFrom {
 public:
  explicit HandlingFrom(DWORD fromProcess);
  ~HandlingFrom();
  HandlingFrom(const HandlingFrom&) = delete;
  HandlingFrom& operator=(const HandlingFrom&) = delete;

 private:
  DWORD outer_;
};
// Serves a window request (window_request.h) in place of the procedure;
// false when the message is not one.
bool ServeWindowRequest(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result);
// Serves one sent message of the current thread; lock held on entry and exit.
void ServeSentLocked(std::unique_lock<std::mutex>& lock, ThreadState& ts);

// Incoming from the broker, or from another process on a direct link `via`
// (reader thread).
void OnDeliverPost(HWND hwnd, DWORD tid, WireMsg wire, DWORD fromPid);
void OnDeliverSend(std::uint64_t token, HWND hwnd, WireMsg wire, DWORD fromPid, std::shared_ptr<Link> via,
                   std::uint64_t takeBy, std::uint64_t senderRequest, std::uint64_t generation);
void OnSendReply(std::uint64_t id, std::uint32_t status, LRESULT result, std::string blob, const Link* via);
// Outgoing sends to other processes, by request id (lock held).
void RegisterRemoteSendLocked(std::uint64_t id, std::shared_ptr<Sent> s);
void ForgetRemoteSendLocked(std::uint64_t id);
// The connection `generation` has gone: every outgoing send written on it
// fails, and is cut when the program joins the next broker (its answer is
// asked for there). A send not yet written goes on the next connection.
void OnDisconnected(bool rejoining, std::uint64_t generation);
// A send went through the broker on the connection `generation` (lock
// held): failed and cut at once when that one has ended meanwhile.
void NoteWrittenLocked(Sent& s, std::uint64_t generation);
// Whether the connection `generation` has been seen to end (lock held).
bool ConnectionEndedLocked(std::uint64_t generation);
// A direct link has ended: the sends waiting for an answer on it fail, cut
// unless the program closed its connection.
void OnLinkEnded(const Link* link, bool cut);

// Destroys the windows and forgets the queue of a thread that ends.
void ThreadEnding(DWORD tid);
void ResetLocalState();
void ForgetThreadsLocked();
void ForgetThreadLocked(DWORD tid);

// Informs the broker of a window's recorded state, unless it is the state
// last sent for that window.
void PublishWindow(Window& w);

// This program's watches of windows (window_watch.cpp), kept as the
// broker's are: a notice the broker posted came; a DDE terminate passed
// between two windows (posted by this program or to it); a window of this
// program took a server's answer to its DDE initiate (it is told with a
// terminate should that server's window go without one). No lock held.
void WatchNoticeCame(HWND notify, UINT message, HWND gone);
void TerminatePassed(HWND from, HWND to);
void WatchDdePartner(HWND client, HWND server);

}  // namespace tqv::session::detail
