#include "platform/fs/open_for_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

void Fill(ReadRefusal* why, ReadRefusal::Kind kind) {
  if (why == nullptr) return;
  *why = ReadRefusal{};
  why->kind = kind;
  why->error = GetLastError();
}

// Refuses what is no regular file (5).
int NotAFile(unsigned mode, ReadRefusal* why) {
  SetLastError(ERROR_ACCESS_DENIED);
  Fill(why, ReadRefusal::Kind::kNotAFile);
  if (why) why->what = ModeNoun(mode);
  return -1;
}

// Refuses a file larger than the bound (223).
int TooLarge(std::uint64_t size, std::uint64_t bound, ReadRefusal* why) {
  RefuseTooLarge(size, bound, why);
  return -1;
}

// Refuses for the system's errno err met on native.
int Failed(int err, const std::string& native, ReadRefusal* why) {
  SetErrnoError(err, native);
  Fill(why, err == ENOENT || err == ENOTDIR ? ReadRefusal::Kind::kMissing : ReadRefusal::Kind::kError);
  return -1;
}

// The whole check of what stands at a name: a regular file of at most the
// bound; else -1 as above. `st` holds what a stat gave.
int Check(const struct stat& st, const ReadRules& rules, ReadRefusal* why) {
  if (!S_ISREG(st.st_mode)) return NotAFile(st.st_mode, why);
  if (static_cast<std::uint64_t>(st.st_size) > rules.bound)
    return TooLarge(static_cast<std::uint64_t>(st.st_size), rules.bound, why);
  return 0;
}

}  // namespace

void RefuseReadError(int err, ReadRefusal* why) {
  SetLastError(Win32FromErrno(err));
  Fill(why, ReadRefusal::Kind::kError);
}

void RefuseTooLarge(std::uint64_t size, std::uint64_t bound, ReadRefusal* why) {
  SetLastError(ERROR_FILE_TOO_LARGE);
  Fill(why, ReadRefusal::Kind::kTooLarge);
  if (why) {
    why->size = size;
    why->bound = bound;
  }
}

const char* ModeNoun(unsigned mode) {
  if (S_ISREG(mode)) return "a file";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a pipe";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

std::string ReadRefusal::Text() const {
  switch (kind) {
    case Kind::kNone: return {};
    case Kind::kMissing: return "was not found";
    case Kind::kNotAFile: return std::string("is ") + what + ", not a file";
    case Kind::kTooLarge:
      return "holds " + std::to_string(size) + " bytes, more than such a file can (" + std::to_string(bound) + ")";
    case Kind::kError: break;
  }
  std::string text = tqv::base::SystemMessageText(error);
  if (text.empty()) text = "error " + std::to_string(error);
  return "cannot be read: " + text;
}

int OpenRegularNative(const std::string& native, int flags, const ReadRules& rules, ReadRefusal* why,
                      std::uint64_t* size) {
  // Looked at first: what is no regular file is not opened at all (opening
  // a device may do something, opening a pipe waits for its writer).
  struct stat st;
  if ((rules.followLinks ? ::stat(native.c_str(), &st) : ::lstat(native.c_str(), &st)) == 0) {
    if (Check(st, rules, why) != 0) return -1;
  } else if (errno != ENOENT || (flags & O_CREAT) == 0) {
    return Failed(errno, native, why);
  }
  // O_NONBLOCK: should a pipe or a device have been put there since the
  // look, the open neither waits for it nor takes it as a terminal.
  const int noFollow = rules.followLinks ? 0 : O_NOFOLLOW;
  const int fd = ::open(native.c_str(), flags | noFollow | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    const int err = errno;
    if (err == ELOOP && !rules.followLinks) return NotAFile(S_IFLNK, why);
    if (err == EISDIR) return NotAFile(S_IFDIR, why);
    if (err == ENXIO) return NotAFile(S_IFIFO, why);  // a pipe opened to write that nobody reads
    if (err == ENODEV) return NotAFile(S_IFCHR, why);  // a device without its unit
    return Failed(err, native, why);
  }
  if (::fstat(fd, &st) != 0) {
    const int err = errno;
    ::close(fd);
    return Failed(err, native, why);
  }
  if (Check(st, rules, why) != 0) {
    const DWORD error = GetLastError();
    ::close(fd);
    SetLastError(error);
    return -1;
  }
  // A regular file: reads and writes wait as they always do (one call: the
  // status flags the open set are known).
  ::fcntl(fd, F_SETFL, flags & O_APPEND);
  if (size) *size = static_cast<std::uint64_t>(st.st_size);
  return fd;
}

int OpenForReading(std::string_view path, size_t* size, const ReadRules& rules, ReadRefusal* why) {
  auto native = ToNative(path);
  if (!native) {
    Fill(why, ReadRefusal::Kind::kMissing);
    return -1;
  }
  std::uint64_t bytes = 0;
  const int fd = OpenRegularNative(*native, O_RDONLY, rules, why, &bytes);
  if (fd >= 0) *size = static_cast<size_t>(bytes);
  return fd;
}

bool IsReadableFile(std::string_view path, ReadRefusal* why, const ReadRules& rules) {
  auto native = ToNative(path);
  if (!native) {
    Fill(why, ReadRefusal::Kind::kMissing);
    return false;
  }
  struct stat st;
  if ((rules.followLinks ? ::stat(native->c_str(), &st) : ::lstat(native->c_str(), &st)) != 0) {
    Failed(errno, *native, why);
    return false;
  }
  return Check(st, rules, why) == 0;
}

}  // namespace tqv::fs
