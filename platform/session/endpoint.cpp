#include "platform/session/endpoint.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/session/broker.h"
#include "platform/session/broker_start.h"
#include "platform/session/core.h"
#include "platform/session/rejoin.h"
#include "platform/session/runtime.h"
#include "platform/session/session.h"
#include "platform/session/wire_version.h"

namespace tqv::session {
namespace detail {

// A direct link to another process: written by any thread (one frame at a
// time), read only by the connection's holder.
struct Link {
  Link(int socket, std::uint32_t peer) : fd(socket), pid(peer), frames(socket) {}
  ~Link() { ::close(fd); }
  Link(const Link&) = delete;
  Link& operator=(const Link&) = delete;
  const int fd;
  const std::uint32_t pid;  // the other process
  std::mutex writeMu;
  std::atomic<bool> open{true};
  wire::FrameReader frames;  // the holder's
};

namespace {

namespace fs = std::filesystem;
using namespace wire;

// Reading the socket: one reader at a time holds the connection for
// reading. A thread that waits for something from the session reads it
// itself when no other reader holds it (its reply then needs no hand-over);
// the reader thread takes it when it has been free for kFreeGrace with no
// thread waiting on it, so frames for busy threads are still taken in.
enum class Holder { kNone, kThread, kBackground };
constexpr auto kFreeGrace = std::chrono::milliseconds(2);

// A thread waiting, under its own lock and condition, to read.
struct ReadWaiter {
  std::mutex* mu;
  std::condition_variable* cv;
  std::shared_ptr<void> keep;  // what owns the condition
};

struct Conn {
  std::mutex mu;  // guards everything below except writes and reading
  std::condition_variable cv;
  int fd = -1;
  bool connected = false;
  bool connecting = false;  // one thread makes the connection; others wait for it
  std::uint32_t pid = 0;
  std::map<std::uint64_t, std::optional<std::string>> waiting;  // id -> reply once come
  std::thread reader;
  std::mutex writeMu;
  std::atomic<std::uint64_t> nextId{1};
  std::uint64_t generation = 0;  // counts the connections made
  std::uint64_t joined = 0;      // of them, those a broker took (tests)
  // Joining the next broker (rejoin.h): the connection ended without this
  // program closing it; it is made again at once (by the rejoiner thread,
  // made at the first such end) and the program's windows and the rest go
  // to the broker before anything else.
  bool closing = false;        // CloseConnection runs: no re-joining
  bool rejoinPending = false;  // what the program had goes to the next broker
  bool rejoining = false;      // the rejoiner thread is at it
  std::thread rejoiner;
  // An in-process broker (tests).
  bool inProcessBroker = false;
  std::thread brokerThread;
  std::atomic<bool> brokerStop{false};
  bool brokerListening = false;  // the in-process broker has begun to listen (not yet seen)

  // Reading (taken after mu or the window layer's lock, never before).
  std::mutex readMu;
  std::condition_variable readCv;  // the reader thread's, and for the end of reading
  bool readable = false;           // the socket is open for reading
  Holder holder = Holder::kNone;
  bool backgroundSleeps = false;   // the reader thread waits for a release
  std::chrono::steady_clock::time_point freeSince;
  std::vector<ReadWaiter> readWaiters;  // woken at the next release
  std::unique_ptr<FrameReader> frames;  // used only by the holder
  int readFd = -1;                      // the socket, for the holder
  std::uint64_t readGeneration = 0;     // its connection's generation, for the holder
  int kickFd = -1;  // an eventfd that ends the holder's wait (made once)

  // Direct links (a leaf lock: nothing is called while it is held; taken
  // after the window layer's lock).
  std::mutex linksMu;
  std::map<std::uint32_t, std::shared_ptr<Link>> links;     // by the other process's id
  std::unordered_map<std::uint64_t, std::uint32_t> owners;  // window -> linked process
  std::atomic<std::uint64_t> directSends{0};
  std::atomic<std::uint64_t> brokerCalls{0};  // requests that waited for the broker's reply
  // Frames written to the broker without a reply (window changes), and how
  // many of them a reply has since shown the broker to have taken in.
  std::atomic<std::uint64_t> oneWay{0};
  std::atomic<std::uint64_t> settled{0};
};

// Windows whose owner is remembered, at most (then the memory starts anew).
constexpr std::size_t kMaxOwners = 4096;

Conn& C() {
  static Conn& c = runtime::Shared<Conn>("session.connection");
  return c;
}

// Remembers a window's owner when this process has a link to it (linksMu held).
void NoteOwnerLocked(std::uint64_t hwnd, std::uint32_t pid) {
  Conn& c = C();
  if (hwnd == 0 || c.links.count(pid) == 0) return;
  if (c.owners.size() >= kMaxOwners) c.owners.clear();
  c.owners[hwnd] = pid;
}

// A link ends (once): it is forgotten, and what waits for an answer on it
// fails (and asks for it again through the broker: the other side may have
// ended it because its broker ended). Its descriptor is closed when the
// last holder of the link lets go.
void EndLink(const std::shared_ptr<Link>& link) {
  if (!link->open.exchange(false)) return;
  Conn& c = C();
  {
    std::lock_guard lock(c.linksMu);
    auto it = c.links.find(link->pid);
    if (it != c.links.end() && it->second == link) c.links.erase(it);
    for (auto o = c.owners.begin(); o != c.owners.end();)
      o = o->second == link->pid ? c.owners.erase(o) : std::next(o);
  }
  ::shutdown(link->fd, SHUT_RDWR);
  OnLinkEnded(link.get(), true);
}

// Every link ends with the connection; what waits for an answer on one is
// cut when the program joins the next broker (`cut`), not when it closed
// its connection.
void EndAllLinks(bool cut) {
  Conn& c = C();
  std::map<std::uint32_t, std::shared_ptr<Link>> links;
  {
    std::lock_guard lock(c.linksMu);
    links.swap(c.links);
    c.owners.clear();
  }
  for (auto& [pid, link] : links) {
    link->open = false;
    ::shutdown(link->fd, SHUT_RDWR);
    OnLinkEnded(link.get(), cut);
  }
}

// A link from the broker: the descriptor came with the frame.
void AddLink(std::uint32_t pid, std::uint64_t hwnd, int fd) {
  Conn& c = C();
  auto link = std::make_shared<Link>(fd, pid);
  std::shared_ptr<Link> old;
  {
    std::lock_guard lock(c.linksMu);
    auto it = c.links.find(pid);
    if (it != c.links.end()) old = it->second;
  }
  if (old) EndLink(old);
  {
    std::lock_guard lock(c.linksMu);
    c.links[pid] = link;
    NoteOwnerLocked(hwnd, pid);
  }
  KickReader();  // a holder waiting in poll takes the link in
}

// A sent message as DeliverSendFrame writes it, from the broker or on a
// link.
bool ReadDeliverSend(Reader& r, std::uint64_t* hwnd, WireMsg* w, std::uint32_t* from, std::uint64_t* takeBy,
                     std::uint64_t* senderRequest) {
  *hwnd = r.U64();
  w->msg = r.U32();
  w->wParam = r.U64();
  w->lParam = r.U64();
  w->blob = r.Str();
  *from = r.U32();
  *takeBy = r.U64();
  *senderRequest = r.U64();
  return !r.failed();
}

// A frame that came on a link: only sent messages and their answers.
void DispatchLink(const std::shared_ptr<Link>& link, std::string body) {
  Reader r(body);
  switch (r.type()) {
    case kDeliverSend: {
      std::uint64_t hwnd, takeBy, senderRequest;
      WireMsg w;
      std::uint32_t from;
      if (!ReadDeliverSend(r, &hwnd, &w, &from, &takeBy, &senderRequest)) break;
      // The sender is the process at the other end, whatever the frame says,
      // and its request is the frame's.
      OnDeliverSend(r.id(), HwndFromNumber(hwnd), std::move(w), link->pid, link, takeBy, r.id(), 0);
      break;
    }
    case kSendReply: {
      const std::uint64_t id = r.id();
      std::uint32_t status = r.U32();
      std::uint64_t result = r.U64();
      const std::string_view bytes = r.StrView();
      if (r.failed()) break;
      // The answer (it may be large) becomes the body's own bytes, in place.
      const std::size_t at = static_cast<std::size_t>(bytes.data() - body.data()), size = bytes.size();
      std::string blob = std::move(body);
      blob.erase(0, at);
      blob.resize(size);
      OnSendReply(id, status, static_cast<LRESULT>(result), std::move(blob), link.get());
      break;
    }
    default:
      break;
  }
}

void Dispatch(std::string body) {
  Conn& c = C();
  Reader r(body);
  switch (r.type()) {
    case kReply: {
      bool waited = false;
      {
        std::lock_guard lock(c.mu);
        auto it = c.waiting.find(r.id());
        if (it != c.waiting.end()) {
          it->second = std::move(body);
          waited = true;
        }
      }
      if (waited) c.cv.notify_all();  // with the lock free
      break;
    }
    case kDeliverPost: {
      // hwnd, thread, message, wParam, lParam, data, sending process
      std::uint64_t hwnd = r.U64();
      std::uint32_t tid = r.U32();
      WireMsg w;
      w.msg = r.U32();
      w.wParam = r.U64();
      w.lParam = r.U64();
      w.blob = r.Str();
      std::uint32_t from = r.U32();
      if (r.failed()) break;
      OnDeliverPost(HwndFromNumber(hwnd), tid, std::move(w), from);
      break;
    }
    case kDeliverSend: {
      std::uint64_t hwnd, takeBy, senderRequest;
      WireMsg w;
      std::uint32_t from;
      if (!ReadDeliverSend(r, &hwnd, &w, &from, &takeBy, &senderRequest)) break;
      OnDeliverSend(r.id(), HwndFromNumber(hwnd), std::move(w), from, nullptr, takeBy, senderRequest,
                    c.readGeneration);
      break;
    }
    case kSendReply: {
      std::uint32_t status = r.U32();
      std::uint64_t result = r.U64();
      std::string blob = r.Str();
      // The window and its owner follow, so that later sends may take a link
      // (remembered before the sender wakes).
      std::uint64_t hwnd = r.U64();
      std::uint32_t owner = r.U32();
      if (!r.failed() && status == kOk) {
        std::lock_guard lock(c.linksMu);
        NoteOwnerLocked(hwnd, owner);
      }
      OnSendReply(r.id(), status, static_cast<LRESULT>(result), std::move(blob), nullptr);
      break;
    }
    case kPeerLink: {
      std::uint32_t pid = r.U32();
      r.U64();  // the link's number
      std::uint64_t hwnd = r.U64();
      int fd = c.frames->TakeDescriptor();
      if (fd < 0) break;
      if (r.failed() || pid == 0) {
        ::close(fd);
        break;
      }
      AddLink(pid, hwnd, fd);
      break;
    }
    default:
      break;
  }
}

void DrainKicks(int fd) {
  std::uint64_t n;
  while (::read(fd, &n, sizeof n) == static_cast<ssize_t>(sizeof n)) {
  }
}

void RejoinLoop();

void DrainLinks();

// The connection has ended (seen by the holder): no more reading, every
// waiter hears of it. Unless the program closed it, the program joins the
// next broker at once, and the sends still waiting for their answers ask
// for them there (resumed_sends.h). What the links hold already is taken
// in before they end with the connection.
void ReadingEnded() {
  Conn& c = C();
  bool closing;
  {
    std::lock_guard lock(c.mu);
    closing = c.closing;
  }
  if (!closing) DrainLinks();
  {
    std::lock_guard lock(c.readMu);
    c.readable = false;
  }
  c.readCv.notify_all();
  bool rejoining = false;
  {
    std::lock_guard lock(c.mu);
    c.connected = false;
    if (!c.closing) {
      rejoining = true;
      c.rejoinPending = true;
      if (!c.rejoiner.joinable()) c.rejoiner = std::thread(RejoinLoop);
    }
  }
  c.cv.notify_all();
  EndAllLinks(rejoining);
  OnDisconnected(rejoining, c.readGeneration);
}

// One read of a link that has something (the holder's); the link ends at
// its end or at a frame that breaks the rules.
void ReadLink(const std::shared_ptr<Link>& link) {
  const auto filled = link->frames.Fill();
  if (filled == FrameReader::Filled::kNothing) return;
  bool open = filled == FrameReader::Filled::kRead;
  while (auto body = link->frames.Take()) DispatchLink(link, std::move(*body));
  if (link->frames.broken()) open = false;
  if (!open) EndLink(link);
}

// Takes in what the links hold already (the holder's), each link at most a
// few reads.
void DrainLinks() {
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard lock(C().linksMu);
    for (auto& [pid, link] : C().links) links.push_back(link);
  }
  for (const std::shared_ptr<Link>& link : links) {
    for (int reads = 0; reads < 16 && link->open.load(); ++reads) {
      pollfd p{link->fd, POLLIN, 0};
      if (::poll(&p, 1, 0) <= 0) break;
      ReadLink(link);
    }
  }
}

// One wait on the socket by its holder (no lock held): what came is read
// and every whole frame handed on. False when the connection has ended.
// `reading` (the waiting thread's flag, if any) is cleared once the wait is
// over, so that handing a frame to this thread does not kick it again.
//
// The links are polled with the socket. Whenever a link has something, the
// broker's socket is read first, to its end: what another process did
// through the broker before it answered on a link (a post) is then handed on
// before the answer, as it would have been had the answer come the same way.
bool ReadRound(int timeoutMs, std::atomic<bool>* reading) {
  Conn& c = C();
  std::vector<std::shared_ptr<Link>> links;
  {
    std::lock_guard lock(c.linksMu);
    for (auto& [pid, link] : c.links) links.push_back(link);
  }
  pollfd fixed[6];
  std::vector<pollfd> more;
  pollfd* p = fixed;
  if (links.size() + 2 > std::size(fixed)) {
    more.resize(links.size() + 2);
    p = more.data();
  }
  p[0] = {c.readFd, POLLIN, 0};
  p[1] = {c.kickFd, POLLIN, 0};
  for (std::size_t i = 0; i < links.size(); ++i) p[2 + i] = {links[i]->fd, POLLIN, 0};
  int n = ::poll(p, static_cast<nfds_t>(links.size() + 2), timeoutMs);
  if (reading) reading->store(false);
  if (n <= 0) return true;  // the time, or a signal
  if (p[1].revents & POLLIN) DrainKicks(c.kickFd);
  bool linkReady = false;
  for (std::size_t i = 0; i < links.size(); ++i) linkReady = linkReady || p[2 + i].revents != 0;
  if (p[0].revents != 0 || linkReady) {
    for (int reads = 0; reads < 64; ++reads) {
      const auto filled = c.frames->Fill();
      if (filled == FrameReader::Filled::kNothing) break;
      bool open = filled == FrameReader::Filled::kRead;
      while (auto body = c.frames->Take()) Dispatch(std::move(*body));
      if (c.frames->broken()) open = false;
      if (!open) {
        ReadingEnded();
        return false;
      }
      if (!linkReady) break;  // one read a round when only the broker spoke
    }
  }
  for (std::size_t i = 0; i < links.size(); ++i)
    if (p[2 + i].revents != 0) ReadLink(links[i]);
  return true;
}

// Gives the connection up for reading (no lock held), waking the threads
// that wait to read it and the reader thread if it waits for a release.
void Release() {
  Conn& c = C();
  std::vector<ReadWaiter> waiters;
  bool wakeBackground;
  {
    std::lock_guard lock(c.readMu);
    c.holder = Holder::kNone;
    c.freeSince = std::chrono::steady_clock::now();
    waiters.swap(c.readWaiters);
    wakeBackground = c.backgroundSleeps || !c.readable;
    c.backgroundSleeps = false;
  }
  if (wakeBackground) c.readCv.notify_all();
  for (ReadWaiter& w : waiters) {
    // Through its lock: it registered under it and holds it until it waits.
    { std::lock_guard lock(*w.mu); }
    w.cv->notify_all();
  }
}

// The reader thread: reads while no waiting thread does (it starts as the
// holder).
void ReaderLoop() {
  Conn& c = C();
  std::unique_lock lock(c.readMu);
  for (;;) {
    while (c.readable && c.holder != Holder::kBackground) {
      if (c.holder == Holder::kNone) {
        auto at = c.freeSince + kFreeGrace;
        if (std::chrono::steady_clock::now() >= at) {
          c.holder = Holder::kBackground;
          break;
        }
        c.readCv.wait_until(lock, at);
      } else {
        c.backgroundSleeps = true;
        c.readCv.wait(lock);
      }
    }
    if (!c.readable) break;
    lock.unlock();
    bool open = true;
    for (;;) {
      open = ReadRound(-1, nullptr);
      if (!open) break;
      std::lock_guard check(c.readMu);
      if (!c.readWaiters.empty()) break;  // a thread waits to read: it takes over
    }
    Release();
    lock.lock();
    if (!open) break;
  }
}

// Waits until nobody reads the socket any more (after it was shut down).
void AwaitReadingEnd() {
  Conn& c = C();
  std::unique_lock lock(c.readMu);
  c.readCv.wait(lock, [&] { return !c.readable && c.holder == Holder::kNone; });
}

// A new connection starts free for reading, as after a release: the
// thread that makes it reads the answer to its hello itself (the reader
// thread, just made, is not yet running), and the reader thread takes the
// connection once it has been free for kFreeGrace (mu held).
void StartReading(int fd) {
  Conn& c = C();
  {
    std::lock_guard lock(c.readMu);
    if (c.kickFd < 0) c.kickFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    c.frames = std::make_unique<FrameReader>(fd, true);  // links come with frames
    c.readFd = fd;
    c.readGeneration = c.generation;
    c.readable = true;
    c.holder = Holder::kNone;
    c.freeSince = std::chrono::steady_clock::now();
    c.readWaiters.clear();
  }
  c.reader = std::thread(ReaderLoop);
}

// Writes a request made while connecting and waits for its answer (mu
// held on entry and exit), reading the socket itself while nobody else
// reads; nullopt when none came within `limit` or the connection ended.
std::optional<std::string> AskWhileConnecting(std::unique_lock<std::mutex>& lock, int fd, Writer& request,
                                              std::chrono::milliseconds limit) {
  Conn& c = C();
  const std::uint64_t id = Reader(std::string_view(request.Frame()).substr(4)).id();
  c.waiting[id];
  lock.unlock();
  bool wrote = WriteAll(fd, request.Frame());
  lock.lock();
  if (!wrote) {
    c.waiting.erase(id);
    return std::nullopt;
  }
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!c.waiting[id].has_value() && c.connected) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
    if (left <= 0) break;
    if (!ReadWhileWaiting(lock, c.cv, nullptr, nullptr, static_cast<int>(left))) c.cv.wait_until(lock, deadline);
  }
  auto reply = std::move(c.waiting[id]);
  c.waiting.erase(id);
  return reply;
}

enum class Greeted { kJoined, kOtherBuild, kNoAnswer };

// The hello and its answer (mu held); the refusal's text in *why.
Greeted HelloLocked(std::unique_lock<std::mutex>& lock, int fd, std::string* why) {
  Conn& c = C();
  Writer w(kHello, c.nextId++);
  PutHello(w, static_cast<std::uint32_t>(::getpid()), kTakesLinks);
  const auto reply = AskWhileConnecting(lock, fd, w, std::chrono::seconds(5));
  if (!reply) return Greeted::kNoAnswer;
  Reader r(*reply);
  const std::optional<HelloAnswer> answer = ReadHelloAnswer(r);
  if (!answer) return Greeted::kNoAnswer;
  if (!Joins(*answer)) {
    *why = OtherBuildMessage(answer->broker, answer->brokerPid, ThisBuild());
    return Greeted::kOtherBuild;
  }
  c.pid = answer->pid;
  return Greeted::kJoined;
}

// Takes what this program had in the session to the broker it has just
// greeted (mu held on entry and exit); false with *why when the broker did
// not take its windows back.
bool RejoinLocked(std::unique_lock<std::mutex>& lock, int fd, std::uint64_t generation, std::string* why) {
  Conn& c = C();
  lock.unlock();
  const RejoinState state = CollectRejoinState();
  lock.lock();
  RejoinRefused refused;
  if (!state.empty()) {
    Writer w(kRejoin, c.nextId++);
    PutRejoin(w, state);
    const auto reply = AskWhileConnecting(lock, fd, w, std::chrono::seconds(10));
    Reader r(reply ? std::string_view(*reply) : std::string_view());
    if (!reply || r.U32() != kOk || !ReadRejoinAnswer(r, &refused)) {
      *why = "the next session broker did not answer when its windows were brought back";
      return false;
    }
    if (!refused.windows.empty()) {
      *why = "the next session broker did not take " + std::to_string(refused.windows.size()) + " of its " +
             std::to_string(state.windows.size()) + " windows back";
      return false;
    }
  }
  lock.unlock();
  TellRejoined(refused, generation);
  lock.lock();
  return true;
}

bool ConnectLocked(std::unique_lock<std::mutex>& lock, bool mayStart);

}  // namespace

namespace {

// The connection open for requests (mu held on entry and return), made when
// none is. Threads that need it wait while another thread makes it: nothing
// may go on a connection before its hello and the program's rejoin (a
// window announced there first would be the broker's before the rejoin
// brings it back). False when none can be made.
bool ConnectedLocked(std::unique_lock<std::mutex>& lock, bool mayStart) {
  Conn& c = C();
  for (;;) {
    c.cv.wait(lock, [&] { return !c.connecting; });
    if (c.connected) return true;
    c.connecting = true;
    const bool ok = ConnectLocked(lock, mayStart);
    c.connecting = false;
    c.cv.notify_all();
    if (!ok) return false;
  }
}

}  // namespace

bool EnsureConnected(bool mayStart) {
  std::unique_lock lock(C().mu);
  return ConnectedLocked(lock, mayStart);
}

namespace {

// A session runs: this process is connected, or a broker holds the
// session's lock (it serves, or starts; or ends), or, for tests, serves on
// a thread of this process (mu held). Nothing is asked of the broker.
bool SessionRunsLocked() {
  Conn& c = C();
  if (c.connected) return true;
  if (c.inProcessBroker) return c.brokerThread.joinable();
  return BrokerHoldsLock(LockPath());
}

// Serves the session on a thread of this process (the caller holds mu).
void StartBrokerThread(const std::string& path) {
  Conn& c = C();
  c.brokerStop = false;
  c.brokerListening = false;
  std::string lockPath = LockPath();
  c.brokerThread = std::thread([path, lockPath] {
    ServeBroker(path, lockPath, 1 << 30, &C().brokerStop, [] {
      Conn& c = C();
      std::lock_guard lock(c.mu);
      c.brokerListening = true;
      c.cv.notify_all();
    });
  });
}

// The connection cannot be made (mu held); `why` goes to stderr unless said
// already. A program that had windows or class objects in a session whose
// broker ended cannot go on unreachable: it ends here (SessionLost).
bool ConnectFailed(std::unique_lock<std::mutex>& lock, const std::string& why, bool said = false) {
  Conn& c = C();
  if (c.rejoinPending) {
    lock.unlock();
    if (!CollectRejoinState().empty()) SessionLost("its session broker ended and " + why);
    lock.lock();
    c.rejoinPending = false;
  }
  if (!said) std::fprintf(stderr, "tqv-session: %s\n", why.c_str());
  return false;
}

bool ConnectLocked(std::unique_lock<std::mutex>& lock, bool mayStart) {
  Conn& c = C();
  if (c.reader.joinable()) {
    // A connection that has ended: its reader is finishing.
    lock.unlock();
    c.reader.join();
    AwaitReadingEnd();
    lock.lock();
    if (c.connected) return true;
  }
  std::string path = BrokerSocketPath();
  if (!mayStart && !SessionRunsLocked()) return false;
  if (c.inProcessBroker && !c.brokerThread.joinable()) StartBrokerThread(path);
  StartedBroker started;
  int starts = 0;
  const auto begin = std::chrono::steady_clock::now();
  for (int attempt = 0;; ++attempt) {
    int fd = TryConnect(path);
    if (fd >= 0) {
      c.fd = fd;
      c.connected = true;
      // Counted as soon as it is connected: what belongs to the connection
      // before (handles it set aside) is void from here, also while the
      // greeting is under way.
      ++c.generation;
      StartReading(fd);
      std::string why;
      const Greeted greeted = HelloLocked(lock, fd, &why);
      if (greeted == Greeted::kJoined) {
        if (!c.rejoinPending) {
          ++c.joined;
          return true;
        }
        // Taken on by this connection: when it ends in turn (that broker is
        // killed too, even while the rejoin is answered), its end sets it
        // again and the program joins the next broker with its windows.
        c.rejoinPending = false;
        const std::uint64_t generation = c.generation;
        if (RejoinLocked(lock, fd, generation, &why)) {
          ++c.joined;
          return true;
        }
        if (c.connected && c.generation == generation) {
          lock.unlock();
          SessionLost("its session broker ended and " + why);
        }
        c.rejoinPending = true;  // that broker ended during the rejoin
      }
      // Refused, or no answer (the broker was ending): this connection goes.
      ::shutdown(fd, SHUT_RDWR);
      lock.unlock();
      c.reader.join();
      AwaitReadingEnd();
      lock.lock();
      ::close(fd);
      c.fd = -1;
      c.connected = false;
      if (greeted == Greeted::kOtherBuild) return ConnectFailed(lock, why);
    }
    // No broker serves: one is started, unless one this program started
    // still starts, or another holds the session (starts, or ends).
    if (!c.inProcessBroker && !started.Lives() && !BrokerHoldsLock(LockPath())) {
      if (!mayStart) return false;  // the one that ran has ended
      const BrokerFound found = BrokerProgram();
      if (!found.refusal.empty()) return ConnectFailed(lock, found.refusal);
      const std::string& program = found.program;
      if (program.empty()) {
        // No broker program at hand. A session kept on a thread of this
        // process would end with it, taking every other program's windows
        // along: there is none rather than one that dies with its host.
        std::fprintf(stderr,
                     "tqv-session: the session broker tqv-sessiond is not installed in %s of the machine %s; "
                     "run tqv-setup --machine %s to install it\n",
                     machine::SystemDir().c_str(), machine::Root().c_str(), machine::Root().c_str());
        return ConnectFailed(lock, "no session broker tqv-sessiond is installed", true);
      }
      if (starts == kMaxStarts)
        return ConnectFailed(lock, "the session broker tqv-sessiond ended " + std::to_string(starts) +
                                       " times without serving");
      lock.unlock();
      const bool ok = started.Start(program);
      lock.lock();
      if (!ok) return ConnectFailed(lock, "the session broker " + program + " could not be started");
      ++starts;
    }
    if (std::chrono::steady_clock::now() - begin >= kConnectLimit)
      return ConnectFailed(lock, "no session broker listened within " +
                                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kConnectLimit).count()) +
                                     " s");
    // A broker on a thread of this process says (once) when it listens;
    // one in a program of its own is tried again after a while.
    c.cv.wait_for(lock, std::chrono::milliseconds(attempt < 20 ? 5 : 50), [&] { return c.brokerListening; });
    c.brokerListening = false;
  }
}

// Joins the next broker as soon as the connection has ended without this
// program closing it, so that a program that makes no request for a while
// (a server waiting for its clients) is reachable again at once. Nothing is
// done for a program that holds nothing of the session: its next request
// connects.
void RejoinLoop() {
  Conn& c = C();
  std::unique_lock lock(c.mu);
  for (;;) {
    c.cv.wait(lock, [&] { return c.rejoinPending && !c.closing && !c.connecting && !c.connected; });
    c.rejoining = true;
    lock.unlock();
    if (CollectRejoinState().empty()) {
      lock.lock();
      if (!c.connected && !c.connecting) c.rejoinPending = false;
    } else {
      EnsureConnected();  // joins, or ends the program
      lock.lock();
    }
    c.rejoining = false;
    c.cv.notify_all();
  }
}

}  // namespace

bool ReadWhileWaiting(std::unique_lock<std::mutex>& lock, std::condition_variable& cv, std::shared_ptr<void> keep,
                      std::atomic<bool>* reading, int timeoutMs) {
  Conn& c = C();
  {
    std::lock_guard read(c.readMu);
    // Without a way to end its wait, only the reader thread reads.
    if (!c.readable || c.kickFd < 0) return false;
    if (c.holder != Holder::kNone) {
      c.readWaiters.push_back(ReadWaiter{lock.mutex(), &cv, std::move(keep)});
      if (c.holder == Holder::kBackground) KickReader();
      return false;
    }
    c.holder = Holder::kThread;
  }
  if (reading) reading->store(true);
  lock.unlock();
  ReadRound(timeoutMs, reading);
  Release();
  lock.lock();
  return true;
}

std::shared_ptr<Link> LinkTo(std::uint64_t hwnd) {
  Conn& c = C();
  std::lock_guard lock(c.linksMu);
  auto owner = c.owners.find(hwnd);
  if (owner == c.owners.end()) return nullptr;
  auto link = c.links.find(owner->second);
  return link == c.links.end() ? nullptr : link->second;
}

namespace {

// Waits until the broker has taken in the one-way frames written so far.
void Settle() {
  Conn& c = C();
  if (c.oneWay.load() <= c.settled.load()) return;
  Writer w(kSync, NewRequestId());
  Call(w);
}

bool WriteLink(Link& link, Writer& frame) {
  std::lock_guard w(link.writeMu);
  if (!link.open.load()) return false;
  if (!WriteAll(link.fd, frame.Frame())) return false;
  if (static_cast<std::uint8_t>(frame.Frame()[4]) == kDeliverSend) C().directSends++;
  return true;
}

}  // namespace

bool SendOnLink(Link& link, Writer& frame) {
  Settle();
  return WriteLink(link, frame);
}

bool LinkOpen(const Link& link) { return link.open.load(); }

void ForgetWindowOwner(std::uint64_t hwnd) {
  std::lock_guard lock(C().linksMu);
  C().owners.erase(hwnd);
}

bool AnswerSend(const AnswerWay& way, std::uint32_t status, std::uint64_t result, std::string_view blob,
                bool settle) {
  Writer w(way.link ? kSendReply : kSendResult, way.token);
  w.U32(status).U64(result).Str(blob);
  // "No such window" ran no window procedure: nothing to settle (and it may
  // be given by the reader itself, which must not wait for the broker).
  if (way.link && (status == kNotFound || !settle)) return WriteLink(*way.link, w);
  if (way.link) return SendOnLink(*way.link, w);
  Conn& c = C();
  int fd;
  {
    std::lock_guard lock(c.mu);
    if (!c.connected || c.generation != way.generation) return false;
    fd = c.fd;
  }
  std::lock_guard write(c.writeMu);
  return WriteAll(fd, w.Frame());
}

void KickReader() {
  const std::uint64_t one = 1;
  if (C().kickFd >= 0) [[maybe_unused]] auto n = ::write(C().kickFd, &one, sizeof one);
}

namespace {

// Waits (mu held) until the connection of `generation` is seen to have
// ended: a write on it failed, so its reading comes to its end too.
void AwaitEndOf(std::unique_lock<std::mutex>& lock, std::uint64_t generation) {
  Conn& c = C();
  while (c.connected && c.generation == generation)
    if (!ReadWhileWaiting(lock, c.cv, nullptr, nullptr, -1)) c.cv.wait(lock);
}

}  // namespace

std::optional<std::string> Call(Writer& request, bool* ended) {
  if (ended) *ended = false;
  Conn& c = C();
  std::unique_lock lock(c.mu);
  if (!ConnectedLocked(lock, true)) return std::nullopt;
  c.brokerCalls++;
  // The id was chosen by the caller through NewRequestId.
  Reader peek(std::string_view(request.Frame()).substr(4));
  std::uint64_t id = peek.id();
  c.waiting[id];
  int fd = c.fd;
  // The answer comes on the connection the request went on, or not at all:
  // once that one has ended (and the program joined the next broker),
  // nothing answers it.
  const std::uint64_t generation = c.generation;
  lock.unlock();
  std::uint64_t before;  // one-way frames written before this request
  {
    std::lock_guard w(c.writeMu);
    before = c.oneWay.load();
    // A request that cannot be written has its connection ended: that end
    // is waited for below, as for one that ends before its answer.
    [[maybe_unused]] const bool wrote = WriteAll(fd, request.Frame());
  }
  lock.lock();
  // Read by this thread itself while nobody else reads.
  while (!c.waiting[id].has_value() && c.connected && c.generation == generation) {
    if (!ReadWhileWaiting(lock, c.cv, nullptr, nullptr, -1)) c.cv.wait(lock);
  }
  auto reply = c.waiting[id];
  c.waiting.erase(id);
  if (ended) *ended = !reply;
  if (reply) {
    // The broker handles a client's frames in order: those before are in.
    std::uint64_t was = c.settled.load();
    while (was < before && !c.settled.compare_exchange_weak(was, before)) {
    }
  }
  return reply;
}

std::optional<Reader> OkReply(const std::optional<std::string>& reply, DWORD error) {
  if (reply) {
    Reader r(*reply);
    if (r.U32() == kOk) return r;
  }
  SetLastError(error);
  return std::nullopt;
}

bool Send(Writer& frame, bool* ended, std::uint64_t* wroteOn) {
  if (ended) *ended = false;
  Conn& c = C();
  int fd;
  std::uint64_t generation;
  {
    std::unique_lock lock(c.mu);
    if (!ConnectedLocked(lock, true)) return false;
    fd = c.fd;
    generation = c.generation;
  }
  bool wrote;
  {
    std::lock_guard w(c.writeMu);
    wrote = WriteAll(fd, frame.Frame());
  }
  if (!wrote) {
    if (ended) {
      std::unique_lock lock(c.mu);
      AwaitEndOf(lock, generation);
      *ended = true;
    }
    return false;
  }
  const auto type = static_cast<std::uint8_t>(frame.Frame()[4]);
  if (type != kSend && type != kSendResult) c.oneWay++;
  if (wroteOn) *wroteOn = generation;
  return true;
}

std::uint64_t NewRequestId() { return C().nextId++; }

std::uint64_t ConnectionGeneration() {
  std::lock_guard lock(C().mu);
  return C().connected ? C().generation : 0;
}

std::uint32_t ProcessId() {
  EnsureConnected();
  std::lock_guard lock(C().mu);
  return C().pid != 0 ? C().pid : static_cast<std::uint32_t>(::getpid());
}

void CloseConnection() {
  Conn& c = C();
  std::unique_lock lock(c.mu);
  // A connection this program closes is not joined again.
  c.closing = true;
  c.rejoinPending = false;
  c.cv.wait(lock, [&] { return !c.rejoining && !c.connecting; });
  if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
  lock.unlock();
  if (c.reader.joinable()) c.reader.join();
  AwaitReadingEnd();
  EndAllLinks(false);
  lock.lock();
  if (c.fd >= 0) ::close(c.fd);
  c.fd = -1;
  c.connected = false;
  if (c.brokerThread.joinable()) {
    c.brokerStop = true;
    lock.unlock();
    c.brokerThread.join();
    lock.lock();
  }
  c.closing = false;
}

void EndInProcessBroker() {
  Conn& c = C();
  std::unique_lock lock(c.mu);
  // Nobody connects meanwhile; the program joins the next broker after.
  c.cv.wait(lock, [&] { return !c.connecting; });
  const bool wasConnected = c.connected;
  const std::uint64_t generation = c.generation;
  c.connecting = true;
  c.brokerStop = true;
  lock.unlock();
  if (c.brokerThread.joinable()) c.brokerThread.join();
  lock.lock();
  c.connecting = false;
  c.cv.notify_all();
  // Returns once the program has seen the end and joined the next broker
  // (or found it holds nothing to take there).
  if (!wasConnected) return;
  const auto limit = std::chrono::seconds(20);
  // (The program may have seen the end and joined the next broker already.)
  c.cv.wait_for(lock, limit, [&] { return !c.connected || c.generation != generation; });
  c.cv.wait_for(lock, limit, [&] { return !c.rejoinPending && !c.connecting && !c.rejoining; });
}

}  // namespace detail

bool Connect() { return detail::EnsureConnected(); }

bool SessionRuns() {
  std::lock_guard lock(detail::C().mu);
  return detail::SessionRunsLocked();
}

bool ConnectToRunningSession() { return detail::EnsureConnected(false); }

bool IsConnected() {
  std::lock_guard lock(detail::C().mu);
  return detail::C().connected;
}

std::string BrokerSocketPath() { return tqv::fs::JoinNative(machine::SessionDir(), "broker.sock"); }

int RunBroker(int idleMs) {
  return detail::ServeBroker(BrokerSocketPath(), detail::LockPath(), idleMs, nullptr);
}

std::uint64_t DirectSendCount() { return detail::C().directSends.load(); }

std::uint64_t BrokerCallCount() { return detail::C().brokerCalls.load(); }

std::uint64_t ConnectionCount() {
  std::lock_guard lock(detail::C().mu);
  return detail::C().joined;
}

void UseInProcessBroker(bool on) {
  std::lock_guard lock(detail::C().mu);
  detail::C().inProcessBroker = on;
}

void EndInProcessBrokerForTests() { detail::EndInProcessBroker(); }

}  // namespace tqv::session
