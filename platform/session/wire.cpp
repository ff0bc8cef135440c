#include "platform/session/wire.h"

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

namespace tqv::session::wire {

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

std::optional<std::string> FrameReader::Next() {
  for (;;) {
    const std::size_t have = end_ - at_;
    std::size_t need = 4;
    if (have >= 4) {
      const unsigned char* h = reinterpret_cast<const unsigned char*>(buf_.data() + at_);
      const std::uint32_t n =
          std::uint32_t(h[0]) | (std::uint32_t(h[1]) << 8) | (std::uint32_t(h[2]) << 16) | (std::uint32_t(h[3]) << 24);
      if (n > kMaxFrame || n < 9) return std::nullopt;
      need = 4 + std::size_t(n);
      if (have >= need) {
        std::string body = buf_.substr(at_ + 4, n);
        at_ += need;
        if (at_ == end_) {
          at_ = end_ = 0;
          // Room a large frame needed is not kept.
          if (buf_.size() > (std::size_t{1} << 20)) std::string(65536, '\0').swap(buf_);
        }
        return body;
      }
    }
    // What is left moves to the front, and the buffer grows to hold the
    // whole frame; then as much as the socket holds is read at once.
    if (at_ > 0) {
      std::copy(buf_.begin() + static_cast<std::ptrdiff_t>(at_), buf_.begin() + static_cast<std::ptrdiff_t>(end_),
                buf_.begin());
      end_ -= at_;
      at_ = 0;
    }
    if (buf_.size() < std::max<std::size_t>(need, 65536)) buf_.resize(std::max<std::size_t>(need, 65536));
    ssize_t r;
    do {
      r = ::recv(fd_, buf_.data() + end_, buf_.size() - end_, 0);
    } while (r < 0 && errno == EINTR);
    if (r <= 0) return std::nullopt;
    end_ += static_cast<std::size_t>(r);
  }
}

}  // namespace tqv::session::wire
