/*
 * TCP client for one text line per request: Connect resolves the host and tries each address, Send
 * writes a buffer whole, ReadLine hands back bytes up to a line feed, and Exchange clears unread
 * bytes, sends, then reads. The socket descriptor and the bytes read past the last line are the
 * state shared by these calls, and Close resets both. Each call fixes one deadline from its
 * timeoutMs at the start, and every wait draws only on what is left of it, so retries and partial
 * reads do not lengthen the call.
 */
#include "platform/net/tcp_line.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

namespace tqv::net {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped to 0 because poll treats a negative time-out as waiting without end; past the deadline a
// wait only looks and returns.
int Remaining(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

bool WaitFor(int fd, short events, int timeoutMs) {
  struct pollfd p = {fd, events, 0};
  for (;;) {
    const int n = ::poll(&p, 1, timeoutMs);
    // Any reported event counts as ready, error or hang-up included; the caller's next socket call
    // reports those.
    if (n > 0) return true;
    if (n == 0) return false;
    if (errno != EINTR) return false;
  }
}

// One non-blocking connect to an address, finished within the time.
int ConnectOne(const struct addrinfo* a, int timeoutMs) {
  // Non-blocking, so connect returns EINPROGRESS and its wait can be bounded by the time-out.
  const int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
  if (fd < 0) return -1;
  if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
    if (errno != EINPROGRESS || !WaitFor(fd, POLLOUT, timeoutMs)) {
      ::close(fd);
      return -1;
    }
    // Once writable, SO_ERROR holds the outcome of the pending connect; non-zero means it failed.
    int error = 0;
    socklen_t size = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0 || error != 0) {
      ::close(fd);
      return -1;
    }
  }
  const int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

}  // namespace

TcpLine::~TcpLine() { Close(); }

void TcpLine::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  pending_.clear();
}

bool TcpLine::Connect(const std::string& host, int port, int timeoutMs) {
  // Drops any earlier connection and its unread bytes first.
  Close();
  if (port <= 0 || port > 65535) return false;
  struct addrinfo hints = {};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  struct addrinfo* found = nullptr;
  if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0) return false;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // Addresses share one deadline: with 1000 ms, a first address that fails after 700 ms leaves 300
  // ms for the next, and later ones get 0.
  for (const struct addrinfo* a = found; a && fd_ < 0; a = a->ai_next) fd_ = ConnectOne(a, Remaining(deadline));
  ::freeaddrinfo(found);
  return fd_ >= 0;
}

LineStatus TcpLine::Send(const std::string& bytes, int timeoutMs) {
  if (fd_ < 0) return LineStatus::kNoConnection;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL makes a closed peer an error return here instead of a SIGPIPE to the process.
    const ssize_t n = ::send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!WaitFor(fd_, POLLOUT, Remaining(deadline))) return LineStatus::kTimeout;
      continue;
    }
    return LineStatus::kClosed;
  }
  return LineStatus::kOk;
}

LineStatus TcpLine::ReadLine(std::string& line, int timeoutMs) {
  line.clear();
  if (fd_ < 0) return LineStatus::kNoConnection;
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  // The search resumes where the last one stopped, so each byte is scanned for a line feed once.
  size_t looked = 0;  // pending_ before this holds no line feed
  for (;;) {
    const size_t lf = pending_.find('\n', looked);
    if (lf != std::string::npos) {
      // A line feed at index 65536 makes a 65537-byte line, too long; one at 65535 gives exactly
      // kLongestLine bytes, accepted.
      if (lf >= kLongestLine) return LineStatus::kTooLong;
      line = pending_.substr(0, lf + 1);
      pending_.erase(0, lf + 1);
      return LineStatus::kOk;
    }
    // With no line feed among kLongestLine bytes, any line to come would pass the bound; pending_
    // can overshoot by one read of up to 4095 bytes.
    if (pending_.size() >= kLongestLine) return LineStatus::kTooLong;
    looked = pending_.size();
    if (!WaitFor(fd_, POLLIN, Remaining(deadline))) return LineStatus::kTimeout;
    char buffer[4096];
    const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
    if (n > 0) {
      pending_.append(buffer, static_cast<size_t>(n));
    } else if (n == 0 || (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK)) {
      return LineStatus::kClosed;
    }
  }
}

LineStatus TcpLine::Exchange(const std::string& request, std::string& reply, int timeoutMs) {
  reply.clear();
  pending_.clear();  // a late answer to an earlier request is no reply to this one
  // What waits is read away up to a line's bound: a device that keeps
  // sending unasked does not hold the exchange here (the rest meets the
  // line's bound below).
  char stale[4096];
  for (size_t drained = 0; fd_ >= 0 && drained < kLongestLine;) {
    const ssize_t n = ::recv(fd_, stale, sizeof stale, MSG_DONTWAIT);
    // Stops when nothing is waiting (MSG_DONTWAIT gives an error) or the peer has closed.
    if (n <= 0) break;
    drained += static_cast<size_t>(n);
  }
  // Send and ReadLine each get the full timeoutMs, so with 1000 ms an exchange can last up to
  // about 2000 ms.
  LineStatus status = Send(request, timeoutMs);
  if (status == LineStatus::kOk) status = ReadLine(reply, timeoutMs);
  // Any failure closes, so later calls return kNoConnection until Connect is called again.
  if (status != LineStatus::kOk) Close();
  return status;
}

}  // namespace tqv::net
