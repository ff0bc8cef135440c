// Child windows are made with handles the broker set aside for their
// process and announced without a reply; the broker takes such a window only
// from the connection it set the handle aside for. Seen from a raw client on
// the broker's socket, the session knows a child window and its later state
// as soon as the call that made or changed it has returned.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/session/tests/session_fixture.h"
#include "platform/session/window.h"
#include "platform/session/wire.h"

namespace tqv::session::testing {
namespace {

namespace wire = tqv::session::wire;

// A connection to the broker that speaks frames itself.
class RawConnection {
 public:
  RawConnection() {
    fd_ = ConnectRawToBroker();
    if (fd_ < 0) return;
    frames_ = std::make_unique<wire::FrameReader>(fd_, true);
    wire::Writer hello(wire::kHello, NextId());
    hello.U32(static_cast<std::uint32_t>(::getpid())).U32(0);
    ok_ = Call(hello).has_value();
  }
  ~RawConnection() {
    if (fd_ >= 0) ::close(fd_);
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

class ReservedHandleTest : public SessionTest {};

TEST_F(ReservedHandleTest, AHandleSetAsideIsTakenOnlyFromItsOwnConnection) {
  ASSERT_TRUE(Connect());
  RawConnection owner, other;
  ASSERT_TRUE(owner.ok() && other.ok());
  const auto handles = owner.Reserve(3);
  ASSERT_EQ(handles.size(), 3u);
  // Handed out to nobody else meanwhile.
  const std::uint64_t plain = other.Create();
  ASSERT_NE(plain, 0u);
  for (std::uint64_t h : handles) EXPECT_NE(h, plain);

  ASSERT_TRUE(owner.CreateReserved(handles[0]));
  EXPECT_EQ(other.Title(handles[0]), std::optional<std::string>("Reserved")) << "known once the frame was taken in";
  // Another connection's handle, or one used already, ends the connection that claims it.
  ASSERT_TRUE(other.CreateReserved(handles[1]));
  EXPECT_TRUE(other.Closed());
  EXPECT_EQ(owner.Title(handles[1]), std::nullopt);
  RawConnection again;
  ASSERT_TRUE(again.ok());
  ASSERT_TRUE(owner.CreateReserved(handles[0]));
  EXPECT_TRUE(owner.Closed());
  EXPECT_EQ(again.Title(handles[0]), std::nullopt) << "its windows went with it";
}

TEST_F(ReservedHandleTest, ChildWindowsAndTheirChangesAreKnownAsSoonAsTheCallsReturn) {
  WNDCLASSA wc;
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "ReservedHandleTest";
  ASSERT_TRUE(RegisterClassA(&wc));
  HWND top = CreateWindowExA(0, "ReservedHandleTest", "Top", 0, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
  ASSERT_NE(top, nullptr);
  RawConnection look;
  ASSERT_TRUE(look.ok());
  // More children than one batch of handles.
  std::vector<HWND> children;
  for (int i = 0; i < 100; ++i) {
    const std::string title = "Child " + std::to_string(i);
    HWND c = CreateWindowExA(0, "ReservedHandleTest", title.c_str(), WS_CHILD, 0, 0, 5, 5, top, nullptr, nullptr,
                             nullptr);
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(look.Title(HwndNumber(c)), std::optional<std::string>(title));
    children.push_back(c);
  }
  // A title set back to one sent before still reaches the broker.
  HWND c = children.front();
  for (const char* title : {"A", "B", "A"}) {
    ASSERT_TRUE(SetWindowTextA(c, title));
    EXPECT_EQ(look.Title(HwndNumber(c)), std::optional<std::string>(title));
  }
  ASSERT_TRUE(DestroyWindow(top));
  EXPECT_EQ(look.Title(HwndNumber(c)), std::nullopt);
}

}  // namespace
}  // namespace tqv::session::testing
