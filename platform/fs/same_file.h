#pragma once
// Whether an open descriptor is the file that a name now names: what a
// holder of a work file checks after it locked what it opened (the name
// may have been given to another file meanwhile). Inside the platform only.
#include <sys/stat.h>

#include <filesystem>

namespace tqv::fs {

inline bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace tqv::fs
