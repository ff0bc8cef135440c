// FILETIME, SYSTEMTIME and the times of files.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"
#include "platform/fs/file_api.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace {

constexpr ULONGLONG kTicksPerSecond = 10000000ULL;
constexpr ULONGLONG kTicksPerMs = 10000ULL;
constexpr std::int64_t kUnixEpochSeconds = 11644473600LL;  // 1601-01-01 .. 1970-01-01
constexpr std::int64_t kDaysTo1970 = 134774;               // days 1601-01-01 .. 1970-01-01

// Days since 1970-01-01 of a date in the proleptic Gregorian calendar.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years are counted from March, so February and its leap day fall at a year's end; January and
  // February belong to the year before.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Day of that March-based year: 1 March is 0 and 1 January is 306.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  // Traced for 1970-01-01: y becomes 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 +
  // 135080 - 719468 gives 0.
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // The inverse of DaysFromCivil: day 0 comes back as 1970-01-01, and day -134774 as 1601-01-01.
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  // mp counts months from March, so 10 and 11 become January and February of the next year.
  m = mp < 10 ? mp + 3 : mp - 9;
  y += m <= 2;
}

bool IsLeap(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysInMonth(unsigned y, unsigned m) {
  static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // m must lie in 1..12. A leap year gives February 29, as 2000 and 2024 do but 1900 does not.
  return m == 2 && IsLeap(y) ? 29 : days[m - 1];
}

// Seconds east of UTC of the local time zone at the given Unix time.
long LocalOffsetAt(time_t t) {
  struct tm tm {};
  ::localtime_r(&t, &tm);
  // tm_gmtoff is the offset in seconds that localtime_r found, daylight saving included; 3600
  // means one hour east.
  return tm.tm_gmtoff;
}

}  // namespace

namespace tqv::fs {

ULONGLONG FileTimeToUInt64(const FILETIME& ft) {
  return (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
}

FILETIME UInt64ToFileTime(ULONGLONG v) {
  FILETIME ft;
  ft.dwLowDateTime = static_cast<DWORD>(v);
  ft.dwHighDateTime = static_cast<DWORD>(v >> 32);
  return ft;
}

FILETIME UnixToFileTime(std::int64_t seconds, std::int64_t nanoseconds) {
  std::int64_t s = seconds + kUnixEpochSeconds;
  // Times before 1601 cannot be a FILETIME and become zero.
  if (s < 0) return FILETIME{};
  // Nanoseconds are cut to 100 ns ticks: Unix 0 with 150 ns gives 116444736000000001 ticks.
  return UInt64ToFileTime(static_cast<ULONGLONG>(s) * kTicksPerSecond +
                          static_cast<ULONGLONG>(nanoseconds / 100));
}

namespace {

struct timespec FileTimeToTimespec(const FILETIME& ft) {
  ULONGLONG v = FileTimeToUInt64(ft);
  struct timespec ts;
  // FILETIMEs before 1970 give a negative tv_sec.
  ts.tv_sec = static_cast<time_t>(static_cast<std::int64_t>(v / kTicksPerSecond) - kUnixEpochSeconds);
  // The remainder keeps tv_nsec within 0..999999900, always a multiple of 100.
  ts.tv_nsec = static_cast<long>((v % kTicksPerSecond) * 100);
  return ts;
}

}  // namespace

bool GetFileTime(std::string_view path, FILETIME* creation, FILETIME* lastAccess, FILETIME* lastWrite) {
  auto native = ToNative(path);
  if (!native) return false;
  struct statx sx;
  // With no flags, statx follows links, and it asks for the birth time besides the basic times.
  if (::statx(AT_FDCWD, native->c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) {
    SetErrnoError(errno, *native);
    return false;
  }
  if (creation) {
    // File systems that keep no birth time leave STATX_BTIME out of the mask, and the last write
    // time stands in.
    if (sx.stx_mask & STATX_BTIME) {
      *creation = UnixToFileTime(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec);
    } else {
      *creation = UnixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
    }
  }
  if (lastAccess) *lastAccess = UnixToFileTime(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  if (lastWrite) *lastWrite = UnixToFileTime(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  return true;
}

bool SetFileTime(std::string_view path, const FILETIME*, const FILETIME* lastAccess, const FILETIME* lastWrite) {
  auto native = ToNative(path);
  if (!native) return false;
  struct timespec times[2];
  // UTIME_OMIT leaves a time untouched, so a null pointer keeps that time; creation is never set.
  times[0].tv_nsec = UTIME_OMIT;
  times[1].tv_nsec = UTIME_OMIT;
  if (lastAccess) times[0] = FileTimeToTimespec(*lastAccess);
  if (lastWrite) times[1] = FileTimeToTimespec(*lastWrite);
  // Links are followed, since no AT_SYMLINK_NOFOLLOW is passed.
  if (::utimensat(AT_FDCWD, native->c_str(), times, 0) != 0) {
    SetErrnoError(errno, *native);
    return false;
  }
  return true;
}

}  // namespace tqv::fs

BOOL FileTimeToSystemTime(const FILETIME* fileTime, SYSTEMTIME* systemTime) {
  if (!fileTime || !systemTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG v = tqv::fs::FileTimeToUInt64(*fileTime);
  // Values with the top bit set are refused with the invalid-parameter error.
  if (v >= 0x8000000000000000ULL) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG totalMs = v / kTicksPerMs;
  std::int64_t days = static_cast<std::int64_t>(totalMs / 86400000ULL);
  ULONGLONG msOfDay = totalMs % 86400000ULL;
  std::int64_t y;
  unsigned m, d;
  // days counts from 1601, so it is moved to the 1970 base CivilFromDays uses; FILETIME 0 gives
  // 1601-01-01 00:00:00.000.
  CivilFromDays(days - kDaysTo1970, y, m, d);
  systemTime->wYear = static_cast<WORD>(y);
  systemTime->wMonth = static_cast<WORD>(m);
  systemTime->wDay = static_cast<WORD>(d);
  systemTime->wDayOfWeek = static_cast<WORD>((days + 1) % 7);  // 1601-01-01 was a Monday
  systemTime->wHour = static_cast<WORD>(msOfDay / 3600000ULL);
  systemTime->wMinute = static_cast<WORD>(msOfDay / 60000ULL % 60);
  systemTime->wSecond = static_cast<WORD>(msOfDay / 1000ULL % 60);
  systemTime->wMilliseconds = static_cast<WORD>(msOfDay % 1000);
  return TRUE;
}

BOOL SystemTimeToFileTime(const SYSTEMTIME* st, FILETIME* fileTime) {
  // DaysInMonth is reached only after the month has passed 1..12, so its table index stays in
  // range; wDayOfWeek is not read.
  if (!st || !fileTime || st->wYear < 1601 || st->wYear > 30827 || st->wMonth < 1 || st->wMonth > 12 ||
      st->wDay < 1 || st->wDay > DaysInMonth(st->wYear, st->wMonth) || st->wHour > 23 ||
      st->wMinute > 59 || st->wSecond > 59 || st->wMilliseconds > 999) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Example: 1970-01-01 gives 0 + 134774 days, then 134774 * 86400000 ms * 10000 ticks, the same
  // 116444736000000000 as Unix time 0.
  std::int64_t days = DaysFromCivil(st->wYear, st->wMonth, st->wDay) + kDaysTo1970;
  ULONGLONG ms = static_cast<ULONGLONG>(days) * 86400000ULL + st->wHour * 3600000ULL +
                 st->wMinute * 60000ULL + st->wSecond * 1000ULL + st->wMilliseconds;
  *fileTime = tqv::fs::UInt64ToFileTime(ms * kTicksPerMs);
  return TRUE;
}

BOOL FileTimeToLocalFileTime(const FILETIME* fileTime, FILETIME* localFileTime) {
  if (!fileTime || !localFileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ULONGLONG v = tqv::fs::FileTimeToUInt64(*fileTime);
  time_t unix = static_cast<time_t>(static_cast<std::int64_t>(v / kTicksPerSecond) - kUnixEpochSeconds);
  // The offset in force at that UTC moment is added: +3600 seconds adds 36000000000 ticks, and a
  // result below zero becomes 0.
  std::int64_t shifted = static_cast<std::int64_t>(v) + LocalOffsetAt(unix) * static_cast<std::int64_t>(kTicksPerSecond);
  *localFileTime = tqv::fs::UInt64ToFileTime(static_cast<ULONGLONG>(shifted < 0 ? 0 : shifted));
  return TRUE;
}

BOOL LocalFileTimeToFileTime(const FILETIME* localFileTime, FILETIME* fileTime) {
  if (!localFileTime || !fileTime) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::int64_t v = static_cast<std::int64_t>(tqv::fs::FileTimeToUInt64(*localFileTime));
  // The offset that applies at the UTC moment this local time stands for:
  // guess with the offset at the local value, then correct once.
  time_t guess = static_cast<time_t>(v / static_cast<std::int64_t>(kTicksPerSecond) - kUnixEpochSeconds);
  // With an offset of +3600, the second lookup is at guess - 3600, near the real UTC moment; it
  // differs from the first only close to a change of offset.
  long off = LocalOffsetAt(guess - LocalOffsetAt(guess));
  std::int64_t utc = v - off * static_cast<std::int64_t>(kTicksPerSecond);
  *fileTime = tqv::fs::UInt64ToFileTime(static_cast<ULONGLONG>(utc < 0 ? 0 : utc));
  return TRUE;
}

void GetSystemTimeAsFileTime(FILETIME* fileTime) {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  *fileTime = tqv::fs::UnixToFileTime(ts.tv_sec, ts.tv_nsec);
}
