#include "platform/session/broker.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/timerfd.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <limits>
#include <list>
#include <map>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/session/atom_table.h"
#include "platform/session/broker_start.h"
#include "platform/session/class_objects.h"
#include "platform/session/foreground_hook.h"
#include "platform/session/foreground_rights.h"
#include "platform/session/handle_numbers.h"
#include "platform/session/held_sends.h"
#include "platform/session/messages.h"
#include "platform/session/not_answering.h"
#include "platform/session/registered_names.h"
#include "platform/session/rejoin.h"
#include "platform/session/window_watches.h"
#include "platform/session/wire.h"
#include "platform/session/wire_version.h"
#include "platform/text/codepage.h"

namespace tqv::session::detail {
namespace {

using namespace wire;
using Clock = std::chrono::steady_clock;

struct Client {
  int fd = -1;
  std::uint64_t id = 0;
  std::uint32_t pid = 0;
  std::string in;
  std::string out;       // frames not yet taken by the client, from outSent on
  std::size_t outSent = 0;  // bytes at the front of out already taken
  // Descriptors to pass, each with the byte of out at its offset (the first
  // byte of a frame), in order; the broker's copy is closed once it went.
  std::deque<std::pair<std::size_t, int>> outFds;
  bool broken = false;
  bool takesLinks = false;  // said so in its hello
  bool reading = false;     // its frames are being handled now
  // While frames wait in out: since when the client has taken none of them.
  Clock::time_point waitingSince;
};

// A client that takes nothing while this much waits for it is dropped.
constexpr std::size_t kMaxPendingOut = 512u * 1024u * 1024u;

// How long a young broker waits for the windows of an earlier one to come
// back with their processes (rejoin.h): watches of such windows hold on
// until then, and sends to them wait (held_sends.h).
constexpr auto kRejoinGrace = std::chrono::seconds(3);

// A broker that has had no client yet waits this long for one before its
// idle end: the program that started it may be slow to connect on a busy
// machine, and would find no broker.
constexpr auto kFirstClientWait = std::chrono::seconds(5);

// The send buffer asked for each end of a direct link.
constexpr int kLinkBuffer = 4 << 20;

// A window of the table and the client that has it.
struct WinRec : WindowRecord {
  std::uint64_t client = 0;
  std::uint32_t pid = 0;
  bool wasForeground = false;  // it has been the foreground window
};

// A send passed on and not yet answered: where its answer goes.
struct PendingSend {
  std::uint64_t sender = 0;
  std::uint64_t senderRequest = 0;
  std::uint64_t target = 0;
  std::uint64_t hwnd = 0;
  std::uint32_t targetPid = 0;
};

constexpr std::uint32_t kTerminate = 0x03E1;  // WM_DDE_TERMINATE
// Handles one kReserveHandles sets aside, at most.
constexpr std::uint32_t kMaxReserved = 256;

class Broker {
 public:
  Broker(int listenFd, int lockFd, std::string namesFile)
      : listen_(listenFd), handles_(lockFd), names_(std::move(namesFile)) {
    clock_ = ::timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    ArmClockWatch();
  }
  ~Broker() {
    if (clock_ >= 0) ::close(clock_);
  }

  int Run(int idleMs, const std::atomic<bool>* stop) {
    auto idleSince = Clock::now();
    bool served = false;
    for (;;) {
      if (stop != nullptr && stop->load()) break;
      std::vector<pollfd> fds;
      fds.push_back({listen_, POLLIN, 0});
      fds.push_back({clock_, POLLIN, 0});  // ignored by poll when there is none
      for (auto& [id, c] : clients_)
        fds.push_back({c.fd, static_cast<short>(POLLIN | (c.out.empty() ? 0 : POLLOUT)), 0});
      int n = ::poll(fds.data(), fds.size(), 100);
      if (n < 0 && errno != EINTR) return 1;
      if (n > 0) {
        if (fds[0].revents & POLLIN) Accept();
        if (fds[1].revents & POLLIN) ClockWatchFired();
        std::vector<std::pair<std::uint64_t, short>> ready;
        std::size_t i = 2;
        for (auto& [id, c] : clients_) {
          if (i >= fds.size()) break;
          if (short ev = fds[i++].revents; ev != 0) ready.emplace_back(id, ev);
        }
        // Clients that have hung up first: everything they sent is handled
        // and they are let go before anyone else is answered, so a process
        // that saw one of them end (a child it waited for) never hears of
        // its windows or class objects as if it still lived.
        for (auto& [id, ev] : ready) {
          if (!(ev & (POLLHUP | POLLERR)) || clients_.count(id) == 0) continue;
          while (ReadFrom(id) && clients_.count(id) != 0 && lastRead_ > 0) {
          }
          Drop(id);
          ev = 0;
        }
        for (auto& [id, ev] : ready) {
          if (ev == 0 || clients_.count(id) == 0) continue;
          if ((ev & POLLOUT) && !Flush(clients_[id])) {
            Drop(id);
            continue;
          }
          if ((ev & POLLIN) && !ReadFrom(id)) Drop(id);
        }
        // Clients whose frames could not be written are let go.
        std::vector<std::uint64_t> broken;
        for (auto& [id, c] : clients_)
          if (c.broken) broken.push_back(id);
        for (std::uint64_t id : broken) Drop(id);
      }
      // Windows of an earlier broker that did not come back in time.
      for (const WindowWatches::Notice& n : watches_.Due(Clock::now())) PostWindowGone(n);
      if (!held_.empty()) PassHeldSends();
      // Idle once its last client has gone; before its first, it waits for
      // its starter however busy the machine is.
      if (!clients_.empty()) {
        idleSince = Clock::now();
        served = true;
      } else if (Clock::now() - idleSince >= (served ? std::chrono::milliseconds(idleMs) : kFirstClientWait)) {
        break;
      }
    }
    for (auto& [id, c] : clients_) Close(c);
    clients_.clear();
    return 0;
  }

 private:
  void Accept() {
    int fd = ::accept4(listen_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    ucred cred{};
    socklen_t len = sizeof cred;
    // Only the session's own user may take part.
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &cred, &len) != 0 || cred.uid != ::getuid()) {
      ::close(fd);
      return;
    }
    Client c;
    c.fd = fd;
    c.id = nextClient_++;
    c.pid = static_cast<std::uint32_t>(cred.pid);
    clients_[c.id] = c;
  }

  bool ReadFrom(std::uint64_t id) {
    Client& c = clients_[id];
    c.reading = true;
    struct Done {
      Client& c;
      ~Done() { c.reading = false; }
    } done{c};
    char buf[65536];
    ssize_t n = ::recv(c.fd, buf, sizeof buf, MSG_DONTWAIT);
    lastRead_ = n > 0 ? n : 0;
    if (n == 0) return false;
    if (n < 0) return errno == EAGAIN || errno == EINTR;
    c.in.append(buf, static_cast<std::size_t>(n));
    // Whole frames are taken from the front; what they leave moves to the
    // front once, so a large frame or many small ones cost their size only.
    std::size_t at = 0;
    for (;;) {
      if (c.in.size() - at < 4) break;
      const char* h = c.in.data() + at;
      std::uint32_t len = std::uint32_t(std::uint8_t(h[0])) | (std::uint32_t(std::uint8_t(h[1])) << 8) |
                          (std::uint32_t(std::uint8_t(h[2])) << 16) | (std::uint32_t(std::uint8_t(h[3])) << 24);
      if (len > kMaxFrame || len < 9) return false;
      if (c.in.size() - at < 4 + std::size_t(len)) {
        // Room for the rest of the frame at once.
        c.in.reserve(c.in.size() - at + 4 + std::size_t(len));
        break;
      }
      std::string body = c.in.substr(at + 4, len);
      at += 4 + std::size_t(len);
      if (!Handle(id, body)) return false;
      if (clients_.count(id) == 0) return true;
    }
    c.in.erase(0, at);
    return true;
  }

  // Takes in what a client has sent and the broker has not read yet, before
  // another client is told about that client's windows. poll looks at the
  // sockets one after the other, so a request can be seen in a round that
  // missed frames the client sent before it (a child window announced
  // without a reply, a title changed); the asker would hear of a state the
  // client has already left. A client whose frames are being handled, or
  // that is gone, is left as it is; one that fails is let go at the round's
  // end.
  void CatchUp(std::uint64_t id) {
    auto it = clients_.find(id);
    if (it == clients_.end() || it->second.broken || it->second.reading) return;
    const ssize_t outer = lastRead_;
    for (;;) {
      if (!ReadFrom(id)) {
        if (auto c = clients_.find(id); c != clients_.end()) c->second.broken = true;
        break;
      }
      if (lastRead_ == 0 || clients_.count(id) == 0) break;
    }
    lastRead_ = outer;
  }
  void CatchUpAll(std::uint64_t asker) {
    std::vector<std::uint64_t> ids;
    for (const auto& [id, c] : clients_)
      if (id != asker) ids.push_back(id);
    for (std::uint64_t id : ids) CatchUp(id);
  }

  // Queues a frame for a client and writes what the socket takes without
  // waiting, so that a client that does not read cannot stop the broker.
  // A descriptor given goes with the frame's first byte (and is closed here
  // once it went, or when the client is dropped).
  void Write(std::uint64_t client, Writer& w, int fd = -1) {
    auto it = clients_.find(client);
    if (it == clients_.end() || it->second.broken) {
      if (fd >= 0) ::close(fd);
      return;
    }
    Client& c = it->second;
    const bool wasEmpty = Held(c) == 0;
    if (fd >= 0) c.outFds.emplace_back(c.out.size(), fd);
    c.out += w.Frame();
    if (!Flush(c) || Held(c) > kMaxPendingOut) c.broken = true;
    if (wasEmpty && Held(c) > 0) c.waitingSince = Clock::now();
  }

  // Bytes that wait for the client in the broker (its socket took none of
  // them yet).
  static std::size_t Held(const Client& c) { return c.out.size() - c.outSent; }
  static NotAnswering::Backlog BacklogOf(const Client& c) { return {Held(c), c.waitingSince}; }
  // A window whose thread does not answer (not_answering.h).
  bool Hung(const WinRec& w) {
    const auto now = Clock::now();
    auto c = clients_.find(w.client);
    if (c != clients_.end() && NotAnswering::NotReading(BacklogOf(c->second), now)) return true;
    return notAnswering_.ThreadHung(w.client, w.tid, now);
  }
  bool RefusesPosts(std::uint64_t client) {
    auto c = clients_.find(client);
    return c != clients_.end() && NotAnswering::RefusesPosts(BacklogOf(c->second), Clock::now());
  }

  static void Close(Client& c) {
    ::close(c.fd);
    for (auto& [at, fd] : c.outFds) ::close(fd);
    c.outFds.clear();
  }

  // One send of out from outSent up to `end`, with `fd` riding on its first
  // byte when given.
  static ssize_t SendSome(Client& c, std::size_t end, int fd) {
    const int flags = MSG_DONTWAIT | MSG_NOSIGNAL;
    if (fd < 0) return ::send(c.fd, c.out.data() + c.outSent, end - c.outSent, flags);
    return SendWithDescriptor(c.fd, std::string_view(c.out.data() + c.outSent, end - c.outSent), fd, flags);
  }

  // Sends what the socket takes; what was taken is dropped from the front
  // only when it is all gone or the larger part, never once per send. A
  // frame with a descriptor starts a send of its own.
  static bool Flush(Client& c) {
    bool ok = true;
    bool moved = false;
    while (c.outSent < c.out.size()) {
      std::size_t end = c.out.size();
      int fd = -1;
      if (!c.outFds.empty()) {
        if (c.outFds.front().first == c.outSent) {
          fd = c.outFds.front().second;
          if (c.outFds.size() > 1) end = c.outFds[1].first;
        } else {
          end = c.outFds.front().first;
        }
      }
      ssize_t n = SendSome(c, end, fd);
      if (n < 0) {
        if (errno == EINTR) continue;
        ok = errno == EAGAIN || errno == EWOULDBLOCK;
        break;
      }
      if (fd >= 0 && n > 0) {
        ::close(fd);
        c.outFds.pop_front();
      }
      c.outSent += static_cast<std::size_t>(n);
      moved = moved || n > 0;
    }
    if (moved && c.outSent < c.out.size()) c.waitingSince = Clock::now();
    if (c.outSent == c.out.size()) {
      c.out.clear();
      c.outSent = 0;
    } else if (c.outSent > c.out.size() / 2) {
      c.out.erase(0, c.outSent);
      for (auto& [at, fd] : c.outFds) at -= c.outSent;
      c.outSent = 0;
    }
    return ok;
  }

  // Two clients that both take links and have none get one: a connected
  // socket pair, one end to each, before the send that made it is passed on.
  void LinkFor(std::uint64_t sender, std::uint64_t target, std::uint64_t hwnd) {
    if (sender == target) return;
    auto a = clients_.find(sender);
    auto b = clients_.find(target);
    if (a == clients_.end() || b == clients_.end() || !a->second.takesLinks || !b->second.takesLinks) return;
    auto key = std::minmax(sender, target);
    if (links_.count(key) != 0) return;
    int sv[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return;
    // A large answer (a module's element tree) then crosses in a few writes
    // rather than one per default socket buffer, each a wait for the other
    // side on a busy machine; the system caps the size it grants.
    for (int fd : sv) ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &kLinkBuffer, sizeof kLinkBuffer);
    links_.insert(key);
    const std::uint64_t id = nextLink_++;
    Writer toSender(kPeerLink, 0);
    toSender.U32(b->second.pid).U64(id).U64(hwnd);
    Writer toTarget(kPeerLink, 0);
    toTarget.U32(a->second.pid).U64(id).U64(0);
    Write(sender, toSender, sv[0]);
    Write(target, toTarget, sv[1]);
  }

  Writer Reply(std::uint64_t id, Status s) {
    Writer w(kReply, id);
    w.U32(s);
    return w;
  }

  void PutWin(Writer& w, const WinRec& r) {
    w.U64(r.hwnd).U32(r.pid).U32(r.tid).Str(r.cls).Str(r.title).U32(r.style).U64(r.parent).U64(r.owner);
    w.U8(r.visible ? 1 : 0).U32(r.showState).U8(r.hwnd == foreground_ ? 1 : 0);
  }

  std::uint64_t NewHandle() {
    for (;;) {
      const std::uint64_t h = handles_.Next();
      if (windows_.count(h) == 0 && reserved_.count(h) == 0) return h;
    }
  }

  // A window being made, as kCreateWindow and kCreateReserved describe it.
  static WinRec ReadNewWindow(std::uint64_t cid, const Client& me, Reader& r) {
    WinRec rec;
    rec.client = cid;
    rec.pid = me.pid;
    detail::ReadNewWindow(r, &rec);
    return rec;
  }

  void AddWindow(const WinRec& rec) {
    windows_[rec.hwnd] = rec;
    if (IsTop(rec)) zorder_.push_front(rec.hwnd);
  }

  // A window of a process that joins again after its broker ended (kRejoin):
  // taken when its handle was never given out by this broker and nobody
  // holds it (handles go on from one broker to the next, so it is one of an
  // earlier broker's).
  bool Rejoin(std::uint64_t cid, const Client& me, const WindowRecord& w) {
    if (windows_.count(w.hwnd) != 0 || reserved_.count(w.hwnd) != 0 || !handles_.OfEarlierBroker(w.hwnd)) return false;
    WinRec rec;
    static_cast<WindowRecord&>(rec) = w;
    rec.client = cid;
    rec.pid = me.pid;
    AddWindow(rec);
    watches_.Joined(w.hwnd);
    return true;
  }

  // A window announced with a handle set aside for it (kCreateReserved):
  // one this broker set aside for the very connection; or one an earlier
  // broker set aside for the process, which took it before that broker
  // ended and announces the window only now, taken as a window that comes
  // back; or one that came back already with the process's kRejoin (it was
  // in the process's table when the program joined). A handle set aside for
  // another connection, or another's window, is refused.
  bool TakeAnnounced(std::uint64_t cid, const Client& me, const WinRec& rec) {
    if (auto set = reserved_.find(rec.hwnd); set != reserved_.end()) {
      if (set->second != cid) return false;
      reserved_.erase(set);
      AddWindow(rec);
      return true;
    }
    if (auto known = windows_.find(rec.hwnd); known != windows_.end()) return known->second.client == cid;
    return Rejoin(cid, me, rec);
  }

  // Held sends whose window came back are passed on; those whose window did
  // not come back in time are answered as sends to no window.
  void PassHeldSends() {
    std::vector<HeldSend> ready, due;
    held_.Take(
        Clock::now(), [&](std::uint64_t target) { return windows_.count(target) != 0; }, &ready, &due);
    for (HeldSend& h : ready)
      if (clients_.count(h.client) != 0 && !Handle(h.client, h.frame)) clients_[h.client].broken = true;
    for (const HeldSend& h : due) {
      Writer w(kSendReply, h.request);
      w.U32(kNotFound).U64(0).Str("");
      Write(h.client, w);
    }
  }

  bool IsTop(const WinRec& r) const { return r.parent == 0 && !r.messageOnly && !(r.style & 0x40000000u); }

  // The window comes to the front; the windows it owns (and theirs) stay in
  // front of it, in their order, as a dialog stays in front of its owner.
  void BringToFront(std::uint64_t hwnd) {
    zorder_.remove(hwnd);
    zorder_.push_front(hwnd);
    std::vector<std::uint64_t> owned;
    for (std::uint64_t h : zorder_)
      if (h != hwnd && OwnedBy(h, hwnd)) owned.push_back(h);
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) {
      zorder_.remove(*it);
      zorder_.push_front(*it);
    }
  }

  bool OwnedBy(std::uint64_t hwnd, std::uint64_t owner) const {
    auto it = windows_.find(hwnd);
    for (int depth = 0; it != windows_.end() && it->second.owner != 0 && depth < 64; ++depth) {
      if (it->second.owner == owner) return true;
      it = windows_.find(it->second.owner);
    }
    return false;
  }

  // Windows in search order: top-level front to back, then the others.
  std::vector<const WinRec*> Ordered(bool topOnly) {
    std::vector<const WinRec*> out;
    for (std::uint64_t h : zorder_) {
      auto it = windows_.find(h);
      if (it != windows_.end()) out.push_back(&it->second);
    }
    if (!topOnly) {
      for (auto& [h, r] : windows_)
        if (!IsTop(r)) out.push_back(&r);
    }
    return out;
  }

  void RemoveWindow(std::uint64_t hwnd) {
    auto gone = windows_.find(hwnd);
    const std::uint64_t owner = gone != windows_.end() ? gone->second.owner : 0;
    windows_.erase(hwnd);
    zorder_.remove(hwnd);
    if (foreground_ == hwnd) {
      // The foreground goes back to the window it was shown for, when that
      // is shown; the process keeps the foreground either way, so that its
      // next window is no new activation.
      auto o = windows_.find(owner);
      foreground_ = o != windows_.end() && o->second.visible && IsTop(o->second) ? owner : 0;
    }
    for (const WindowWatches::Notice& n : watches_.Gone(hwnd)) PostWindowGone(n);
  }

  // Watches of windows (kWatchWindow, window_watches.h). A watched window
  // that is not here may be one of an earlier broker whose process has not
  // joined yet, while this broker is young.
  void AddWatch(std::uint64_t watched, std::uint64_t notify, std::uint32_t message) {
    const bool present = windows_.count(watched) != 0;
    std::optional<Clock::time_point> awaitUntil;
    if (!present && handles_.OfEarlierBroker(watched) && Clock::now() < started_ + kRejoinGrace)
      awaitUntil = started_ + kRejoinGrace;
    if (auto notice = watches_.Add(watched, notify, message, present, awaitUntil)) PostWindowGone(*notice);
  }
  void PostWindowGone(const WindowWatches::Notice& n) {
    auto rec = windows_.find(n.notify);
    if (rec == windows_.end()) return;
    Writer d(kDeliverPost, 0);
    d.U64(n.notify).U32(0).U32(n.message).U64(n.gone).U64(0).Str("").U32(0);
    Write(rec->second.client, d);
  }

  // A foreground change to a window of another process: WM_ACTIVATEAPP
  // FALSE to the top-level windows of the process that had it, TRUE to those
  // of the process that gets it (lParam the other side's thread), posted
  // so that the broker waits for nobody. They are written before the
  // reply to the requester, so its own come first.
  void AnnounceActivation(std::uint64_t after) {
    auto now = windows_.find(after);
    std::uint64_t wasClient = foregroundClient_;
    std::uint64_t nowClient = now == windows_.end() ? 0 : now->second.client;
    if (wasClient == nowClient) return;
    std::uint32_t wasThread = foregroundThread_;
    std::uint32_t nowThread = now == windows_.end() ? 0 : now->second.tid;
    foregroundClient_ = nowClient;
    foregroundThread_ = nowThread;
    if (wasClient != 0) PostActivateApp(wasClient, false, nowThread);
    if (nowClient != 0) PostActivateApp(nowClient, true, wasThread);
  }
  // The system clock is watched with a timer that the kernel cancels when
  // the clock is set (TFD_TIMER_CANCEL_ON_SET); it never expires otherwise.
  void ArmClockWatch() {
    if (clock_ < 0) return;
    itimerspec far{};
    far.it_value.tv_sec = std::numeric_limits<std::int32_t>::max();
    ::timerfd_settime(clock_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &far, nullptr);
  }
  void ClockWatchFired() {
    std::uint64_t expirations = 0;
    ssize_t n = ::read(clock_, &expirations, sizeof expirations);
    bool set = n < 0 && errno == ECANCELED;
    ArmClockWatch();
    if (set) PostTimeChange();
  }
  // WM_TIMECHANGE to every top-level window, posted.
  void PostTimeChange() {
    for (const WinRec* rec : Ordered(true)) {
      Writer d(kDeliverPost, 0);
      d.U64(rec->hwnd).U32(0).U32(WM_TIMECHANGE).U64(0).U64(0).Str("").U32(0);
      Write(rec->client, d);
    }
  }

  void PostActivateApp(std::uint64_t client, bool active, std::uint32_t otherThread) {
    constexpr std::uint32_t kActivateApp = 0x001C;  // WM_ACTIVATEAPP
    for (const WinRec* rec : Ordered(true)) {
      if (rec->client != client) continue;
      Writer d(kDeliverPost, 0);
      d.U64(rec->hwnd).U32(0).U32(kActivateApp).U64(active ? 1 : 0).U64(otherThread).Str("").U32(0);
      Write(client, d);
    }
  }

  // A request for a window moves the foreground only as the desktop lets it
  // (foreground_rights.h), judged once the input the other programs sent
  // before it is taken in: a program not in front takes no keys from the
  // person with another's window, nor with a window of its own that is new
  // to the person (one that has never been the foreground window). Its own
  // window comes forward at once when the person activated it, when it has
  // been in front before (a window brought back to the front), or when it is
  // shown for a window of the process in front (a server's dialog for its
  // caller's window).
  bool MayBringForward(std::uint64_t asker, std::uint32_t pid, std::uint64_t topId, std::uint8_t flags) {
    CatchUpAll(asker);
    auto top = windows_.find(topId);
    if (top == windows_.end()) return false;
    const std::uint64_t front = rights_.Front(foregroundClient_);
    const WinRec& rec = top->second;
    if (rec.client == front) return true;
    if (rec.client == asker && ((flags & kForegroundPerson) || rec.wasForeground)) return true;
    if (rec.client == asker && rec.owner != 0 && front != 0) {
      auto owner = windows_.find(rec.owner);
      if (owner != windows_.end() && owner->second.client == front) return true;
    }
    if (!rights_.May(asker, pid, foregroundClient_)) return false;
    if (!(flags & kForegroundProbe)) rights_.Used(pid);
    return true;
  }
  // The window asked for and not let come forward asks for the person's
  // attention (posted to it, kMsgForegroundRefused).
  void MarkRefused(std::uint64_t top) {
    auto rec = windows_.find(top);
    if (rec == windows_.end()) return;
    Writer d(kDeliverPost, 0);
    d.U64(top).U32(0).U32(kMsgForegroundRefused).U64(0).U64(0).Str("").U32(0);
    Write(rec->second.client, d);
  }

  std::uint64_t ClientOfPid(std::uint32_t pid) {
    for (auto& [id, c] : clients_)
      if (c.pid == pid) return id;
    return 0;
  }

  static std::uint32_t ProcessOfThread(std::uint32_t tid) {
    std::ifstream f("/proc/" + std::to_string(tid) + "/status");
    std::string line;
    while (std::getline(f, line)) {
      if (line.rfind("Tgid:", 0) == 0) return static_cast<std::uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10));
    }
    return 0;
  }

  // A posted or sent message: number, parameters, data, atoms handed over.
  struct Carried {
    std::uint32_t msg = 0;
    std::uint64_t wp = 0;
    std::uint64_t lp = 0;
    std::string blob;
    std::vector<std::uint32_t> atoms;
  };
  static Carried ReadCarried(Reader& r) {
    Carried c;
    c.msg = r.U32();
    c.wp = r.U64();
    c.lp = r.U64();
    c.blob = r.Str();
    std::uint32_t n = r.U32();
    // At most 16 are handed over; the rest are read past.
    for (std::uint32_t i = 0; i < n && !r.failed(); ++i) {
      const std::uint32_t a = r.U32();
      if (i < 16) c.atoms.push_back(a);
    }
    return c;
  }

  bool Handle(std::uint64_t cid, const std::string& body) {
    Reader r(body);
    if (r.failed()) return false;
    std::uint64_t rid = r.id();
    Client& me = clients_[cid];
    switch (r.type()) {
      case kHello: {
        const std::optional<Hello> hello = ReadHello(r);
        // A program of another wire (or of the earlier one, without a
        // version) is told this broker's build and let go.
        const bool same = hello && hello->build.wire == kWireVersion;
        Writer w = Reply(rid, same ? kOk : kOtherBuild);
        PutHelloAnswer(w, me.pid, ThisBuild(), static_cast<std::uint32_t>(::getpid()));
        Write(cid, w);
        if (!same) return false;
        me.takesLinks = (hello->flags & kTakesLinks) != 0;
        // Joined after the input the others have sent before it.
        CatchUpAll(cid);
        rights_.Joined(cid);
        break;
      }
      case kCreateWindow: {
        WinRec rec = ReadNewWindow(cid, me, r);
        if (r.failed()) return false;
        rec.hwnd = NewHandle();
        AddWindow(rec);
        Writer w = Reply(rid, kOk);
        w.U64(rec.hwnd);
        Write(cid, w);
        break;
      }
      case kReserveHandles: {
        const std::uint32_t n = std::min<std::uint32_t>(r.U32(), kMaxReserved);
        if (r.failed()) return false;
        Writer w = Reply(rid, kOk);
        w.U32(n);
        for (std::uint32_t i = 0; i < n; ++i) {
          const std::uint64_t h = NewHandle();
          reserved_[h] = cid;
          w.U64(h);
        }
        Write(cid, w);
        break;
      }
      case kCreateReserved: {
        WinRec rec = ReadNewWindow(cid, me, r);
        rec.hwnd = r.U64();
        if (r.failed()) return false;
        if (!TakeAnnounced(cid, me, rec)) return false;
        break;
      }
      case kDestroyWindow: {
        // One window or more, each a window of this client's.
        for (std::uint64_t h = r.U64(); !r.failed(); h = r.U64()) {
          auto it = windows_.find(h);
          if (it != windows_.end() && it->second.client == cid) RemoveWindow(h);
        }
        break;
      }
      case kWatchWindow: {
        std::uint64_t watched = r.U64();
        std::uint64_t notify = r.U64();
        std::uint32_t message = r.U32();
        if (r.failed()) return false;
        // Only a window of the caller's own is told.
        auto it = windows_.find(notify);
        if (it == windows_.end() || it->second.client != cid) break;
        AddWatch(watched, notify, message);
        break;
      }
      case kUpdateWindow: {
        std::uint64_t h = r.U64();
        std::string title = r.Str();
        std::uint32_t style = r.U32();
        std::uint64_t parent = r.U64();
        std::uint64_t owner = r.U64();
        bool visible = r.U8() != 0;
        std::uint32_t show = r.U32();
        if (r.failed()) return false;
        auto it = windows_.find(h);
        if (it == windows_.end() || it->second.client != cid) break;
        WinRec& rec = it->second;
        bool wasTop = IsTop(rec);
        rec.title = title;
        rec.style = style;
        rec.parent = parent;
        rec.owner = owner;
        rec.visible = visible;
        rec.showState = show;
        if (wasTop && !IsTop(rec)) zorder_.remove(h);
        if (!wasTop && IsTop(rec)) zorder_.push_front(h);
        break;
      }
      case kSetForeground: {
        std::uint64_t h = r.U64();
        const std::uint8_t flags = r.U8();
        auto it = windows_.find(h);
        if (r.failed() || it == windows_.end()) {
          Writer w = Reply(rid, kNotFound);
          Write(cid, w);
          break;
        }
        // The top-level window that holds it comes to the front.
        std::uint64_t top = h;
        for (int guard = 0; guard < 64; ++guard) {
          auto p = windows_.find(top);
          if (p == windows_.end() || p->second.parent == 0) break;
          top = p->second.parent;
        }
        const bool may = MayBringForward(cid, me.pid, top, flags);
        const bool gone = windows_.count(top) == 0;  // (gone while the others were taken in)
        if (!may || gone || (flags & kForegroundProbe)) {
          if (!may && !gone && !(flags & kForegroundProbe)) MarkRefused(top);
          Writer w = Reply(rid, gone ? kNotFound : may ? kOk : kDenied);
          Write(cid, w);
          break;
        }
        foreground_ = top;
        if (auto t = windows_.find(top); t != windows_.end()) t->second.wasForeground = true;
        rights_.Moved();
        BringToFront(top);
        AnnounceActivation(top);
        Writer w = Reply(rid, kOk);
        Write(cid, w);
        break;
      }
      case kPersonInput:
        rights_.Input(cid);
        break;
      case kAllowForeground: {
        const std::uint32_t to = r.U32();
        if (r.failed()) return false;
        CatchUpAll(cid);
        Writer w = Reply(rid, rights_.HandOn(cid, me.pid, to, foregroundClient_) ? kOk : kDenied);
        Write(cid, w);
        break;
      }
      case kTimeChanged: {
        PostTimeChange();
        Writer w = Reply(rid, kOk);
        Write(cid, w);
        break;
      }
      case kGetForeground: {
        Writer w = Reply(rid, kOk);
        w.U64(foreground_);
        Write(cid, w);
        break;
      }
      case kFindWindow: {
        bool hasClass = r.U8() != 0;
        std::string cls = r.Str();
        bool hasTitle = r.U8() != 0;
        std::string title = r.Str();
        std::uint64_t parent = r.U64();
        std::uint64_t after = r.U64();
        if (r.failed()) return false;
        std::uint64_t found = 0;
        bool passed = after == 0;
        std::vector<const WinRec*> list;
        if (parent == 0) {
          list = Ordered(true);
        } else {
          for (auto& [h, rec] : windows_)
            if (rec.parent == parent) list.push_back(&rec);
        }
        for (const WinRec* rec : list) {
          if (!passed) {
            if (rec->hwnd == after) passed = true;
            continue;
          }
          if (hasClass && !text::EqualsNoCase(rec->cls, cls)) continue;
          if (hasTitle && rec->title != title) continue;
          found = rec->hwnd;
          break;
        }
        Writer w = Reply(rid, found ? kOk : kNotFound);
        w.U64(found);
        Write(cid, w);
        break;
      }
      case kListWindows: {
        bool topOnly = r.U8() != 0;
        CatchUpAll(cid);
        auto list = Ordered(topOnly);
        Writer w = Reply(rid, kOk);
        w.U32(static_cast<std::uint32_t>(list.size()));
        for (const WinRec* rec : list) PutWin(w, *rec);
        Write(cid, w);
        break;
      }
      case kQueryWindow: {
        std::uint64_t h = r.U64();
        if (auto known = windows_.find(h); known != windows_.end()) {
          CatchUp(known->second.client);
        } else if (auto set = reserved_.find(h); set != reserved_.end()) {
          CatchUp(set->second);
        }
        auto it = windows_.find(h);
        Writer w = Reply(rid, it == windows_.end() ? kNotFound : kOk);
        if (it != windows_.end()) PutWin(w, it->second);
        Write(cid, w);
        break;
      }
      case kAtomAdd: {
        std::string name = r.Str();
        if (r.failed()) return false;
        const std::uint32_t a = atoms_.Add(name, cid);
        Writer w = Reply(rid, a ? kOk : kInvalid);
        w.U32(a);
        Write(cid, w);
        break;
      }
      case kAtomFind: {
        std::string name = r.Str();
        const std::uint32_t a = atoms_.Find(name);
        Writer w = Reply(rid, a ? kOk : kNotFound);
        w.U32(a);
        Write(cid, w);
        break;
      }
      case kAtomName: {
        const std::optional<std::string> name = atoms_.Name(r.U32());
        Writer w = Reply(rid, name ? kOk : kNotFound);
        w.Str(name ? *name : std::string());
        Write(cid, w);
        break;
      }
      case kAtomDelete: {
        Writer w = Reply(rid, atoms_.Delete(r.U32(), cid) ? kOk : kNotFound);
        Write(cid, w);
        break;
      }
      case kRegisterName: {
        std::string name = r.Str();
        if (r.failed()) return false;
        const std::uint32_t id = names_.Register(name);
        Writer w = Reply(rid, id ? kOk : kInvalid);
        w.U32(id);
        Write(cid, w);
        break;
      }
      case kClipOpen: {
        std::uint64_t hwnd = r.U64();
        Status s = kOk;
        if (clipOpener_ != 0 && clipOpener_ != cid) s = kDenied;
        else {
          clipOpener_ = cid;
          clipOpenWindow_ = hwnd;
        }
        Writer w = Reply(rid, s);
        Write(cid, w);
        break;
      }
      case kClipClose: {
        Status s = clipOpener_ == cid ? kOk : kDenied;
        if (s == kOk) clipOpener_ = 0;
        Writer w = Reply(rid, s);
        Write(cid, w);
        break;
      }
      case kClipEmpty: {
        Status s = clipOpener_ == cid ? kOk : kDenied;
        if (s == kOk) {
          clip_.clear();
          clipOwner_ = clipOpenWindow_;
        }
        Writer w = Reply(rid, s);
        Write(cid, w);
        break;
      }
      case kClipSet: {
        std::uint32_t fmt = r.U32();
        std::string data = r.Str();
        if (r.failed()) return false;
        Status s = clipOpener_ == cid ? kOk : kDenied;
        if (s == kOk) clip_[fmt] = std::move(data);
        Writer w = Reply(rid, s);
        Write(cid, w);
        break;
      }
      case kClipGet: {
        std::uint32_t fmt = r.U32();
        auto it = clip_.find(fmt);
        Status s = clipOpener_ != cid ? kDenied : (it == clip_.end() ? kNotFound : kOk);
        Writer w = Reply(rid, s);
        w.Str(s == kOk ? it->second : std::string());
        Write(cid, w);
        break;
      }
      case kClipFormats: {
        Writer w = Reply(rid, kOk);
        w.U64(clipOwner_).U32(static_cast<std::uint32_t>(clip_.size()));
        for (auto& [f, d] : clip_) w.U32(f);
        Write(cid, w);
        break;
      }
      case kPost:
      case kPostThread: {
        std::uint64_t target = r.U64();
        Carried c = ReadCarried(r);
        if (r.failed()) return false;
        std::uint64_t to = 0;
        std::uint64_t hwnd = 0;
        std::uint32_t tid = 0;
        if (r.type() == kPost) {
          auto it = windows_.find(target);
          if (it != windows_.end()) {
            to = it->second.client;
            hwnd = target;
          }
        } else {
          tid = static_cast<std::uint32_t>(target);
          to = ClientOfPid(ProcessOfThread(tid));
        }
        // A process that holds as much as it may, or takes nothing, is
        // posted nothing more: the poster hears so (and keeps what the
        // message would have handed over).
        const Status status = to == 0 ? kNotFound : RefusesPosts(to) ? kFull : kOk;
        Writer w = Reply(rid, status);
        // A conversation's end: watches between its two windows end with it.
        if (status == kOk && c.msg == kTerminate && hwnd != 0) watches_.TerminatePassed(c.wp, hwnd);
        if (status == kOk) {
          atoms_.HandOver(c.atoms, cid, to);
          Writer d(kDeliverPost, 0);
          d.U64(hwnd).U32(tid).U32(c.msg).U64(c.wp).U64(c.lp).Str(c.blob).U32(me.pid);
          Write(to, d);
        }
        Write(cid, w);
        break;
      }
      case kSend: {
        std::uint64_t target = r.U64();
        Carried c = ReadCarried(r);
        const std::uint32_t flags = r.U32();
        const std::uint64_t takeBy = r.U64();
        if (r.failed()) return false;
        auto it = windows_.find(target);
        // A send to a window of an earlier broker that may still come back
        // with its process waits for it (held_sends.h): a resumed send, and
        // a new one to a window of a program that is joining.
        if (it == windows_.end() && handles_.OfEarlierBroker(target) && Clock::now() < started_ + kRejoinGrace) {
          held_.Hold({cid, rid, target, body, started_ + kRejoinGrace});
          break;
        }
        // Passed over: its thread does not answer, or its sender's time is
        // up already (it is not delivered later).
        const bool skip = it != windows_.end() && (((flags & kSkipIfHung) != 0 && Hung(it->second)) ||
                                                   PastTakeBy(takeBy, MonotonicMs()));
        if (it == windows_.end() || skip) {
          Writer w(kSendReply, rid);
          w.U32(skip ? kHung : kNotFound).U64(0).Str("");
          Write(cid, w);
          break;
        }
        std::uint64_t token = nextToken_++;
        pending_[token] = {cid, rid, it->second.client, target, it->second.pid};
        // A resumed send is answered when the send it asks for is, which may
        // take long: its window's thread is not taken for one that does not
        // answer meanwhile.
        if ((flags & kResumed) == 0) notAnswering_.Delivered(token, it->second.client, it->second.tid, Clock::now());
        LinkFor(cid, it->second.client, target);
        atoms_.HandOver(c.atoms, cid, it->second.client);
        Writer d = DeliverSendFrame(token, target, c.msg, c.wp, c.lp, c.blob, me.pid, takeBy, rid);
        Write(it->second.client, d);
        break;
      }
      case kSendResult: {
        std::uint32_t status = r.U32();
        std::uint64_t result = r.U64();
        std::string blob = r.Str();
        auto it = pending_.find(rid);
        if (it == pending_.end() || it->second.target != cid) break;
        PendingSend p = it->second;
        pending_.erase(it);
        notAnswering_.Answered(rid);
        // With the window's owner, so that later sends to it may take the
        // direct link.
        Writer w(kSendReply, p.senderRequest);
        w.U32(status).U64(result).Str(blob).U64(p.hwnd).U32(p.targetPid);
        Write(p.sender, w);
        break;
      }
      case kSync: {
        Writer w = Reply(rid, kOk);
        Write(cid, w);
        break;
      }
      case kRejoin: {
        RejoinState state;
        if (!ReadRejoin(r, &state)) return false;
        RejoinRefused refused;
        for (const WindowRecord& w : state.windows)
          if (!Rejoin(cid, me, w)) refused.windows.push_back(w.hwnd);
        for (const RejoinClassObject& c : state.classObjects)
          if (!classes_.Announce(cid, me.pid, c.clsid, c.endpoint, c.singleUse, c.cookie))
            refused.classObjects.push_back(c.cookie);
        for (const RejoinWatch& w : state.watches) {
          auto notify = windows_.find(w.notify);
          if (notify != windows_.end() && notify->second.client == cid) AddWatch(w.watched, w.notify, w.message);
        }
        Writer w = Reply(rid, kOk);
        PutRejoinAnswer(w, refused);
        Write(cid, w);
        break;
      }
      case kRegisterClassObject: {
        std::string clsid = r.Str();
        std::string endpoint = r.Str();
        bool single = r.U8() != 0;
        if (r.failed()) return false;
        const std::uint64_t cookie = classes_.NextCookie();
        const bool taken = classes_.Announce(cid, me.pid, clsid, endpoint, single, cookie);
        Writer w = Reply(rid, taken ? kOk : kDenied);
        w.U64(taken ? cookie : 0);
        Write(cid, w);
        break;
      }
      case kRevokeClassObject: {
        Writer w = Reply(rid, classes_.Revoke(r.U64(), cid) ? kOk : kNotFound);
        Write(cid, w);
        break;
      }
      case kFindClassObject: {
        const auto found = classes_.Take(r.Str());
        Writer w = Reply(rid, found ? kOk : kNotFound);
        w.Str(found ? found->endpoint : std::string()).U32(found ? found->pid : 0);
        Write(cid, w);
        break;
      }
      default:
        return false;
    }
    return true;
  }

  void Drop(std::uint64_t id) {
    auto it = clients_.find(id);
    if (it == clients_.end()) return;
    Close(it->second);
    clients_.erase(it);
    for (auto l = links_.begin(); l != links_.end();)
      l = l->first == id || l->second == id ? links_.erase(l) : std::next(l);
    // Its windows, atom references, clipboard use and class objects vanish.
    std::vector<std::uint64_t> gone;
    for (auto& [h, rec] : windows_)
      if (rec.client == id) gone.push_back(h);
    for (std::uint64_t h : gone) RemoveWindow(h);
    for (auto h = reserved_.begin(); h != reserved_.end();)
      h = h->second == id ? reserved_.erase(h) : std::next(h);
    atoms_.ClientGone(id);
    rights_.Left(id);
    if (clipOpener_ == id) clipOpener_ = 0;
    classes_.ClientGone(id);
    held_.ClientGone(id);
    // Messages it was to answer fail; answers meant for it are dropped.
    notAnswering_.ClientGone(id);
    for (auto p = pending_.begin(); p != pending_.end();) {
      if (p->second.target == id) {
        Writer w(kSendReply, p->second.senderRequest);
        w.U32(kGone).U64(0).Str("");
        Write(p->second.sender, w);
        p = pending_.erase(p);
      } else if (p->second.sender == id) {
        // Kept until the target answers: a thread that does not answer
        // stays known as such when its sender has gone.
        p->second.sender = 0;
        ++p;
      } else {
        ++p;
      }
    }
  }

  int clock_ = -1;
  int listen_;
  std::map<std::uint64_t, Client> clients_;
  ssize_t lastRead_ = 0;  // bytes the last ReadFrom took from its socket
  std::uint64_t nextClient_ = 1;
  std::map<std::uint64_t, WinRec> windows_;
  std::list<std::uint64_t> zorder_;
  WindowWatches watches_;
  HeldSends held_;
  const Clock::time_point started_ = Clock::now();
  std::uint64_t foreground_ = 0;
  // The process (and thread) that has the foreground, also once its
  // foreground window has gone: a window of the same process brought to
  // the foreground next is no change of application.
  std::uint64_t foregroundClient_ = 0;
  std::uint32_t foregroundThread_ = 0;
  HandleNumbers handles_;
  std::unordered_map<std::uint64_t, std::uint64_t> reserved_;  // handle set aside -> its client
  AtomTable atoms_;
  RegisteredNames names_;
  std::uint64_t clipOpener_ = 0;
  std::uint64_t clipOpenWindow_ = 0;
  std::uint64_t clipOwner_ = 0;
  std::map<std::uint32_t, std::string> clip_;
  std::map<std::uint64_t, PendingSend> pending_;
  NotAnswering notAnswering_;
  ForegroundRights rights_;
  std::uint64_t nextToken_ = 1;
  std::set<std::pair<std::uint64_t, std::uint64_t>> links_;  // client pairs (lower id first)
  std::uint64_t nextLink_ = 1;
  ClassObjects classes_;
};

}  // namespace

int ServeBroker(const std::string& socketPath, const std::string& lockPath, int idleMs,
                const std::atomic<bool>* stop, const std::function<void()>& listening) {
  int lockFd = ::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (lockFd < 0) return 1;
  // One broker per session: wait briefly for a broker that is ending; while
  // another one serves (programs that found none started several at once),
  // it keeps the session and this one ends at once.
  bool locked = false;
  for (int i = 0; i < 30 && !locked; ++i) {
    if (::flock(lockFd, LOCK_EX | LOCK_NB) == 0) {
      locked = true;
    } else if (const int serving = TryConnect(socketPath); serving >= 0) {
      ::close(serving);
      break;
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
  }
  if (!locked) {
    ::close(lockFd);
    return 0;
  }
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  if (socketPath.size() >= sizeof addr.sun_path) {
    std::fprintf(stderr, "tqv-sessiond: socket path too long: %s\n", socketPath.c_str());
    ::close(lockFd);
    return 1;
  }
  std::memcpy(addr.sun_path, socketPath.c_str(), socketPath.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  ::unlink(socketPath.c_str());
  mode_t old = ::umask(0077);
  int rc = ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  ::umask(old);
  if (rc != 0 || ::listen(fd, 64) != 0) {
    std::fprintf(stderr, "tqv-sessiond: cannot listen on %s: %s\n", socketPath.c_str(), std::strerror(errno));
    ::close(fd);
    ::close(lockFd);
    return 1;
  }
  ::chmod(socketPath.c_str(), 0600);
  if (listening) listening();
  const auto slash = lockPath.rfind('/');
  const std::string names = (slash == std::string::npos ? std::string() : lockPath.substr(0, slash + 1)) + "names";
  int result = Broker(fd, lockFd, names).Run(idleMs, stop);
  // New clients can no longer reach this broker once the name is gone.
  ::unlink(socketPath.c_str());
  ::close(fd);
  ::close(lockFd);
  return result;
}

}  // namespace tqv::session::detail
