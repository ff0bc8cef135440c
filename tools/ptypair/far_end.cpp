#include "tools/ptypair/far_end.h"

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace ptypair {
namespace {

using Clock = std::chrono::steady_clock;

int MsLeft(Clock::time_point end) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

}  // namespace

FarEnd::FarEnd(const std::string& device) {
  fd_ = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0) return;
  struct termios t;
  if (::tcgetattr(fd_, &t) == 0) {
    ::cfmakeraw(&t);
    ::tcsetattr(fd_, TCSANOW, &t);
  }
}

FarEnd::~FarEnd() {
  if (fd_ >= 0) ::close(fd_);
}

bool FarEnd::Send(std::string_view bytes) {
  auto end = Clock::now() + std::chrono::seconds(10);
  while (!bytes.empty()) {
    ssize_t n = ::write(fd_, bytes.data(), bytes.size());
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0 && errno != EAGAIN && errno != EINTR) return false;
    if (MsLeft(end) == 0) return false;
    struct pollfd p{fd_, POLLOUT, 0};
    ::poll(&p, 1, 20);
  }
  return true;
}

std::string FarEnd::Receive(size_t n, int timeoutMs) {
  std::string got;
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (got.size() < n) {
    char buf[4096];
    ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r > 0) {
      got.append(buf, static_cast<size_t>(r));
      continue;
    }
    int left = MsLeft(end);
    if (left == 0) break;
    struct pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, left < 20 ? left : 20);
  }
  return got;
}

std::string FarEnd::ReceiveUntilQuiet(int quietMs, int timeoutMs) {
  std::string got;
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto quietEnd = Clock::now() + std::chrono::milliseconds(quietMs);
  while (Clock::now() < end && Clock::now() < quietEnd) {
    char buf[4096];
    ssize_t r = ::read(fd_, buf, sizeof buf);
    if (r > 0) {
      got.append(buf, static_cast<size_t>(r));
      quietEnd = Clock::now() + std::chrono::milliseconds(quietMs);
      continue;
    }
    struct pollfd p{fd_, POLLIN, 0};
    ::poll(&p, 1, 5);
  }
  return got;
}

void FarEnd::Drain() { ReceiveUntilQuiet(20, 1000); }

}  // namespace ptypair
