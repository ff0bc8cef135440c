// A digest of a file's bytes, to tell whether a file changed.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/native_files.h"
#include "platform/fs/open_for_reading.h"

namespace tqv::fs {
namespace {

constexpr std::uint64_t kPrime1 = 0x9E3779B185EBCA87ULL;
constexpr std::uint64_t kPrime2 = 0xC2B2AE3D27D4EB4FULL;
constexpr std::uint64_t kPrime3 = 0x165667B19E3779F9ULL;

std::uint64_t RotateLeft(std::uint64_t v, int bits) { return (v << bits) | (v >> (64 - bits)); }

// One word into the running value: multiplied so that every bit of the word
// reaches the high bits, rotated so that those come back to the low ones.
std::uint64_t Mix(std::uint64_t h, std::uint64_t word) { return RotateLeft(h ^ (word * kPrime2), 31) * kPrime1; }

}  // namespace

std::optional<std::uint64_t> ContentDigest(std::string_view nativePath) {
  const int fd = OpenRegularNative(std::string(nativePath), O_RDONLY);
  if (fd < 0) return std::nullopt;
  std::vector<unsigned char> buffer(std::size_t{1} << 20);
  std::uint64_t h = kPrime3, length = 0;
  std::size_t held = 0;  // bytes of a word not yet mixed, at the buffer's start
  for (;;) {
    const ssize_t n = ::read(fd, buffer.data() + held, buffer.size() - held);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      SetLastError(Win32FromErrno(errno));
      ::close(fd);
      return std::nullopt;
    }
    length += static_cast<std::uint64_t>(n);
    const std::size_t have = held + static_cast<std::size_t>(n);
    std::size_t at = 0;
    for (; at + 8 <= have; at += 8) {
      std::uint64_t word;
      std::memcpy(&word, buffer.data() + at, 8);
      h = Mix(h, word);
    }
    held = have - at;
    std::memmove(buffer.data(), buffer.data() + at, held);
    if (n == 0) break;
  }
  ::close(fd);
  std::uint64_t tail = 0;
  std::memcpy(&tail, buffer.data(), held);
  h = Mix(Mix(h, tail), length);
  // Every bit of the value to every bit of the result.
  h ^= h >> 33;
  h *= kPrime2;
  h ^= h >> 29;
  h *= kPrime3;
  h ^= h >> 32;
  return h;
}

}  // namespace tqv::fs
