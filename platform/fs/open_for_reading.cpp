#include "platform/fs/open_for_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/win_errors.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {

int OpenForReading(std::string_view path, size_t* size) {
  auto native = ToNative(path);
  if (!native) return -1;
  const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    SetErrnoError(errno, *native);
    return -1;
  }
  struct stat st;
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  *size = static_cast<size_t>(st.st_size);
  return fd;
}

}  // namespace tqv::fs
