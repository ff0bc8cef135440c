#include "platform/fs/read_only_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/win_errors.h"
#include "platform/fs/background_close.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/open_for_reading.h"

namespace tqv::fs {

ReadOnlyFile::~ReadOnlyFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool ReadOnlyFile::Open(std::string_view path, ReadRefusal* why) {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  size_ = 0;
  size_t size = 0;
  const int fd = OpenForReading(path, &size, {}, why);
  if (fd < 0) return false;
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  fd_ = fd;
  size_ = size;
  return true;
}

void ReadOnlyFile::CloseInBackground(std::uint64_t from) {
  if (fd_ >= 0) tqv::fs::CloseInBackground(fd_, from);
  fd_ = -1;
  size_ = 0;
}

long long ReadOnlyFile::ReadAt(size_t offset, char* into, size_t n) const {
  size_t done = 0;
  while (done < n) {
    const ssize_t got = ::pread(fd_, into + done, n - done, static_cast<off_t>(offset + done));
    if (got < 0) {
      if (errno == EINTR) continue;
      SetLastError(Win32FromErrno(errno));
      return -1;
    }
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long long>(done);
}

}  // namespace tqv::fs
