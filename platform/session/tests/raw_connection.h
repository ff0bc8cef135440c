#pragma once
// A connection to the session's broker that speaks frames itself: a second
// process of the session as the broker sees it, for tests of the broker.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/session/rejoin.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/wire.h"
#include "platform/session/wire_version.h"

namespace tqv::session::testing {

namespace wire = tqv::session::wire;

// A connection to the broker that speaks frames itself.
class RawConnection {
 public:
  RawConnection() {
    fd_ = ConnectRawToBroker();
    if (fd_ < 0) return;
    frames_ = std::make_unique<wire::FrameReader>(fd_, true);
    wire::Writer hello(wire::kHello, NextId());
    wire::PutHello(hello, static_cast<std::uint32_t>(::getpid()), 0);
    ok_ = Call(hello).has_value();
  }
  ~RawConnection() { End(); }
  // The connection closes, as when its process ends however it ends.
  void End() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  bool ok() const { return ok_; }

  std::vector<std::uint64_t> Reserve(std::uint32_t n) {
    wire::Writer f(wire::kReserveHandles, NextId());
    f.U32(n);
    std::vector<std::uint64_t> out;
    auto reply = Call(f);
    if (!reply) return out;
    wire::Reader r(*reply);
    if (r.U32() != wire::kOk) return out;
    out.resize(r.U32());
    for (auto& h : out) h = r.U64();
    return out;
  }
  std::uint64_t Create() {
    wire::Writer f(wire::kCreateWindow, NextId());
    Describe(f, "Raw");
    auto reply = Call(f);
    if (!reply) return 0;
    wire::Reader r(*reply);
    return r.U32() == wire::kOk ? r.U64() : 0;
  }
  // No reply comes; false when the write failed.
  bool CreateReserved(std::uint64_t handle) {
    wire::Writer f(wire::kCreateReserved, 0);
    Describe(f, "Reserved");
    f.U64(handle);
    return wire::WriteAll(fd_, f.Frame());
  }
  // The title the broker has for a window, or nullopt when it has none.
  std::optional<std::string> Title(std::uint64_t handle) {
    wire::Writer f(wire::kQueryWindow, NextId());
    f.U64(handle);
    auto reply = Call(f);
    if (!reply) return std::nullopt;
    wire::Reader r(*reply);
    if (r.U32() != wire::kOk) return std::nullopt;
    r.U64();
    r.U32();
    r.U32();
    r.Str();
    return r.Str();
  }
  // A window of an earlier broker brought back (kRejoin); false when the
  // broker refused it.
  bool Rejoin(std::uint64_t handle) {
    detail::RejoinState state;
    detail::WindowRecord w;
    w.hwnd = handle;
    w.tid = 1;
    w.cls = "RawClass";
    w.title = "Back";
    state.windows.push_back(w);
    wire::Writer f(wire::kRejoin, NextId());
    detail::PutRejoin(f, state);
    auto reply = Call(f);
    if (!reply) return false;
    wire::Reader r(*reply);
    detail::RejoinRefused refused;
    return r.U32() == wire::kOk && detail::ReadRejoinAnswer(r, &refused) && refused.windows.empty();
  }
  // Sends a message to a window without waiting for its answer; the
  // request id.
  std::uint64_t SendTo(std::uint64_t hwnd, std::uint32_t msg, std::uint64_t wParam, std::string_view blob = {},
                       std::uint32_t flags = 0) {
    const std::uint64_t id = NextId();
    wire::Writer f(wire::kSend, id);
    f.U64(hwnd).U32(msg).U64(wParam).U64(0).Str(blob).U32(0).U32(flags).U64(0);
    return wire::WriteAll(fd_, f.Frame()) ? id : 0;
  }
  // Posts a message to a window with the parameters and data given, as a
  // program may that frames its posts itself; true when the broker took it.
  bool PostTo(std::uint64_t hwnd, std::uint32_t msg, std::uint64_t wParam, std::uint64_t lParam,
              std::string_view blob = {}) {
    wire::Writer f(wire::kPost, NextId());
    f.U64(hwnd).U32(msg).U64(wParam).U64(lParam).Str(blob).U32(0);
    auto reply = Call(f);
    return reply && wire::Reader(*reply).U32() == wire::kOk;
  }
  // A message the broker delivered to a window of this connection.
  struct Delivered {
    std::uint64_t token = 0;
    std::uint64_t hwnd = 0;
    std::uint32_t msg = 0;
    std::uint64_t wParam = 0;
    std::string blob;
    std::uint64_t senderRequest = 0;
  };
  std::optional<Delivered> NextDelivered(int timeoutMs = 5000) {
    auto body = NextOf(wire::kDeliverSend, timeoutMs);
    if (!body) return std::nullopt;
    wire::Reader r(*body);
    Delivered d;
    d.token = r.id();
    d.hwnd = r.U64();
    d.msg = r.U32();
    d.wParam = r.U64();
    r.U64();
    d.blob = r.Str();
    r.U32();
    r.U64();
    d.senderRequest = r.U64();
    if (r.failed()) return std::nullopt;
    return d;
  }
  // Answers a delivered message.
  bool Answer(std::uint64_t token, std::uint32_t status, std::uint64_t result) {
    wire::Writer f(wire::kSendResult, token);
    f.U32(status).U64(result).Str("");
    return wire::WriteAll(fd_, f.Frame());
  }
  // The answer to a send of this connection's.
  struct SendAnswer {
    std::uint32_t status = 0;
    std::uint64_t result = 0;
  };
  std::optional<SendAnswer> AnswerTo(std::uint64_t request, int timeoutMs = 5000) {
    for (;;) {
      auto body = NextOf(wire::kSendReply, timeoutMs);
      if (!body) return std::nullopt;
      wire::Reader r(*body);
      if (r.id() != request) continue;
      SendAnswer a;
      a.status = r.U32();
      a.result = r.U64();
      return a;
    }
  }
  // Reads and drops whatever the broker has sent, until nothing more comes
  // for quietMs; how many frames that was.
  int Drain(int quietMs = 300) {
    int frames = 0;
    pollfd p{fd_, POLLIN, 0};
    while (fd_ >= 0 && ::poll(&p, 1, quietMs) > 0) {
      if (frames_->Fill() != wire::FrameReader::Filled::kRead) break;
      while (frames_->Take()) ++frames;
    }
    return frames;
  }
  // Whether the broker has closed this connection (within a second).
  bool Closed() {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 1000) <= 0) return false;
    char c;
    return ::recv(fd_, &c, 1, MSG_DONTWAIT) == 0;
  }

 private:
  std::uint64_t NextId() { return nextId_++; }
  static void Describe(wire::Writer& f, const char* title) {
    f.U32(1).Str("RawClass").Str(title).U32(0).U64(0).U64(0).U8(0).U8(0);
  }
  // The next frame of a type, passing over others, within timeoutMs.
  std::optional<std::string> NextOf(std::uint8_t type, int timeoutMs) {
    for (;;) {
      if (auto body = frames_->Take()) {
        if (wire::Reader(*body).type() == type) return body;
        continue;
      }
      pollfd p{fd_, POLLIN, 0};
      if (fd_ < 0 || ::poll(&p, 1, timeoutMs) <= 0) return std::nullopt;
      if (frames_->Fill() != wire::FrameReader::Filled::kRead) return std::nullopt;
    }
  }
  std::optional<std::string> Call(wire::Writer& f) {
    if (fd_ < 0 || !wire::WriteAll(fd_, f.Frame())) return std::nullopt;
    for (;;) {
      auto body = frames_->Next();
      if (!body) return std::nullopt;
      if (wire::Reader(*body).type() == wire::kReply) return body;
    }
  }

  int fd_ = -1;
  bool ok_ = false;
  std::uint64_t nextId_ = 1;
  std::unique_ptr<wire::FrameReader> frames_;
};

}  // namespace tqv::session::testing
