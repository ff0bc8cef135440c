#include "platform/fs/open_for_reading.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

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
  // What the name stands for is found first as a path descriptor: nothing
  // is opened by that (a device's driver is not called, a pipe not joined),
  // and it is what gets opened, through its own name in /proc, whatever the
  // name stands for by then. A name swapped meanwhile is never followed again.
  const int look = O_PATH | O_CLOEXEC | (rules.followLinks ? 0 : O_NOFOLLOW);
  const int opening = (flags & ~(O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK)) | O_NOCTTY | O_CLOEXEC;
  for (int tries = 0;; ++tries) {
    const int found = ::open(native.c_str(), look);
    if (found < 0) {
      const int err = errno;
      if (err != ENOENT || (flags & O_CREAT) == 0) return Failed(err, native, why);
      // Missing: made new, a regular file of its own, never through a link.
      const int fd = ::open(native.c_str(), opening | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
      if (fd >= 0) {
        if (size) *size = 0;
        return fd;
      }
      // Something came there since the look: looked at again.
      if (errno != EEXIST || tries == 3) return Failed(errno, native, why);
      continue;
    }
    struct stat st;
    if (::fstat(found, &st) != 0) {
      const int err = errno;
      ::close(found);
      return Failed(err, native, why);
    }
    const bool stream = rules.streams && S_ISFIFO(st.st_mode);
    if (!stream && Check(st, rules, why) != 0) {
      const DWORD error = GetLastError();
      ::close(found);
      SetLastError(error);
      return -1;
    }
    // The very file found, through the descriptor's own name (a regular
    // file's open does not wait; a pipe read as a stream waits for its
    // writer, as a reader of a pipe does).
    char own[32];
    std::snprintf(own, sizeof own, "/proc/self/fd/%d", found);
    const int fd = ::open(own, opening);
    const int err = errno;
    ::close(found);
    if (fd < 0) return Failed(err, native, why);
    if (size) *size = stream ? 0 : static_cast<std::uint64_t>(st.st_size);
    return fd;
  }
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
