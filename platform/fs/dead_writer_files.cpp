#include "platform/fs/dead_writer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

}  // namespace

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string prefix = target.filename().string() + ".tmp-";
  DIR* dir = ::opendir(target.has_parent_path() ? target.parent_path().c_str() : ".");
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0) continue;
    const std::string_view rest = name.substr(prefix.size());
    const size_t dash = rest.find('-');
    if (dash == 0 || dash == std::string_view::npos) continue;
    const std::string digits(rest.substr(0, dash));
    if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) continue;
    const pid_t writer = static_cast<pid_t>(std::stol(digits));
    // Only a writer that certainly no longer runs; a live one is saving.
    if (writer > 0 && ::kill(writer, 0) != 0 && errno == ESRCH) stale.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : stale) ::unlink((target.parent_path() / name).c_str());
}

void RemoveStaleTemporaries(std::string_view target) {
  if (auto native = ToNative(target)) RemoveStaleTemporaries(std::filesystem::path(*native));
}

bool WorkFileHold::Take(std::string_view path) {
  Release();
  auto native = ToNative(path);
  if (!native) return false;
  // A file removed as abandoned between the open and the lock is made
  // again; a few turns are plenty.
  for (int turn = 0; turn < 5; ++turn) {
    const int fd = ::open(native->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
      SetErrnoError(errno, *native);
      return false;
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int err = errno;
      ::close(fd);
      if (err == EWOULDBLOCK) SetLastError(ERROR_SHARING_VIOLATION);
      else SetErrnoError(err, *native);
      return false;
    }
    if (SameFile(fd, *native)) {
      fd_ = fd;
      return true;
    }
    ::close(fd);
  }
  SetLastError(ERROR_SHARING_VIOLATION);
  return false;
}

void WorkFileHold::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool RemoveAbandonedWorkFile(std::string_view path) {
  auto native = ToNative(path);
  if (!native) return false;
  const int fd = ::open(native->c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  // Held by nobody: its writer has ended. The file is removed under the
  // hold, so no writer takes it meanwhile.
  bool gone = false;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0) gone = !SameFile(fd, *native) || ::unlink(native->c_str()) == 0;
  ::close(fd);
  return gone;
}

}  // namespace tqv::fs
