// The pseudo-terminal pair carries bytes both ways, no faster than its bit
// rate, and keeps a side's line up while nobody has it open.
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "tools/ptypair/pty_pair.h"

namespace ptypair {
namespace {

int OpenRaw(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
  struct termios t;
  ::tcgetattr(fd, &t);
  ::cfmakeraw(&t);
  ::tcsetattr(fd, TCSANOW, &t);
  return fd;
}

std::string Receive(int fd, size_t n, int timeoutMs = 5000) {
  std::string got;
  auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < n && std::chrono::steady_clock::now() < end) {
    struct pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 20) > 0) {
      char buf[512];
      ssize_t r = ::read(fd, buf, sizeof buf);
      if (r > 0) got.append(buf, r);
    }
  }
  return got;
}

class Running {
 public:
  explicit Running(PtyPair& pair) : thread_([&] { pair.Run(stop_); }) {}
  ~Running() {
    stop_ = true;
    thread_.join();
  }

 private:
  volatile bool stop_ = false;
  std::thread thread_;
};

// A flipping filter: what a later script does to bytes on the way.
class Upper : public ByteFilter {
 public:
  void Apply(std::string& bytes) override {
    for (char& c : bytes) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
};

TEST(PtyPair, CarriesBytesBothWaysThroughItsFilters) {
  PtyPair pair;
  ASSERT_TRUE(pair.ok());
  pair.SetFilter(false, std::make_unique<Upper>());
  Running run(pair);
  int a = OpenRaw(pair.a());
  int b = OpenRaw(pair.b());
  ASSERT_EQ(::write(a, ">5RF:25\r", 8), 8);
  EXPECT_EQ(Receive(b, 8), ">5RF:25\r");
  ASSERT_EQ(::write(b, "<5a:72\r\n", 8), 8);
  EXPECT_EQ(Receive(a, 8), "<5A:72\r\n");
  // A side nobody has open keeps what arrives for its next user.
  ::close(a);
  ASSERT_EQ(::write(b, "later", 5), 5);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  a = OpenRaw(pair.a());
  EXPECT_EQ(Receive(a, 5), "LATER");
  ::close(a);
  ::close(b);
}

TEST(PtyPair, ThrottlesToItsBitRate) {
  PtyPair pair;
  pair.SetBitRate(2400);  // 240 bytes a second
  Running run(pair);
  int a = OpenRaw(pair.a());
  int b = OpenRaw(pair.b());
  std::string block(60, 'x');
  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(::write(a, block.data(), block.size()), ssize_t(block.size()));
  EXPECT_EQ(Receive(b, block.size()), block);
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_GE(ms, 230.0);  // 60 bytes take 250 ms
  ::close(a);
  ::close(b);
}

}  // namespace
}  // namespace ptypair
