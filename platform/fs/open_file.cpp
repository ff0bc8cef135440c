// stdio on paths of either form.
#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/file_api.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"

namespace tqv::fs {

FILE* OpenFile(std::string_view path, const char* mode, ReadRefusal* why) {
  if (!mode || !*mode) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  auto native = ToNative(path);
  if (!native) return nullptr;
  bool plus = std::strchr(mode, '+') != nullptr;
  bool exclusive = std::strchr(mode, 'x') != nullptr;
  int flags = O_CLOEXEC;
  switch (mode[0]) {
    case 'r': flags |= plus ? O_RDWR : O_RDONLY; break;
    case 'w': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_TRUNC; break;
    case 'a': flags |= (plus ? O_RDWR : O_WRONLY) | O_CREAT | O_APPEND; break;
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
  if (exclusive && mode[0] == 'w') flags |= O_EXCL;
  // A file opened to be read is a named file's door: a regular file only,
  // never a pipe waited on or a device read (open_for_reading.h).
  int fd = mode[0] == 'r' ? OpenRegularNative(*native, flags, {}, why) : ::open(native->c_str(), flags, 0644);
  if (fd < 0 && mode[0] == 'r') return nullptr;
  if (fd < 0) {
    int err = errno;
    if (err == EEXIST) {
      SetLastError(ERROR_FILE_EXISTS);
    } else {
      SetErrnoError(err, *native);
    }
    return nullptr;
  }
  // fdopen does not know "x"; the rest of the mode means the same to it.
  char fmode[4] = {mode[0], 0, 0, 0};
  if (plus) fmode[1] = '+';
  FILE* f = ::fdopen(fd, fmode);
  if (!f) {
    int err = errno;
    ::close(fd);
    SetErrnoError(err, *native);
    RefuseReadError(err, why);
  }
  return f;
}

bool ReserveFileSpace(FILE* f, unsigned long long bytes) {
  if (!f || bytes == 0) return false;
  return ::fallocate(::fileno(f), FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(bytes)) == 0;
}

bool WriteFileAt(FILE* f, unsigned long long offset, const void* data, size_t n) {
  return WriteFileAt(f, offset, std::string_view(static_cast<const char*>(data), n), std::string_view());
}

bool WriteFileAt(FILE* f, unsigned long long offset, std::string_view first, std::string_view second) {
  if (!f) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const size_t n = first.size() + second.size();
  size_t put = 0;
  while (put < n) {
    iovec pieces[2];
    int count = 0;
    if (put < first.size()) {
      pieces[count++] = {const_cast<char*>(first.data() + put), first.size() - put};
      pieces[count++] = {const_cast<char*>(second.data()), second.size()};
    } else {
      pieces[count++] = {const_cast<char*>(second.data() + (put - first.size())), n - put};
    }
    const ssize_t wrote = ::pwritev(::fileno(f), pieces, count, static_cast<off_t>(offset + put));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) {
      SetLastError(wrote < 0 ? Win32FromErrno(errno) : ERROR_WRITE_FAULT);
      return false;
    }
    put += static_cast<size_t>(wrote);
  }
  return true;
}

bool EndFileHere(FILE* f) {
  if (!f || std::fflush(f) != 0) {
    SetLastError(ERROR_WRITE_FAULT);
    return false;
  }
  const off_t at = ::lseek(::fileno(f), 0, SEEK_CUR);
  if (at < 0 || ::ftruncate(::fileno(f), at) != 0) {
    SetLastError(Win32FromErrno(errno));
    return false;
  }
  return true;
}

}  // namespace tqv::fs
