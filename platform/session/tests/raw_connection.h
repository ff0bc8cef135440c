#pragma once
// A connection to the session's broker that speaks frames itself: a second
// process of the session as the broker sees it, for tests of the broker.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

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
