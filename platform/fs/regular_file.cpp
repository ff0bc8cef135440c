#include "platform/fs/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

// Work files never follow a link in their name's place.
constexpr ReadRules kOwnName{kNoBound, false};

}  // namespace

std::FILE* OpenRegularFile(std::string_view path, RegularOpen how) {
  auto native = ToNative(path);
  if (!native) return nullptr;
  const int append = how == RegularOpen::kAppend ? O_APPEND : 0;
  const int fd = OpenRegularNative(*native, O_RDWR | O_CREAT | append, kOwnName);
  if (fd < 0) return nullptr;
  if (how == RegularOpen::kNew && ::ftruncate(fd, 0) != 0) {
    const int err = errno;
    ::close(fd);
    SetLastError(Win32FromErrno(err));
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, how == RegularOpen::kAppend ? "a+b" : "r+b");
  if (!file) {
    const int err = errno;
    ::close(fd);
    SetLastError(Win32FromErrno(err));
  }
  return file;
}

std::string SetAsideUnlessRegularFile(std::string_view path) {
  auto native = ToNative(path);
  if (!native) return {};
  struct stat st;
  if (::lstat(native->c_str(), &st) != 0 || S_ISREG(st.st_mode)) return {};
  const std::string what = std::string(path) + " is " + ModeNoun(st.st_mode);
  if (!S_ISDIR(st.st_mode)) {
    if (::unlink(native->c_str()) == 0) return what + ": removed";
    const int err = errno;
    return what + ": cannot be removed (" + std::to_string(Win32FromErrno(err)) + ")";
  }
  // A folder may hold what somebody wants: it is kept under a new name.
  const std::string suffix = ".aside-" + std::to_string(::getpid()) + "-";
  int err = EEXIST;
  for (int n = 0; n < 100 && err == EEXIST; ++n) {
    const std::string aside = *native + suffix + std::to_string(n);
    if (::renameat2(AT_FDCWD, native->c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0)
      return what + ": renamed to " + std::string(path) + suffix + std::to_string(n);
    err = errno;
  }
  return what + ": cannot be renamed (" + std::to_string(Win32FromErrno(err)) + ")";
}

}  // namespace tqv::fs
