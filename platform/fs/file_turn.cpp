#include "platform/fs/file_turn.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/fs/same_file.h"

namespace tqv::fs {
namespace {

// Tickets are bytes of the folder, in a range of 2^55 for each file (by a
// hash of its name, 256 ranges): a file's takers stand in their own line.
constexpr int kTicketBits = 55;
constexpr off_t kTickets = off_t{1} << kTicketBits;

off_t LineOf(const std::filesystem::path& native) {
  std::uint32_t hash = 2166136261u;
  for (unsigned char c : native.filename().string()) hash = (hash ^ c) * 16777619u;
  return static_cast<off_t>(hash & 0xFF) << kTicketBits;
}

// The time a taker asks, in steps of about a microsecond since the
// machine's start (the same clock in every process); never 0.
off_t TicketNow() {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  const std::uint64_t ns = std::uint64_t(now.tv_sec) * 1000000000u + std::uint64_t(now.tv_nsec);
  return static_cast<off_t>((ns >> 10) % (kTickets - 1)) + 1;
}

int OpenFolder(const std::filesystem::path& native) {
  const std::filesystem::path folder = native.parent_path();
  return ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

// A lock found in [start, start + length) of the folder open as `line` held
// through another open of it; its first byte, or -1 when there is none.
off_t LockIn(int line, off_t start, off_t length) {
  struct flock probe {};
  probe.l_type = F_WRLCK;
  probe.l_whence = SEEK_SET;
  probe.l_start = start;
  probe.l_len = length;
  if (::fcntl(line, F_OFD_GETLK, &probe) != 0 || probe.l_type == F_UNLCK) return -1;
  return probe.l_start;
}

// Opens the work file at native for a hold, making it when missing: only a
// regular file, never through a link in its place nor anything else there
// (a pipe is not waited on, a device not opened): the door of named files
// with links refused. -1 with the last error set (those others:
// ERROR_ACCESS_DENIED).
int OpenForHold(const std::filesystem::path& native) {
  return OpenRegularNative(native.string(), O_RDWR | O_CREAT, {kNoBound, false});
}

// Writes bytes as the whole of the open file; false with the last error set.
bool WriteWhole(int fd, std::string_view bytes, const std::filesystem::path& native) {
  if (::ftruncate(fd, 0) != 0) {
    SetErrnoError(errno, native);
    return false;
  }
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      SetErrnoError(n < 0 ? errno : EIO, native);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

bool WorkFileHold::Take(std::string_view path) { return Take(path, 0); }

// One look: true when the file is now held; false with ERROR_SHARING_VIOLATION
// while another holds it, any other error when it cannot be held at all.
bool WorkFileHold::TakeOnce(const std::string& native) {
  for (int gone = 0;;) {
    const int fd = OpenForHold(native);
    if (fd < 0) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      if (SameFile(fd, native)) {
        fd_ = fd;
        path_ = native;
        return true;
      }
      // Removed (or replaced) between the open and the lock, by a holder
      // that is done with it or as abandoned: the name's file is made
      // anew. Each such turn is another's progress; a few are plenty.
      ::close(fd);
      if (++gone < 5) continue;
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) SetLastError(ERROR_SHARING_VIOLATION);
    else SetErrnoError(err, native);
    return false;
  }
}

bool WorkFileHold::Take(std::string_view path, unsigned waitMs, const Meanwhile& meanwhile) {
  Release();
  auto native = ToNative(path);
  if (!native) return false;
  if (waitMs == 0) return TakeOnce(*native);
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
  // In line: a folder that cannot be opened leaves the taker to wait
  // without a place (it takes its turn when it finds the file free).
  const off_t line = LineOf(*native);
  const off_t ticket = TicketNow();
  line_ = OpenFolder(*native);
  if (line_ >= 0) {
    struct flock mine {};
    mine.l_type = F_RDLCK;
    mine.l_whence = SEEK_SET;
    mine.l_start = line + ticket;
    mine.l_len = 1;
    if (::fcntl(line_, F_OFD_SETLK, &mine) != 0) {
      ::close(line_);
      line_ = -1;
    }
  }
  // The holder is looked at again after a millisecond, then less often: a
  // turn lasts as long as the holder's work (a conversion: tens to
  // hundreds of milliseconds).
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    if (line_ < 0 || LockIn(line_, line, ticket) < 0) {
      if (TakeOnce(*native)) return true;
      if (GetLastError() != ERROR_SHARING_VIOLATION) break;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      SetLastError(ERROR_SHARING_VIOLATION);
      break;
    }
    if (meanwhile && !meanwhile()) {
      SetLastError(ERROR_CANCELLED);
      break;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, end - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(8));
  }
  const DWORD error = GetLastError();
  Release();
  SetLastError(error);
  return false;
}

bool WorkFileHold::Replace(std::string_view bytes) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  if (st.st_nlink <= 1) return WriteWhole(fd_, bytes, path_);
  // The file has another name too: nothing is written through it. A fresh
  // file, held before it comes into place, takes this name; a writer that
  // waits meanwhile finds the name's file changed and waits on the fresh one.
  const std::filesystem::path native(path_);
  RemoveStaleTemporaries(native);  // what such a write killed mid-way left
  std::string fresh = (native.parent_path() / (TemporaryPrefix(native.filename().string(), ::getpid()) + "XXXXXX"))
                          .string();
  const int fd = ::mkostemp(fresh.data(), O_CLOEXEC);
  if (fd < 0) {
    SetErrnoError(errno, native);
    return false;
  }
  DWORD error = ERROR_SUCCESS;
  if (::fchmod(fd, st.st_mode & 0666) != 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) error = ERROR_ACCESS_DENIED;
  else if (!WriteWhole(fd, bytes, native)) error = GetLastError();
  else if (!SameFile(fd_, native)) error = ERROR_SHARING_VIOLATION;  // the name is another's now
  else if (::rename(fresh.c_str(), native.c_str()) != 0) error = ERROR_ACCESS_DENIED;
  if (error != ERROR_SUCCESS) {
    ::unlink(fresh.c_str());
    ::close(fd);
    SetLastError(error);
    return false;
  }
  ::close(fd_);
  fd_ = fd;
  return true;
}

void WorkFileHold::Remove() {
  // Only while the name is still the held file's: a file that another put
  // in its place is not this holder's.
  if (fd_ >= 0 && SameFile(fd_, path_)) ::unlink(path_.c_str());
  Release();
}

void WorkFileHold::Release() {
  // The file first: the next in line looks at it once this ticket is gone.
  if (fd_ >= 0) ::close(fd_);
  if (line_ >= 0) ::close(line_);
  fd_ = -1;
  line_ = -1;
  path_.clear();
}

int TakersInLine(std::string_view path) {
  auto native = ToNative(path);
  if (!native) return 0;
  const int folder = OpenFolder(*native);
  if (folder < 0) return 0;
  // Each lock found splits the range left to look at in two.
  int count = 0;
  const off_t line = LineOf(*native);
  std::vector<std::pair<off_t, off_t>> ranges{{line, line + kTickets}};
  while (!ranges.empty()) {
    const auto [from, to] = ranges.back();
    ranges.pop_back();
    const off_t at = from < to ? LockIn(folder, from, to - from) : -1;
    if (at < 0) continue;
    ++count;
    ranges.emplace_back(from, at);
    ranges.emplace_back(at + 1, to);
  }
  ::close(folder);
  return count;
}

}  // namespace tqv::fs
