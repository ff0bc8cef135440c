/*
 * Non-blocking reads and writes map each call's result onto the moved/0/-1 convention through
 * Moved; the waiting helpers loop over them, polling in slices of at most 20 ms against a
 * steady-clock deadline. Poll translates PollEvent masks to poll events and back.
 */
#include "platform/testing/line_io.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <vector>

namespace tqv::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Milliseconds until end, never below 0; -1 for no end.
int MsLeft(const Clock::time_point* end) {
  // A null end means no limit; a passed end gives 0, which callers read as time up.
  if (!end) return -1;
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(*end - Clock::now()).count();
  return ms > 0 ? static_cast<int>(ms) : 0;
}

long Moved(ssize_t n) {
  if (n > 0) return static_cast<long>(n);
  // A zero from read or write falls through to -1.
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
  return -1;  // end of file, or a failure (a terminal whose other side is gone: EIO)
}

unsigned FromRevents(short revents) {
  unsigned got = 0;
  if (revents & POLLIN) got |= kReadable;
  if (revents & POLLOUT) got |= kWritable;
  if (revents & POLLHUP) got |= kHungUp;
  if (revents & (POLLERR | POLLNVAL)) got |= kFailed;
  return got;
}

bool WaitFor(int fd, short events, int timeoutMs) {
  struct pollfd p{fd, events, 0};
  return ::poll(&p, 1, timeoutMs) > 0;
}

}  // namespace

Descriptor& Descriptor::operator=(Descriptor&& other) noexcept {
  // The check keeps a self-move from closing its own descriptor.
  if (this != &other) Reset(other.Release());
  return *this;
}

void Descriptor::Reset(int fd) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

int Descriptor::Release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

long ReadSome(int fd, char* buffer, size_t size) {
  ssize_t n = ::read(fd, buffer, size);
  if (n == 0 && size > 0) return -1;
  return Moved(n);
}

long WriteSome(int fd, std::string_view bytes) {
  // A write of nothing returns 0, which Moved would take as closed.
  if (bytes.empty()) return 0;
  return Moved(::write(fd, bytes.data(), bytes.size()));
}

void WritePending(int fd, std::string& pending) {
  while (!pending.empty()) {
    long n = WriteSome(fd, pending);
    // Stops on would-block and on failure alike; the rest stays in pending.
    if (n <= 0) return;
    pending.erase(0, static_cast<size_t>(n));
  }
}

bool WriteAll(int fd, std::string_view bytes, int timeoutMs) {
  Clock::time_point end = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
  // A negative timeoutMs gives a null limit, so MsLeft never returns 0.
  const Clock::time_point* limit = timeoutMs >= 0 ? &end : nullptr;
  while (!bytes.empty()) {
    long n = WriteSome(fd, bytes);
    if (n > 0) {
      bytes.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (n < 0) return false;
    if (MsLeft(limit) == 0) return false;
    // With timeoutMs 100 it retries after each wait of up to 20 ms and gives up once 100 ms pass
    // with bytes left.
    WaitFor(fd, POLLOUT, 20);
  }
  return true;
}

bool ReadUntil(int fd, std::string* got, int timeoutMs, const std::function<bool(const std::string&)>& done) {
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!done(*got)) {
    int left = MsLeft(&end);
    // At the deadline left is 0, so this last poll does not wait.
    if (!WaitFor(fd, POLLIN, std::min(left, 20))) {
      if (left == 0) return false;
      continue;
    }
    char buffer[4096];
    long n = ReadSome(fd, buffer, sizeof buffer);
    // A closed device ends with one last check of what arrived.
    if (n > 0) got->append(buffer, static_cast<size_t>(n));
    else if (n < 0) return done(*got);
    else if (left == 0) return false;
  }
  return true;
}

std::string ReadUntilQuiet(int fd, int quietMs, int timeoutMs) {
  std::string got;
  auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
  auto quietEnd = Clock::now() + std::chrono::milliseconds(quietMs);
  while (Clock::now() < end && Clock::now() < quietEnd) {
    char buffer[4096];
    long n = ReadSome(fd, buffer, sizeof buffer);
    if (n > 0) {
      got.append(buffer, static_cast<size_t>(n));
      // Each arrival restarts the quiet period: with quietMs 50, bytes every 30 ms keep it reading
      // until timeoutMs.
      quietEnd = Clock::now() + std::chrono::milliseconds(quietMs);
      continue;
    }
    WaitFor(fd, POLLIN, 5);
  }
  return got;
}

int Poll(std::span<Watch> watches, int timeoutMs) {
  std::vector<struct pollfd> fds(watches.size());
  for (size_t i = 0; i < watches.size(); ++i) {
    short events = 0;
    if (watches[i].want & kReadable) events |= POLLIN;
    if (watches[i].want & kWritable) events |= POLLOUT;
    fds[i] = {watches[i].fd, events, 0};
  }
  int n = ::poll(fds.data(), fds.size(), timeoutMs);
  // A time-out or failure clears every got.
  for (size_t i = 0; i < watches.size(); ++i) watches[i].got = n > 0 ? FromRevents(fds[i].revents) : 0;
  return n;
}

WakePipe::WakePipe() {
  int ends[2];
  // On failure both ends stay empty, so ok() is false.
  if (::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
  read_.Reset(ends[0]);
  write_.Reset(ends[1]);
}

void WakePipe::Wake() {
  char c = 0;
  // A full pipe wakes the poll as well; the waiting thread also wakes on
  // its own time-out.
  if (write_.ok() && ::write(write_.get(), &c, 1) < 0) return;
}

void WakePipe::Clear() {
  char buffer[64];
  // Drains until the non-blocking read finds the pipe empty.
  while (read_.ok() && ::read(read_.get(), buffer, sizeof buffer) > 0) {
  }
}

}  // namespace tqv::testing
