/*
 * Maps a file read-only and lets a reader give its pages back to the system. Open drops any
 * earlier map first. Release moves the released_ mark forward over whole pages, while ReleaseRange
 * drops pages inside a span without moving that mark.
 */
#include "platform/fs/mapped_file.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

#include "platform/base/pages.h"
#include "platform/base/win_errors.h"
#include "platform/fs/open_for_reading.h"

namespace tqv::fs {

MappedFile::~MappedFile() { Close(); }

void MappedFile::Close() {
  // An empty file's data_ is a literal with size 0 that was never mapped, so it is not unmapped.
  if (data_ != nullptr && size_ > 0) ::munmap(const_cast<char*>(data_), size_);
  data_ = nullptr;
  size_ = 0;
  released_ = 0;
}

bool MappedFile::Open(std::string_view path, ReadRefusal* why) {
  Close();
  size_t size = 0;
  const int fd = OpenForReading(path, &size, {}, why);
  if (fd < 0) return false;
  if (size == 0) {
    ::close(fd);
    // mmap of zero bytes fails, so an empty file becomes a view of an empty literal.
    data_ = "";
    return true;
  }
  void* p = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  // errno is saved before close can change it.
  const int err = errno;
  ::close(fd);
  if (p == MAP_FAILED) {
    RefuseReadError(err, why);
    return false;
  }
  ::madvise(p, size, MADV_SEQUENTIAL);
  data_ = static_cast<const char*>(p);
  size_ = size;
  return true;
}

void MappedFile::Release(size_t offset) {
  if (data_ == nullptr || size_ == 0) return;
  const size_t page = tqv::base::PageSize();
  // Rounded down to whole pages: with 4096-byte pages, offset 10000 releases up to 8192. released_
  // only grows.
  const size_t upTo = std::min(offset, size_) / page * page;
  if (upTo <= released_) return;
  ::madvise(const_cast<char*>(data_) + released_, upTo - released_, MADV_DONTNEED);
  released_ = upTo;
}

void MappedFile::ReleaseRange(size_t begin, size_t end) const {
  if (data_ == nullptr || size_ == 0) return;
  const size_t page = tqv::base::PageSize();
  // begin is rounded up and end down, so partly covered pages stay: 100..9000 gives 4096..8192.
  const size_t from = (begin + page - 1) / page * page;
  const size_t to = std::min(end, size_) / page * page;
  if (to > from) ::madvise(const_cast<char*>(data_) + from, to - from, MADV_DONTNEED);
}

}  // namespace tqv::fs
