// Programs and brokers of other builds: the broker tells a program of
// another wire (or of the earlier wire, without a version) its own build and
// lets it go, and a program refuses a broker of another wire, saying so
// with both builds on stderr.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>
#include <thread>

#include "platform/session/tests/raw_connection.h"
#include "platform/session/tests/session_fixture.h"
#include "platform/session/wire.h"
#include "platform/session/wire_version.h"

namespace tqv::session::testing {
namespace {

using namespace tqv::session::wire;

// One frame exchanged on a fresh socket to the broker: the answer's body.
std::optional<std::string> AskOnce(Writer& hello, int* fd) {
  *fd = ConnectRawToBroker();
  if (*fd < 0 || !WriteAll(*fd, hello.Frame())) return std::nullopt;
  FrameReader frames(*fd);
  return frames.Next();
}

class WireVersionTest : public SessionTest {};

TEST_F(WireVersionTest, ABrokerTellsAProgramOfAnotherWireItsBuildAndLetsItGo) {
  ASSERT_TRUE(Connect());
  Writer earlier(kHello, 1);
  earlier.U32(42).U32(kTakesLinks);  // the earlier wire's hello
  Writer later(kHello, 1);
  later.U32(42).U32(0).U32(kWireVersion + 1).Str("later");
  for (Writer* hello : {&earlier, &later}) {
    int fd = -1;
    auto body = AskOnce(*hello, &fd);
    ASSERT_TRUE(body);
    Reader r(*body);
    auto answer = ReadHelloAnswer(r);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->status, kOtherBuild);
    EXPECT_EQ(answer->broker.wire, kWireVersion);
    EXPECT_EQ(answer->broker.id, ThisBuild().id);
    EXPECT_EQ(answer->brokerPid, static_cast<std::uint32_t>(::getpid()));
    char c;
    EXPECT_EQ(::recv(fd, &c, 1, 0), 0) << "the connection is closed";
    ::close(fd);
  }
  // This program's own connection goes on.
  RawConnection same;
  EXPECT_TRUE(same.ok());
}

// A stand-in broker on the session's socket that answers every hello with
// `answer` (after the reply's header).
class StandInBroker {
 public:
  explicit StandInBroker(std::function<void(Writer&)> answer) : answer_(std::move(answer)) {
    const std::string path = BrokerSocketPath();
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ::unlink(path.c_str());
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && ::listen(fd_, 4) == 0;
    if (ok_) thread_ = std::thread([this] { Serve(); });
  }
  ~StandInBroker() {
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    if (thread_.joinable()) thread_.join();
  }
  bool ok() const { return ok_; }

 private:
  void Serve() {
    const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0) return;
    FrameReader frames(c);
    if (auto hello = frames.Next()) {
      Writer w(kReply, Reader(*hello).id());
      answer_(w);
      WriteAll(c, w.Frame());
    }
    ::shutdown(c, SHUT_RDWR);
    ::close(c);
  }
  std::function<void(Writer&)> answer_;
  int fd_ = -1;
  bool ok_ = false;
  std::thread thread_;
};

TEST_F(WireVersionTest, AProgramRefusesABrokerOfAnotherWireSayingWhichBuildsTheyAre) {
  UseInProcessBroker(false);
  setenv("TQV_SESSIOND", "/nonexistent/tqv-sessiond", 1);
  const struct {
    const char* name;
    std::function<void(Writer&)> answer;
    std::string broker;
  } cases[] = {
      {"earlier wire", [](Writer& w) { w.U32(kOk).U32(7); }, "(wire 1 (no version))"},
      {"later wire", [](Writer& w) { w.U32(kOk).U32(7).U32(kWireVersion + 1).Str("f00d").U32(4321); },
       "(process 4321) is of another build (wire " + std::to_string(kWireVersion + 1) + ", build f00d)"},
      {"refused", [](Writer& w) { PutHelloAnswer(w.U32(kOtherBuild), 7, Build{kWireVersion + 1, "beef"}, 99); },
       "(process 99) is of another build (wire " + std::to_string(kWireVersion + 1) + ", build beef)"},
  };
  for (const auto& c : cases) {
    StandInBroker broker(c.answer);
    ASSERT_TRUE(broker.ok()) << c.name;
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(Connect()) << c.name;
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(c.broker), std::string::npos) << c.name << ": " << said;
    EXPECT_NE(said.find("than this program (" + Describe(ThisBuild()) + ")"), std::string::npos) << said;
  }
  unsetenv("TQV_SESSIOND");
}

}  // namespace
}  // namespace tqv::session::testing
