#include "platform/session/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace tqv::session::wire {

std::uint64_t MonotonicMs() {
  // steady_clock is the machine's monotonic clock (CLOCK_MONOTONIC), the same
  // for every process.
  using namespace std::chrono;
  return static_cast<std::uint64_t>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

bool WriteAll(int fd, std::string_view bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(n);
  }
  return true;
}

long SendWithDescriptor(int socket, std::string_view bytes, int fd, int flags) {
  iovec io{const_cast<char*>(bytes.data()), bytes.size()};
  alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
  msghdr m{};
  m.msg_iov = &io;
  m.msg_iovlen = 1;
  m.msg_control = control;
  m.msg_controllen = sizeof control;
  cmsghdr* h = CMSG_FIRSTHDR(&m);
  h->cmsg_level = SOL_SOCKET;
  h->cmsg_type = SCM_RIGHTS;
  h->cmsg_len = CMSG_LEN(sizeof(int));
  std::memcpy(CMSG_DATA(h), &fd, sizeof fd);
  return ::sendmsg(socket, &m, flags | MSG_NOSIGNAL);
}

// Room a reader reads into; room kept for reading after a larger frame was
// read.
constexpr std::size_t kRoom = 65536;
constexpr std::size_t kKeptRoom = std::size_t{1} << 20;

// Bytes the next frame needs in all (4 while its length is not yet read);
// 0 when its length breaks the rules.
std::size_t FrameReader::Needed() {
  if (end_ - at_ < 4) return 4;
  const unsigned char* h = reinterpret_cast<const unsigned char*>(buf_.data() + at_);
  const std::uint32_t n =
      std::uint32_t(h[0]) | (std::uint32_t(h[1]) << 8) | (std::uint32_t(h[2]) << 16) | (std::uint32_t(h[3]) << 24);
  if (n > kMaxFrame || n < 9) return 0;
  return 4 + std::size_t(n);
}

std::optional<std::string> FrameReader::Take() {
  if (broken_) return std::nullopt;
  const std::size_t need = Needed();
  if (need == 0) {
    broken_ = true;
    return std::nullopt;
  }
  if (end_ - at_ < need) return std::nullopt;
  if (at_ == 0 && end_ == need && need > kRoom && buf_.size() <= 2 * need) {
    // A frame larger than the room that fills what was read (and most of
    // the room it took): the room becomes the body, the bytes are not
    // copied again, and reading goes on in a room of its own.
    std::string body = std::move(buf_);
    body.resize(need);
    body.erase(0, 4);
    std::string(kRoom, '\0').swap(buf_);
    at_ = end_ = 0;
    return body;
  }
  std::string body = buf_.substr(at_ + 4, need - 4);
  at_ += need;
  if (at_ == end_) {
    at_ = end_ = 0;
    // Room a large frame needed is not kept.
    if (buf_.size() > kKeptRoom) std::string(kRoom, '\0').swap(buf_);
  }
  return body;
}

FrameReader::~FrameReader() {
  for (int fd : descriptors_) ::close(fd);
}

int FrameReader::TakeDescriptor() {
  if (descriptors_.empty()) return -1;
  const int fd = descriptors_.front();
  descriptors_.pop_front();
  return fd;
}

FrameReader::Filled FrameReader::Read(int flags) {
  // What is left moves to the front, and the buffer grows to hold the
  // whole frame; then as much as the socket holds is read at once.
  const std::size_t need = std::max<std::size_t>(Needed(), 4);
  if (at_ > 0) {
    std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(at_), buf_.begin() + static_cast<std::ptrdiff_t>(end_),
              buf_.begin());
    end_ -= at_;
    at_ = 0;
  }
  if (buf_.size() < std::max(need, kRoom)) buf_.resize(std::max(need, kRoom));
  ssize_t r;
  alignas(cmsghdr) char control[CMSG_SPACE(4 * sizeof(int))];
  do {
    iovec io{buf_.data() + end_, buf_.size() - end_};
    msghdr m{};
    m.msg_iov = &io;
    m.msg_iovlen = 1;
    m.msg_control = control;
    m.msg_controllen = sizeof control;
    r = ::recvmsg(fd_, &m, flags | MSG_CMSG_CLOEXEC);
    if (r >= 0) Keep(m);
  } while (r < 0 && errno == EINTR);
  if (r < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return Filled::kNothing;
  if (r <= 0) return Filled::kEnd;
  end_ += static_cast<std::size_t>(r);
  return Filled::kRead;
}

void FrameReader::Keep(msghdr& m) {
  if (m.msg_controllen == 0) return;
  for (cmsghdr* c = CMSG_FIRSTHDR(&m); c != nullptr; c = CMSG_NXTHDR(&m, c)) {
    if (c->cmsg_level != SOL_SOCKET || c->cmsg_type != SCM_RIGHTS) continue;
    const std::size_t n = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
    for (std::size_t i = 0; i < n; ++i) {
      int fd;
      std::memcpy(&fd, CMSG_DATA(c) + i * sizeof(int), sizeof fd);
      if (takesDescriptors_) descriptors_.push_back(fd);
      else ::close(fd);
    }
  }
}

FrameReader::Filled FrameReader::Fill() { return Read(MSG_DONTWAIT); }

std::optional<std::string> FrameReader::Next() {
  for (;;) {
    if (auto body = Take()) return body;
    if (broken_ || Read(0) != Filled::kRead) return std::nullopt;
  }
}

}  // namespace tqv::session::wire
