#pragma once
// For tests of programs that write a file of their own under a fixed name
// (a log, a work file): what someone else may plant under that name, and a
// write that must end by itself however it meets it.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <thread>
#include <vector>

#include "platform/testing/wait_until.h"

namespace tqv::testing {

// One thing planted at a program's name: a link to another file, a pipe
// nobody reads; the kind of entry that must still stand there afterwards.
struct PlantedName {
  const char* name;
  std::function<bool(const std::filesystem::path& at, const std::filesystem::path& other)> plant;
  std::filesystem::file_type stays;
};

inline std::vector<PlantedName> LinkAndPipe() {
  return {
      {"a link to a file",
       [](const std::filesystem::path& at, const std::filesystem::path& other) {
         std::error_code ec;
         std::filesystem::create_symlink(other, at, ec);
         return !ec;
       },
       std::filesystem::file_type::symlink},
      {"a pipe nobody reads",
       [](const std::filesystem::path& at, const std::filesystem::path&) { return ::mkfifo(at.c_str(), 0600) == 0; },
       std::filesystem::file_type::fifo},
  };
}

// Runs write on a thread of its own; true when it ended by itself within
// ms. A write still waiting on a pipe at `at` is let go afterwards (a
// reader is opened there), so that the thread always ends.
inline bool WriteEndsByItself(const std::filesystem::path& at, const std::function<void()>& write, int ms = 20000) {
  std::atomic<bool> done{false};
  std::thread writer([&] {
    write();
    done = true;
  });
  const bool ended = WaitUntil([&] { return done.load(); }, ms);
  const int reader = ended ? -1 : ::open(at.c_str(), O_RDONLY | O_NONBLOCK);
  writer.join();
  if (reader >= 0) ::close(reader);
  return ended;
}

}  // namespace tqv::testing
