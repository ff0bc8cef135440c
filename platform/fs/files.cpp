#include "platform/fs/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {

bool ReadFileBytes(std::string_view path, std::string& out) {
  auto native = ToNative(path);
  if (!native) return false;
  int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErrnoError(errno, *native);
    return false;
  }
  std::string data;
  char buf[65536];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(Win32FromErrno(errno));
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    data.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  out.swap(data);
  return true;
}

bool WriteFileAtomic(std::string_view path, std::string_view data) {
  auto native = ToNative(path);
  if (!native) return false;
  std::string tmpl = native->string() + ".tmpXXXXXX";
  int fd = ::mkstemp(tmpl.data());
  if (fd < 0) {
    SetErrnoError(errno, *native);
    return false;
  }
  mode_t mode = 0644;
  struct stat st;
  if (::stat(native->c_str(), &st) == 0) mode = st.st_mode & 0775;
  ::fchmod(fd, mode);
  const char* p = data.data();
  size_t left = data.size();
  bool ok = true;
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      ok = false;
      break;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  if (ok && ::fsync(fd) != 0) ok = false;
  int err = errno;
  if (::close(fd) != 0 && ok) {
    ok = false;
    err = errno;
  }
  if (ok && ::rename(tmpl.c_str(), native->c_str()) != 0) {
    ok = false;
    err = errno;
  }
  if (!ok) {
    ::unlink(tmpl.c_str());
    SetLastError(Win32FromErrno(err));
    return false;
  }
  return true;
}

}  // namespace tqv::fs
