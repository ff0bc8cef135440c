// The broker's side of direct links, seen by a raw client on its socket: a
// client that says it takes links gets one (with the descriptor) before the
// send that made it, and later sends come on the link; a client that does
// not say so is only ever reached through the broker.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <thread>

#include "platform/session/queue.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/wire.h"
#include "platform/session/wire_version.h"

namespace tqv::session::testing {
namespace {

namespace wire = tqv::session::wire;

// A client of the broker written frame by frame: it makes one window and
// answers sends to it with wParam * 3, wherever they come from.
class RawClient {
 public:
  explicit RawClient(bool takesLinks) {
    fd_ = ConnectRawToBroker();
    if (fd_ < 0) return;
    frames_ = std::make_unique<wire::FrameReader>(fd_, true);
    wire::Writer hello(wire::kHello, 1);
    wire::PutHello(hello, static_cast<std::uint32_t>(::getpid()), takesLinks ? wire::kTakesLinks : 0);
    wire::Writer create(wire::kCreateWindow, 2);
    create.U32(1).Str("RawClass").Str("Raw").U32(0).U64(0).U64(0).U8(0).U8(0);
    if (!wire::WriteAll(fd_, hello.Frame()) || !frames_->Next() || !wire::WriteAll(fd_, create.Frame())) return;
    auto reply = frames_->Next();
    if (!reply) return;
    wire::Reader r(*reply);
    if (r.U32() == wire::kOk) hwnd = HwndFromNumber(r.U64());
  }
  ~RawClient() {
    if (fd_ >= 0) ::close(fd_);
    if (link_ >= 0) ::close(link_);
  }

  // Answers `count` sends, on the broker's socket or on the link.
  void Serve(int count) {
    while (count > 0) {
      pollfd p[2] = {{fd_, POLLIN, 0}, {link_, POLLIN, 0}};
      if (::poll(p, link_ >= 0 ? 2 : 1, 5000) <= 0) return;
      for (int i = 0; i < 2; ++i) {
        if (p[i].revents == 0 || (i == 1 && link_ < 0)) continue;
        wire::FrameReader& frames = i == 0 ? *frames_ : *linkFrames_;
        if (frames.Fill() == wire::FrameReader::Filled::kEnd) return;
        while (auto body = frames.Take()) count -= Handle(*body, i == 1);
      }
    }
  }

  HWND hwnd = nullptr;
  int links = 0;          // link frames that came with a descriptor
  int sendsOnLink = 0;
  int sendsByBroker = 0;
  bool linkBeforeSend = false;

 private:
  int Handle(const std::string& body, bool onLink) {
    wire::Reader r(body);
    if (r.type() == wire::kPeerLink && !onLink) {
      r.U32();
      r.U64();
      const int fd = frames_->TakeDescriptor();
      if (fd < 0) return 0;
      ++links;
      linkBeforeSend = sendsByBroker == 0;
      link_ = fd;
      linkFrames_ = std::make_unique<wire::FrameReader>(link_);
      return 0;
    }
    if (r.type() != wire::kDeliverSend) return 0;
    r.U64();
    r.U32();
    const std::uint64_t wParam = r.U64();
    ++(onLink ? sendsOnLink : sendsByBroker);
    wire::Writer answer(onLink ? wire::kSendReply : wire::kSendResult, r.id());
    answer.U32(wire::kOk).U64(wParam * 3).Str("");
    wire::WriteAll(onLink ? link_ : fd_, answer.Frame());
    return 1;
  }

  int fd_ = -1;
  int link_ = -1;
  std::unique_ptr<wire::FrameReader> frames_;
  std::unique_ptr<wire::FrameReader> linkFrames_;
};

class LinkTest : public SessionTest {};

TEST_F(LinkTest, OnlyClientsThatTakeLinksGetOne) {
  ASSERT_TRUE(Connect());
  for (bool takes : {false, true}) {
    SCOPED_TRACE(takes ? "takes links" : "takes none");
    RawClient raw(takes);
    ASSERT_NE(raw.hwnd, nullptr);
    std::thread serve([&] { raw.Serve(3); });
    const auto before = DirectSendCount();
    for (WPARAM n = 1; n <= 3; ++n) EXPECT_EQ(SendMessageA(raw.hwnd, WM_USER + 1, n, 0), LRESULT(3 * n));
    serve.join();
    EXPECT_EQ(raw.links, takes ? 1 : 0);
    EXPECT_EQ(raw.linkBeforeSend, takes);
    EXPECT_EQ(raw.sendsByBroker, takes ? 1 : 3);
    EXPECT_EQ(raw.sendsOnLink, takes ? 2 : 0);
    EXPECT_EQ(DirectSendCount() - before, takes ? 2u : 0u);
  }
}

}  // namespace
}  // namespace tqv::session::testing
