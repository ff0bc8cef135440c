#include "platform/fs/file_turn.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"
#include "platform/fs/same_file.h"
#include "platform/fs/turn_line.h"

namespace tqv::fs {
namespace {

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

// How long the first taker in line may leave the file free without taking
// it before those behind it pass it over. A taker that runs looks every few
// milliseconds; one that is stopped (a terminal's Ctrl+Z, a debugger) or
// hung would hold the whole line.
constexpr auto kPassOver = std::chrono::milliseconds(1000);

// A taker waiting in line for the work file at a native path: its ticket
// on the file the name names (line::Join); it follows the name when
// another file takes it (made anew after a holder removed it, or put in
// place by a holder's Replace), and keeps watching the file it left while
// takers before it are in line there, until they have followed too.
class Waiter {
 public:
  enum class Look { kTaken, kWait, kFailed };

  explicit Waiter(std::string native) : native_(std::move(native)), ticket_(line::TicketNow()) {}
  ~Waiter() {
    if (fd_ >= 0) ::close(fd_);
    for (int fd : left_) ::close(fd);
  }
  Waiter(const Waiter&) = delete;
  Waiter& operator=(const Waiter&) = delete;

  // One look: kTaken when the file is now held (its turn came), kWait while
  // others are before it, kFailed (last error set) when the file cannot be
  // held at all.
  Look Once() {
    if (!Follow()) return Look::kFailed;
    if (!inLine_) return TryTake();
    const line::Ticket first = FirstAhead();
    if (first == 0) return TryTake();
    if (HeldFromTheLine()) {
      // A taker from the line holds the file (or the one the name named
      // before, while it keeps its turn): the ticket first in line waits
      // for it like this one. Those passed over meanwhile have been passed
      // over by that holder too.
      clocked_ = 0;
      Confirm();
      return Look::kWait;
    }
    const auto now = std::chrono::steady_clock::now();
    if (clocked_ != first) {
      clocked_ = first;
      since_ = now;
    } else if (now - since_ >= kPassOver) {
      // Nobody from the line took the file in all that time: the first in
      // line is passed over (until a look finds that the file was not free).
      passed_.insert(first);
      fresh_.insert(first);
      clocked_ = 0;
    }
    return Look::kWait;
  }

  // After kTaken: the held file's descriptor (now the caller's), the
  // ticket and the tickets passed over (0 and none when not in line).
  int GiveHeld(line::Ticket& ticket, std::vector<line::Ticket>& passed) {
    ticket = inLine_ ? ticket_ : 0;
    passed.assign(passed_.begin(), passed_.end());
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  // The file that the name names, with this taker's ticket on it.
  bool Follow() {
    if (fd_ >= 0 && SameFile(fd_, native_)) return true;
    const int fd = OpenForHold(native_);
    if (fd < 0) return false;
    if (fd_ < 0) {
      // A file system without such locks: the taker waits without a place
      // and takes its turn when it finds the file free.
      inLine_ = line::Join(fd, ticket_);
    } else if (inLine_) {
      line::Join(fd, ticket_);
      for (line::Ticket t : passed_)
        if (!fresh_.count(t)) line::MarkPassed(fd, t);
      left_.push_back(fd_);
    } else {
      ::close(fd_);
    }
    fd_ = fd;
    return true;
  }

  // The earliest ticket before this one, on the file or on one the name
  // named before, that is not passed over; 0 when there is none. Pass
  // marks other takers set are taken over (and set again by this taker).
  line::Ticket FirstAhead() {
    line::Ticket first = 0;
    for (size_t i = 0; i <= left_.size();) {
      const int fd = i == 0 ? fd_ : left_[i - 1];
      line::Ticket t = line::FirstBefore(fd, ticket_, passed_);
      while (t != 0 && line::PassedByAnother(fd_, t)) {
        passed_.insert(t);
        line::MarkPassed(fd_, t);
        t = line::FirstBefore(fd, ticket_, passed_);
      }
      if (i > 0 && t == 0) {  // everybody before this taker has left that file
        ::close(fd);
        left_.erase(left_.begin() + static_cast<std::ptrdiff_t>(i - 1));
        continue;
      }
      if (t != 0 && (first == 0 || t < first)) first = t;
      ++i;
    }
    return first;
  }

  // Whether a taker from the line holds the file or one the name named
  // before.
  bool HeldFromTheLine() const {
    if (line::HeldByAnother(fd_)) return true;
    for (int fd : left_)
      if (line::HeldByAnother(fd)) return true;
    return false;
  }

  // The passes of this taker came true: they are marked for those after it.
  void Confirm() {
    for (line::Ticket t : fresh_) line::MarkPassed(fd_, t);
    fresh_.clear();
  }

  Look TryTake() {
    if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
      // Removed or replaced between the look at the name and the lock:
      // the next look follows the name.
      if (!SameFile(fd_, native_)) {
        ::flock(fd_, LOCK_UN);
        return Look::kWait;
      }
      if (inLine_) {
        line::MarkHeld(fd_);
        Confirm();
      }
      return Look::kTaken;
    }
    const int err = errno;
    if (err != EWOULDBLOCK) {
      SetErrnoError(err, native_);
      return Look::kFailed;
    }
    // Held by a taker that took it without a place in line: those passed
    // over just now waited for that holder, as this one does.
    if (!fresh_.empty() && !HeldFromTheLine()) {
      for (line::Ticket t : fresh_) passed_.erase(t);
      fresh_.clear();
    }
    return Look::kWait;
  }

  const std::filesystem::path native_;
  const line::Ticket ticket_;
  int fd_ = -1;             // the file the name names, bearing the ticket
  bool inLine_ = false;     // the ticket is set
  std::vector<int> left_;   // files the name named before, with takers before this one in line there
  std::set<line::Ticket> passed_;  // tickets passed over, marked on fd_ (but those in fresh_)
  std::set<line::Ticket> fresh_;   // passed over by this taker and not yet seen to be right
  line::Ticket clocked_ = 0;       // the first ahead, while nobody from the line holds the file
  std::chrono::steady_clock::time_point since_;
};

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
  Waiter waiter(*native);
  // The holder is looked at again after a millisecond, then less often: a
  // turn lasts as long as the holder's work (a conversion: tens to
  // hundreds of milliseconds).
  auto pause = std::chrono::milliseconds(1);
  for (;;) {
    const Waiter::Look look = waiter.Once();
    if (look == Waiter::Look::kTaken) {
      fd_ = waiter.GiveHeld(ticket_, passed_);
      path_ = *native;
      return true;
    }
    if (look == Waiter::Look::kFailed) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) {
      SetLastError(ERROR_SHARING_VIOLATION);
      return false;
    }
    if (meanwhile && !meanwhile()) {
      SetLastError(ERROR_CANCELLED);
      return false;
    }
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, end - now));
    pause = std::min(pause * 2, std::chrono::milliseconds(8));
  }
}

bool WorkFileHold::Replace(std::string_view bytes) {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  // What a write through a fresh file killed mid-way left, whatever the
  // held file is now (its second name may be gone since).
  const std::filesystem::path native(path_);
  RemoveStaleTemporaries(native);
  if (st.st_nlink <= 1) return WriteWhole(fd_, bytes, native);
  // The file has another name too: nothing is written through it. A fresh
  // file, held (with this taker's place in line) before it comes into
  // place, takes this name; a writer that waits meanwhile finds the name's
  // file changed and waits on the fresh one.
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
  if (error == ERROR_SUCCESS && ticket_ != 0) {
    line::Join(fd, ticket_);
    line::MarkHeld(fd);
    for (line::Ticket t : passed_) line::MarkPassed(fd, t);
  }
  if (error == ERROR_SUCCESS && ::rename(fresh.c_str(), native.c_str()) != 0) error = ERROR_ACCESS_DENIED;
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
  // The hold and the place in line end together, with the descriptor.
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
  ticket_ = 0;
  passed_.clear();
  path_.clear();
}

int TakersInLine(std::string_view path) {
  auto native = ToNative(path);
  if (!native) return 0;
  // Only a regular file is opened (never made, never a device).
  const int fd = OpenRegularNative(*native, O_RDONLY, {kNoBound, false});
  if (fd < 0) return 0;
  const int count = line::Tickets(fd);
  ::close(fd);
  return count;
}

}  // namespace tqv::fs
