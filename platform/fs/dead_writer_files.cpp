#include "platform/fs/dead_writer_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

bool SameFile(int fd, const std::filesystem::path& path) {
  struct stat open {}, named {};
  return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
         open.st_ino == named.st_ino;
}

// The writer of a temporary named "<target>.tmp-<pid>-<anything>", 0 when
// the name is not one.
pid_t WriterOf(std::string_view name, size_t targetLength) {
  constexpr std::string_view kTmp = ".tmp-";
  if (name.size() <= targetLength + kTmp.size() || name.substr(targetLength, kTmp.size()) != kTmp) return 0;
  const std::string_view rest = name.substr(targetLength + kTmp.size());
  const size_t dash = rest.find('-');
  if (dash == 0 || dash == std::string_view::npos) return 0;
  const std::string digits(rest.substr(0, dash));
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9) return 0;
  return static_cast<pid_t>(std::stol(digits));
}

// Whether the process is a zombie as a whole: every thread of it has ended,
// and it waits only to be reaped. A writer killed a moment ago stays so for
// a while when its parent ended with it (whoever takes in orphans reaps it
// when it comes to it). A process whose first thread has ended while
// another runs shows the zombie state too, but counts its live threads.
bool Zombie(pid_t pid) {
  // "pid (name) state ppid ...": the fields are counted after the name's
  // last ")"; the number of threads is the 18th field after it.
  const int fd = ::open(("/proc/" + std::to_string(pid) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char buffer[1024];
  const ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  ::close(fd);
  if (got <= 0) return false;
  const std::string_view text(buffer, static_cast<size_t>(got));
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 2 >= text.size()) return false;
  const char state = text[close + 2];
  if (state != 'Z' && state != 'X') return false;
  size_t at = close + 2;
  for (int field = 0; field < 17 && at != std::string_view::npos; ++field) at = text.find(' ', at + 1);
  return at != std::string_view::npos && text.substr(at + 1, 2) == "1 ";
}

// Only a writer that certainly no longer runs; a live one is saving.
bool Ended(pid_t writer) {
  if (writer <= 0) return false;
  if (::kill(writer, 0) != 0) return errno == ESRCH;
  return Zombie(writer);
}

// Removes the temporaries in folder of the targets `accepts` takes (given
// a name and where the target's name ends in it) whose writers have ended.
template <typename Accepts>
void RemoveEnded(const std::filesystem::path& folder, Accepts accepts) {
  DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
  if (!dir) return;
  std::vector<std::string> stale;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    for (size_t at = name.find(".tmp-"); at != std::string_view::npos; at = name.find(".tmp-", at + 1)) {
      if (at > 0 && accepts(name, at) && Ended(WriterOf(name, at))) {
        stale.emplace_back(name);
        break;
      }
    }
  }
  ::closedir(dir);
  for (const std::string& name : stale) {
    const std::filesystem::path path = folder / name;
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveTree(path.string());
    else ::unlink(path.c_str());
  }
}

// Locks the work file at native when nobody holds it: the descriptor that
// holds it, else -1.
int HoldIfAbandoned(const std::filesystem::path& native) {
  const int fd = ::open(native.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return -1;
  if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && SameFile(fd, native)) return fd;
  ::close(fd);
  return -1;
}

// Opens the work file at native for a hold, making it when missing: only a
// regular file, never through a link in its place nor anything else there
// (a pipe is not waited on); -1 with the last error set (those others:
// ERROR_ACCESS_DENIED).
int OpenForHold(const std::filesystem::path& native) {
  const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP || err == EISDIR || err == ENXIO) SetLastError(ERROR_ACCESS_DENIED);
    else SetErrnoError(err, native);
    return -1;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    SetLastError(ERROR_ACCESS_DENIED);
    return -1;
  }
  return fd;
}

}  // namespace

void RemoveStaleTemporaries(const std::filesystem::path& target) {
  const std::string base = target.filename().string();
  RemoveEnded(target.parent_path(), [&](std::string_view name, size_t at) {
    return at == base.size() && name.compare(0, at, base) == 0;
  });
}

void RemoveStaleTemporariesIn(std::string_view folder) {
  if (auto native = ToNative(folder)) RemoveEnded(std::filesystem::path(*native), [](std::string_view, size_t) {
    return true;
  });
}

std::string TemporaryPrefix(std::string_view name, int writer) {
  return std::string(name) + ".tmp-" + std::to_string(writer) + "-";
}

void RemoveStaleTemporaries(std::string_view target) {
  if (auto native = ToNative(target)) RemoveStaleTemporaries(std::filesystem::path(*native));
}

bool WorkFileHold::Take(std::string_view path) { return Take(path, 0); }

bool WorkFileHold::Take(std::string_view path, unsigned waitMs) {
  Release();
  auto native = ToNative(path);
  if (!native) return false;
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // The holder is looked at again after a millisecond, then less often: a
  // turn lasts as long as the holder's work (a conversion: tens to
  // hundreds of milliseconds).
  auto pause = std::chrono::milliseconds(1);
  for (int gone = 0;;) {
    const int fd = OpenForHold(*native);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (SameFile(fd, *native)) {
        fd_ = fd;
        path_ = *native;
        return true;
      }
      // Removed (or replaced) between the open and the lock, by a holder
      // that is done with it or as abandoned: the name's file is made
      // anew. Each such turn is another's progress; a few are plenty.
      ::close(fd);
      if (++gone < 5 || std::chrono::steady_clock::now() < end) continue;
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    const int err = errno;
    ::close(fd);
    if (err != EWOULDBLOCK) {
      SetErrnoError(err, *native);
      return false;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, end - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(8));
  }
}

bool WorkFileHold::Replace(std::string_view bytes) {
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (::ftruncate(fd_, 0) != 0) {
    SetErrnoError(errno, path_);
    return false;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd_, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetErrnoError(n < 0 ? errno : EIO, path_);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

void WorkFileHold::Remove() {
  // Only while the name is still the held file's: a file that another put
  // in its place is not this holder's.
  if (fd_ >= 0 && SameFile(fd_, path_)) ::unlink(path_.c_str());
  Release();
}

void WorkFileHold::Release() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  path_.clear();
}

bool RemoveAbandonedWorkFolder(std::string_view folder, std::string_view holdName) {
  auto native = ToNative(folder);
  if (!native) return false;
  // Removed under the hold: no writer takes the folder meanwhile.
  const int fd = HoldIfAbandoned(std::filesystem::path(*native) / std::string(holdName));
  if (fd < 0) return false;
  const bool removed = RemoveTree(*native);
  ::close(fd);
  return removed;
}

void RemoveAbandonedWorkFolders(std::string_view parent, std::string_view prefix, std::string_view holdName) {
  auto native = ToNative(parent);
  if (!native || prefix.empty()) return;
  const std::filesystem::path folder(*native);
  // Folders of such writers that were being made when they ended.
  RemoveEnded(folder, [&](std::string_view name, size_t) { return name.starts_with(prefix); });
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return;
  std::vector<std::string> names;
  while (dirent* e = ::readdir(dir)) {
    const std::string_view name = e->d_name;
    if (name.starts_with(prefix) && name.find(".tmp-") == std::string_view::npos) names.emplace_back(name);
  }
  ::closedir(dir);
  for (const std::string& name : names) {
    struct stat st {};
    const std::filesystem::path path = folder / name;
    if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) RemoveAbandonedWorkFolder(path.string(), holdName);
  }
}

bool MakeHeldWorkFolder(std::string_view folder, std::string_view holdName, WorkFileHold& hold) {
  hold.Release();
  auto native = ToNative(folder);
  if (!native) return false;
  const std::filesystem::path target(*native);
  const std::filesystem::path making = TemporaryPrefix(target.string(), ::getpid()) + "new";
  if (::mkdir(making.c_str(), 0755) != 0) {
    SetErrnoError(errno, making);
    return false;
  }
  const std::filesystem::path holdPath = making / std::string(holdName);
  if (!hold.Take(holdPath.string())) {
    RemoveTree(making.string());
    return false;
  }
  if (::renameat2(AT_FDCWD, making.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) != 0) {
    const int err = errno;
    hold.Release();
    RemoveTree(making.string());
    SetErrnoError(err, target);
    return false;
  }
  return true;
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
