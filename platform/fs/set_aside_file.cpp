#include "platform/fs/set_aside_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace tqv::fs {
namespace {

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

SetAsideFile::~SetAsideFile() {
  if (fd_ >= 0) ::close(fd_);
}

bool SetAsideFile::Add(std::string_view bytes) {
  if (failed_) return false;
  if (fd_ < 0) {
    // Unnamed: nothing is left behind whatever happens to the process.
    fd_ = ::open(folder_.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ < 0) {
      failed_ = true;
      return false;
    }
  }
  if (!WriteAll(fd_, bytes.data(), bytes.size())) {
    failed_ = true;
    // A part of these bytes may be in: cut them off again.
    if (::ftruncate(fd_, size_) != 0) broken_ = true;
    return false;
  }
  size_ += static_cast<long long>(bytes.size());
  return true;
}

bool SetAsideFile::MoveTo(std::FILE* stream) {
  if (broken_) return false;
  if (fd_ < 0 || size_ == 0) return true;
  // The stream's own bytes first; the copy then goes at the descriptor's
  // position, its end.
  if (!stream || std::fflush(stream) != 0) return false;
  const int out = ::fileno(stream);
  loff_t from = 0;
  // Copied inside the system where it can; read and written otherwise.
  while (from < size_) {
    const ssize_t n = ::copy_file_range(fd_, &from, out, nullptr, static_cast<size_t>(size_ - from), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
  }
  char buf[65536];
  while (from < size_) {
    const ssize_t n = ::pread(fd_, buf, sizeof buf, from);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || !WriteAll(out, buf, static_cast<size_t>(n))) return false;
    from += n;
  }
  ::close(fd_);
  fd_ = -1;
  size_ = 0;
  return std::fseek(stream, 0, SEEK_END) == 0;
}

}  // namespace tqv::fs
