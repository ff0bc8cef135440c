/*
 * Writes developer log files through one POSIX descriptor guarded by a mutex. Open converts the
 * path with tqv::fs::ToNative, makes the parent folder, opens with O_APPEND and swaps in the new
 * descriptor only after the open succeeded. Write loops until every byte is written, and WriteLine
 * turns line ends into CR LF before one Write. Failures set the last error, with errno mapped to a
 * Win32 code. LocalNow fills a SYSTEMTIME that Timestamp and TimestampMs format.
 */
#include "platform/log/log_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace tqv::log {

LogFile::~LogFile() { Close(); }

bool LogFile::Open(std::string_view path, Mode mode) {
  auto native = tqv::fs::ToNative(path);
  if (!native) return false;
  // The result of making the folder is not checked; if it could not be made, the open below fails
  // and reports its errno.
  if (const std::string parent = tqv::fs::ParentOf(*native); !parent.empty()) tqv::fs::MakeFolders(parent);
  int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC;
  if (mode == Mode::Truncate) flags |= O_TRUNC;
  int fd = ::open(native->c_str(), flags, 0644);
  if (fd < 0) {
    SetLastError(tqv::fs::Win32FromErrno(errno));
    return false;
  }
  // The old descriptor is replaced only here, under the lock, so a failed open above leaves a file
  // already open usable.
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
  return true;
}

void LogFile::Close() {
  std::lock_guard lock(mutex_);
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

bool LogFile::IsOpen() const {
  std::lock_guard lock(mutex_);
  return fd_ >= 0;
}

bool LogFile::WriteLine(std::string_view text) {
  // "a\nb" becomes "a\r\nb\r\n" and is handed to Write as one buffer.
  std::string line = ToCrLf(text);
  line += "\r\n";
  return Write(line);
}

bool LogFile::Write(std::string_view bytes) {
  std::lock_guard lock(mutex_);
  if (fd_ < 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return false;
  }
  const char* p = bytes.data();
  size_t left = bytes.size();
  // write may take fewer bytes than asked, so p advances by what it took until left reaches 0; an
  // interrupted call is retried.
  while (left > 0) {
    ssize_t n = ::write(fd_, p, left);
    if (n < 0) {
      if (errno == EINTR) continue;
      SetLastError(tqv::fs::Win32FromErrno(errno));
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

std::string ToCrLf(std::string_view text) {
  std::string out;
  // The 8 bytes leave room for a few inserted CRs; more only make the string grow.
  out.reserve(text.size() + 8);
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is added only before an LF that has no CR before it; at i == 0 there is no earlier byte
    // to look at.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

SYSTEMTIME LocalNow() {
  timespec ts{};
  ::clock_gettime(CLOCK_REALTIME, &ts);
  tm parts{};
  ::localtime_r(&ts.tv_sec, &parts);
  SYSTEMTIME t;
  t.wYear = static_cast<WORD>(parts.tm_year + 1900);
  t.wMonth = static_cast<WORD>(parts.tm_mon + 1);
  t.wDayOfWeek = static_cast<WORD>(parts.tm_wday);
  t.wDay = static_cast<WORD>(parts.tm_mday);
  t.wHour = static_cast<WORD>(parts.tm_hour);
  t.wMinute = static_cast<WORD>(parts.tm_min);
  t.wSecond = static_cast<WORD>(parts.tm_sec);
  // Nanoseconds cut down to milliseconds: 123456789 ns gives 123.
  t.wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
  return t;
}

std::string Timestamp(const SYSTEMTIME& t) {
  // Each field is widened to unsigned to match %u.
  return tqv::text::Format("%04u-%02u-%02u %02u:%02u:%02u", unsigned{t.wYear}, unsigned{t.wMonth},
                           unsigned{t.wDay}, unsigned{t.wHour}, unsigned{t.wMinute}, unsigned{t.wSecond});
}

std::string TimestampMs(const SYSTEMTIME& t) {
  return Timestamp(t) + tqv::text::Format(".%03u", unsigned{t.wMilliseconds});
}

}  // namespace tqv::log
