#include "platform/fs/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

// Opens what native names without following a link in its place, without
// waiting on a pipe and without taking a terminal; the descriptor only when
// it is a regular file (-1 with the last error set otherwise).
int OpenRegular(const std::string& native, int flags) {
  const int fd = ::open(native.c_str(), flags | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    // ELOOP: a link in its place; EISDIR: a folder; ENXIO: a pipe or device
    // without its other end.
    if (err == ELOOP || err == EISDIR || err == ENXIO || err == ENODEV) SetLastError(ERROR_ACCESS_DENIED);
    else SetErrnoError(err, native);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  // A regular file: reads and writes wait as they always do.
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  return fd;
}

const char* KindText(mode_t mode) {
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

}  // namespace

std::FILE* OpenRegularFile(std::string_view path, RegularOpen how) {
  auto native = ToNative(path);
  if (!native) return nullptr;
  const int fd = OpenRegular(*native, O_RDWR | O_CREAT);
  if (fd < 0) return nullptr;
  if (how == RegularOpen::kNew && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    SetLastError(Win32FromErrno(err));
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "r+b");
  if (!file) {
    const int err = errno;
    ::close(fd);
    SetLastError(Win32FromErrno(err));
  }
  return file;
}

bool ReadRegularFile(std::string_view path, std::string& out) {
  auto native = ToNative(path);
  if (!native) return false;
  const int fd = OpenRegular(*native, O_RDONLY);
  if (fd < 0) return false;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int err = errno;
      ::close(fd);
      SetLastError(Win32FromErrno(err));
      return false;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  out = std::move(bytes);
  return true;
}

std::string SetAsideUnlessRegularFile(std::string_view path) {
  auto native = ToNative(path);
  if (!native) return {};
  struct stat st;
  if (::lstat(native->c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const std::string what = std::string(path) + " is " + KindText(st.st_mode);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(native->c_str()) == 0) return what + ": removed";
    const int err = errno;
    return what + ": cannot be removed (" + std::to_string(Win32FromErrno(err)) + ")";
  }
  // A folder may hold what somebody wants: it is kept under a new name.
  const std::string suffix = ".aside-" + std::to_string(::getpid()) + "-";
  int err = EEXIST;
  for (int n = 0; n < 100 && err == EEXIST; ++n) {
    const std::string aside = *native + suffix + std::to_string(n);
    if (::renameat2(AT_FDCWD, native->c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return what + ": renamed to " + std::string(path) + suffix + std::to_string(n);
    err = errno;
  }
  return what + ": cannot be renamed (" + std::to_string(Win32FromErrno(err)) + ")";
}

}  // namespace tqv::fs
