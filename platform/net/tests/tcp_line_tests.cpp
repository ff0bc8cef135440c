// The TCP line exchange against a small server thread of the test: whole
// lines both ways, replies split over writes, silence and refusal as
// time-outs and failed connects.
#include "platform/net/tcp_line.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace {

using tqv::net::LineStatus;
using tqv::net::TcpLine;

// Accepts one connection and answers each request (up to CR) with the
// reply the function gives, part by part; an empty reply is silence. A part
// the connection no longer takes ends the answer (the reader has gone).
class LineServer {
 public:
  template <class F>
  explicit LineServer(F answer) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 1);
    socklen_t size = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &size);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, answer] {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) return;
      std::string pending;
      char buffer[256];
      ssize_t n;
      while ((n = ::recv(c, buffer, sizeof buffer, 0)) > 0) {
        pending.append(buffer, static_cast<size_t>(n));
        size_t cr;
        while ((cr = pending.find('\r')) != std::string::npos) {
          const std::string line = pending.substr(0, cr + 1);
          pending.erase(0, cr + 1);
          received_ += line;
          for (const std::string& part : answer(line)) {
            if (::send(c, part.data(), part.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(part.size())) {
              cutOff_ = true;
              break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
          }
        }
      }
      ::close(c);
    });
  }
  ~LineServer() { Stop(); }
  // Waits until the connection has ended (the reader closed it).
  void Stop() {
    if (!thread_.joinable()) return;
    ::shutdown(fd_, SHUT_RDWR);
    ::close(fd_);
    thread_.join();
  }
  int port() const { return port_; }
  std::string received() const { return received_; }
  // Whether the reader went away before an answer was all sent.
  bool cutOff() const { return cutOff_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::string received_;
  std::atomic<bool> cutOff_ = false;
};

TEST(TcpLine, ExchangesWholeLinesAndKeepsTheConnection) {
  LineServer server([](const std::string& line) -> std::vector<std::string> {
    if (line == ">1R0F:XX\r") return {"<1D:", "5:", "7C\r\n"};  // one reply in three writes
    if (line == "quiet\r") return {};
    return {"<1A:" + std::to_string(line.size()) + "\r\n"};
  });
  TcpLine line;
  ASSERT_TRUE(line.Connect("127.0.0.1", server.port(), 5000));
  std::string reply;
  EXPECT_EQ(line.Exchange(">1R0F:XX\r", reply, 5000), LineStatus::kOk);
  EXPECT_EQ(reply, "<1D:5:7C\r\n");
  EXPECT_EQ(line.Exchange("abc\r", reply, 5000), LineStatus::kOk);
  EXPECT_EQ(reply, "<1A:4\r\n");
  // Silence is a time-out and ends the connection.
  EXPECT_EQ(line.Exchange("quiet\r", reply, 300), LineStatus::kTimeout);
  EXPECT_TRUE(reply.empty());
  EXPECT_FALSE(line.connected());
  EXPECT_EQ(line.Exchange("abc\r", reply, 300), LineStatus::kNoConnection);
}

// A device that never ends its reply line - bytes without a line feed, as
// fast as the line takes them or one at a time - holds neither the reader's
// memory nor its caller: the exchange fails and leaves the device talking
// to a closed connection.
TEST(TcpLine, AReplyThatNeverEndsFails) {
  struct Case {
    const char* what;
    std::vector<std::string> parts;
    int timeoutMs;  // the device's time-out: the flood's bound must come first, however busy the machine
    LineStatus expected;
  };
  const std::vector<Case> cases = {
      {"64 MiB without a line feed", std::vector<std::string>(16, std::string(4 << 20, 'x')), 5000,
       LineStatus::kTooLong},
      {"a byte at a time for 8 s", std::vector<std::string>(400, std::string("x")), 300, LineStatus::kTimeout},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineServer server([&](const std::string&) { return c.parts; });
    TcpLine line;
    ASSERT_TRUE(line.Connect("127.0.0.1", server.port(), 5000));
    std::string reply;
    EXPECT_EQ(line.Exchange(">1R0F:XX\r", reply, c.timeoutMs), c.expected);
    EXPECT_TRUE(reply.empty());
    EXPECT_FALSE(line.connected());
    // The reader gave up while the device still had most of its bytes to
    // send: it neither took them all in nor waited for their end.
    server.Stop();
    EXPECT_TRUE(server.cutOff());
  }
}

TEST(TcpLine, ConnectFailsForNoListenerAndBadPorts) {
  int port = 0;
  {
    LineServer gone([](const std::string&) { return std::vector<std::string>{}; });
    port = gone.port();
  }
  TcpLine line;
  for (int p : {port, 0, 70000}) EXPECT_FALSE(line.Connect("127.0.0.1", p, 2000)) << p;
  EXPECT_FALSE(line.Connect("no-such-host.invalid", 21, 2000));
}

}  // namespace
