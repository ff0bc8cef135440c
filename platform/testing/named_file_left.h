#pragma once
// For tests of writers that could not write a file a person named: the
// file size limit that stops a write part-way, and what such a writer must
// leave at the name.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "platform/testing/test_files.h"

namespace tqv::testing {

// While it lives, files of this process grow to at most `bytes`; a write
// past that fails (EFBIG) instead of ending the process.
class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) : oldHandler_(std::signal(SIGXFSZ, SIG_IGN)) {
    ::getrlimit(RLIMIT_FSIZE, &before_);
    const rlimit limit{bytes, before_.rlim_max};
    set_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, oldHandler_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;
  bool set() const { return set_; }

 private:
  void (*oldHandler_)(int);
  rlimit before_{};
  bool set_ = false;
};

// What stood at the name stays as it was: the same kind of entry, an old
// file's bytes, a folder empty; and the writer left nothing of its own
// beside it (a name that starts with the file's name and a point).
inline void ExpectLeftAsItWas(const std::filesystem::path& file, std::filesystem::file_type kind,
                              const std::string& oldBytes) {
  EXPECT_EQ(std::filesystem::symlink_status(file).type(), kind);
  if (kind == std::filesystem::file_type::regular) {
    EXPECT_EQ(ReadFile(file), oldBytes);
  } else if (kind == std::filesystem::file_type::directory) {
    EXPECT_TRUE(std::filesystem::is_empty(file));
  }
  const std::string own = file.filename().string() + ".";
  for (const auto& name : FileNames(file.parent_path()))
    EXPECT_NE(name.rfind(own, 0), 0u) << name << " was left beside " << file.filename().string();
}

}  // namespace tqv::testing
