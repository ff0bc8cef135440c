#pragma once
// A file opened for reading at any offset, from several threads at once
// (each read names its offset). Readers that go through a large file with a
// small buffer of their own copy the bytes out of the page cache and hold
// none of the file's pages themselves.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/fs/background_close.h"
#include "platform/fs/open_for_reading.h"

namespace tqv::fs {

class ReadOnlyFile {
 public:
  ReadOnlyFile() = default;
  ~ReadOnlyFile();
  ReadOnlyFile(const ReadOnlyFile&) = delete;
  ReadOnlyFile& operator=(const ReadOnlyFile&) = delete;

  // Opens the regular file named by a path of either form (the door of
  // named files, open_for_reading.h); false with GetLastError set, and why
  // filled when given, when it cannot be opened or is no regular file.
  bool Open(std::string_view path, ReadRefusal* why = nullptr);
  // The size when it was opened.
  size_t size() const { return size_; }
  // Reads up to n bytes at offset into `into`; how many were read (fewer
  // only at the file's end), or -1 with GetLastError set on a read error.
  long long ReadAt(size_t offset, char* into, size_t n) const;
  // Closes the file; when it is large (`from` bytes or more) and has lost
  // its last name (renamed over, deleted), its last close is left to the
  // program's closing thread (background_close.h).
  void CloseInBackground(std::uint64_t from = kBackgroundCloseFrom);

 private:
  int fd_ = -1;
  size_t size_ = 0;
};

}  // namespace tqv::fs
