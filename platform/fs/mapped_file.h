#pragma once
// A whole file read through the page cache without copying it: the file is
// mapped read-only and its bytes are seen as one string_view. A reader going
// through a large file front to back gives back what it has read
// (Release), so the memory the process holds stays small.
#include <cstddef>
#include <string_view>

#include "platform/fs/open_for_reading.h"

namespace tqv::fs {

class MappedFile {
 public:
  MappedFile() = default;
  ~MappedFile();
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;

  // Maps the regular file named by a path of either form (the door of named
  // files, open_for_reading.h); false with GetLastError set, and why filled
  // when given, when it cannot be opened or read. An empty file maps to an
  // empty view.
  bool Open(std::string_view path, ReadRefusal* why = nullptr);
  std::string_view view() const { return {data_, size_}; }
  // The bytes before offset will not be read again: their pages are given
  // back (whole pages only; reading them again still works).
  void Release(size_t offset);
  // The same for the bytes from begin to end only (whole pages inside
  // them); for readers that go through parts of the file side by side.
  void ReleaseRange(size_t begin, size_t end) const;

 private:
  void Close();
  const char* data_ = nullptr;
  size_t size_ = 0;
  size_t released_ = 0;
};

}  // namespace tqv::fs
