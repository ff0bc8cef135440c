#include "platform/fs/named_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/base/error_text.h"
#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/open_for_reading.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

// "cannot be written: " and the system's text of the error.
std::string CannotWrite(DWORD error) {
  const std::string text = tqv::base::SystemMessageText(error);
  return "cannot be written: " + (text.empty() ? "error " + std::to_string(error) : text);
}

// As many links as the system follows in one name.
constexpr int kMostLinks = 40;

OutputPlace Refused(DWORD error, std::string why) {
  SetLastError(error);
  OutputPlace place;
  place.why = std::move(why);
  return place;
}

OutputPlace File(std::string native) {
  OutputPlace place;
  place.kind = OutputPlace::Kind::kFile;
  place.file = std::move(native);
  return place;
}

OutputPlace Stream(int fd) {
  OutputPlace place;
  place.kind = OutputPlace::Kind::kStream;
  place.stream = fd;
  return place;
}

std::string OwnName(int fd) {
  char name[32];
  std::snprintf(name, sizeof name, "/proc/self/fd/%d", fd);
  return name;
}

// The text a link holds; empty when it is none.
std::string LinkText(const std::string& link) {
  std::string text(4096, '\0');
  const ssize_t n = ::readlink(link.c_str(), text.data(), text.size());
  if (n <= 0 || static_cast<size_t>(n) >= text.size()) return {};
  text.resize(static_cast<size_t>(n));
  return text;
}

// The file a chain of links from native leads to when it leads to nothing
// yet (its last link names a file not made): that file's native path;
// empty when the chain does not end (or is too long).
std::string EndOfLinks(std::string native) {
  for (int n = 0; n < kMostLinks; ++n) {
    struct stat st;
    if (::lstat(native.c_str(), &st) != 0) return native;
    if (!S_ISLNK(st.st_mode)) return {};
    const std::string text = LinkText(native);
    if (text.empty()) return {};
    native = text.front() == '/' ? text : JoinNative(ParentOf(native), text);
  }
  return {};
}

// The pipe or device found as the path descriptor `found`, opened to write
// to as a stream; never waits for a reader.
OutputPlace OpenStream(int found, bool pipe) {
  const int fd = ::open(OwnName(found).c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    const int err = errno;
    if (err == ENXIO && pipe) return Refused(ERROR_BROKEN_PIPE, "is a pipe that nobody reads");
    const DWORD error = Win32FromErrno(err);
    return Refused(error, CannotWrite(error));
  }
  // Writes wait for the reader as a pipe's writer's do.
  ::fcntl(fd, F_SETFL, 0);
  return Stream(fd);
}

}  // namespace

OutputPlace FindOutputPlace(std::string_view path, Dash dash) {
  if (dash == Dash::kStandardOutput && path == "-") {
    const int fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 0);
    if (fd < 0) return Refused(Win32FromErrno(errno), "is the standard output, which is closed");
    return Stream(fd);
  }
  auto native = ToNative(path);
  // A name that leads nowhere (an unknown drive): the system's error says why.
  if (!native) return Refused(GetLastError(), "");
  // What the name leads to, found as a path descriptor (nothing is opened
  // by that), and only that very thing is opened.
  const int found = ::open(native->c_str(), O_PATH | O_CLOEXEC);
  if (found < 0) {
    const int err = errno;
    if (err == ELOOP) return Refused(ERROR_ACCESS_DENIED, "is a symbolic link that leads round in a circle");
    // Nothing there, or a link to a file not made yet (which is made), or
    // a folder on the way missing (the file's writer says so).
    struct stat st;
    if (err != ENOENT || ::lstat(native->c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return File(*native);
    std::string end = EndOfLinks(*native);
    if (end.empty()) return Refused(ERROR_ACCESS_DENIED, "is a symbolic link that leads round in a circle");
    return File(std::move(end));
  }
  struct stat st;
  if (::fstat(found, &st) != 0) {
    const int err = errno;
    ::close(found);
    return Refused(Win32FromErrno(err), "cannot be looked at");
  }
  OutputPlace place;
  if (S_ISREG(st.st_mode)) {
    // The name itself, or the file a link in its place leads to (its path
    // as the system knows the open file).
    struct stat own;
    const bool link = ::lstat(native->c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    place = File(link ? LinkText(OwnName(found)) : *native);
    if (place.file.empty()) place = Refused(ERROR_ACCESS_DENIED, "is a symbolic link whose file cannot be named");
  } else if (S_ISFIFO(st.st_mode) || S_ISCHR(st.st_mode)) {
    place = OpenStream(found, S_ISFIFO(st.st_mode));
  } else {
    place = Refused(ERROR_ACCESS_DENIED, std::string("is ") + ModeNoun(st.st_mode) + ", not a file");
  }
  const DWORD error = GetLastError();
  ::close(found);
  SetLastError(error);
  return place;
}

bool WriteNamedOutput(std::string_view path, std::string_view data, std::string* why, Dash dash) {
  AtomicFile file(AtomicFile::Named{path, dash});
  if (file.ok() && file.Write(data) && file.Commit()) return true;
  const DWORD error = GetLastError();
  if (why) *why = file.refusal().empty() ? CannotWrite(error) : file.refusal();
  SetLastError(error);
  return false;
}

}  // namespace tqv::fs
