#pragma once
// Bytes set aside in an unnamed file (the system's file cache, not the
// process's memory) until their turn comes to go into another file.
#include <cstdio>
#include <string>
#include <string_view>

namespace tqv::fs {

class SetAsideFile {
 public:
  // The file is made in `folder` (a native path) at the first Add.
  explicit SetAsideFile(std::string folder) : folder_(std::move(folder)) {}
  ~SetAsideFile();
  SetAsideFile(const SetAsideFile&) = delete;
  SetAsideFile& operator=(const SetAsideFile&) = delete;

  // Appends the bytes; false when no file can be had or written: nothing
  // of these is kept then, the caller keeps them and every later byte (all
  // later Adds fail too, so the order stays).
  bool Add(std::string_view bytes);
  // Bytes set aside so far.
  long long size() const { return size_; }
  // Appends every byte set aside to `out` (a file written from its start,
  // as "wb" opens it) at its end, then forgets them; false when they could
  // not be copied.
  bool MoveTo(std::FILE* out);

 private:
  std::string folder_;
  int fd_ = -1;
  long long size_ = 0;
  bool failed_ = false;  // an Add failed: the file takes no more
  bool broken_ = false;  // and what it holds is not what was added
};

}  // namespace tqv::fs
