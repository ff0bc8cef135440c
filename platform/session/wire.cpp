#include "platform/session/wire.h"

#include <sys/socket.h>
#include <unistd.h>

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

namespace {
bool ReadExact(int fd, char* p, std::size_t n) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = ::recv(fd, p + done, n - done, 0);
    if (r < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if (r == 0) return false;
    done += static_cast<std::size_t>(r);
  }
  return true;
}
}  // namespace

std::optional<std::string> ReadFrame(int fd) {
  unsigned char len[4];
  if (!ReadExact(fd, reinterpret_cast<char*>(len), 4)) return std::nullopt;
  std::uint32_t n = std::uint32_t(len[0]) | (std::uint32_t(len[1]) << 8) | (std::uint32_t(len[2]) << 16) |
                    (std::uint32_t(len[3]) << 24);
  if (n > kMaxFrame || n < 9) return std::nullopt;
  std::string body(n, '\0');
  if (!ReadExact(fd, body.data(), n)) return std::nullopt;
  return body;
}

}  // namespace tqv::session::wire
