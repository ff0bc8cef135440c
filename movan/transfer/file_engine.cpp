// CFileEngine: the abstract file operations and the date conversions.
#include "movan/transfer/file_engine.h"

#include "movan/comlink/library_error.h"

namespace movan {
namespace {

constexpr long kUnixEpochDay = 2440588;  // Julian day number of 1970-01-01

}  // namespace

CFileEngine::CFileEngine() = default;
CFileEngine::~CFileEngine() = default;

// Each abstract operation hands LibraryError its own source line, so the box tells which operation
// was called on the base.
int CFileEngine::Init(const char*, const char*) { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::OpenFile(const char*, const char*) { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::CloseFile() { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::Seek(long, int) { LibraryError(kTransferUnit, __LINE__); }
long CFileEngine::Tell() { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::SetTime() { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::ReadTime() { LibraryError(kTransferUnit, __LINE__); }
long CFileEngine::GetSize() { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::NextFile() { LibraryError(kTransferUnit, __LINE__); }
long CFileEngine::Write(const void*, long) { LibraryError(kTransferUnit, __LINE__); }
long CFileEngine::Read(void*, long) { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::WriteByte(int) { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::ReadByte() { LibraryError(kTransferUnit, __LINE__); }
int CFileEngine::Flush() { LibraryError(kTransferUnit, __LINE__); }

// With -1 stored, the next GetSize looks the size up again instead of giving the kept value.
void CFileEngine::ForgetSize() { m_size = -1; }
// The pointer stays valid only until m_name is next assigned.
const char* CFileEngine::CurrentName() { return m_name.c_str(); }

// UTC throughout: the offered time of a transfer is seconds since 1970 in
// UTC, and so is a file's modification time.
void CFileEngine::SetUnixTime(long seconds) {
  long days = seconds / 86400;
  long rest = seconds % 86400;
  // Division truncates toward zero, so a time before 1970 leaves a negative rest and one day is
  // borrowed: -1 gives days -1 and rest 86399, that is 23:59:59 on 1969-12-31.
  if (rest < 0) {
    rest += 86400;
    --days;
  }
  SetJulianDay(days + kUnixEpochDay);
  m_hour = static_cast<int>(rest / 3600);
  m_minute = static_cast<int>(rest / 60 % 60);
  m_second = static_cast<int>(rest % 60);
}

void CFileEngine::SetJulianDay(long day) {
  // Every division here must truncate; traced for 2440588, the steps give n 68, i 69, j 11, then
  // day 1, month 11 + 2 - 12 = 1 and year 100 * (68 - 49) + 69 + 1 = 1970.
  long l = day + 68569;
  long n = 4 * l / 146097;
  l = l - (146097 * n + 3) / 4;
  long i = 4000 * (l + 1) / 1461001;
  l = l - 1461 * i / 4 + 31;
  long j = 80 * l / 2447;
  m_day = static_cast<int>(l - 2447 * j / 80);
  l = j / 11;
  m_month = static_cast<int>(j + 2 - 12 * l);
  m_year = static_cast<int>(100 * (n - 49) + i + l);
}

long CFileEngine::GetUnixTime() {
  long seconds = (GetJulianDay() - kUnixEpochDay) * 86400 + m_hour * 3600L + m_minute * 60L + m_second;
  // Times before 1970 are clamped, so 1969-12-31 23:59:59, which is -1 s, gives 0.
  return seconds < 0 ? 0 : seconds;
}

long CFileEngine::GetJulianDay() {
  long y = m_year, m = m_month, d = m_day;
  // (m - 14) / 12 is -1 for January and February and 0 otherwise, so they count as months of the
  // year before; for 1970-01-01 the terms give 1 - 32075 + 2472377 + 336 - 51 = 2440588.
  return d - 32075 + 1461 * (y + 4800 + (m - 14) / 12) / 4 + 367 * (m - 2 - (m - 14) / 12 * 12) / 12 -
         3 * ((y + 4900 + (m - 14) / 12) / 100) / 4;
}

// Fields are stored without a range check; the conversions take them as they are.
void CFileEngine::SetDateTime(int year, int month, int day, int hour, int minute, int second) {
  m_year = year;
  m_month = month;
  m_day = day;
  m_hour = hour;
  m_minute = minute;
  m_second = second;
}

void CFileEngine::GetDateTime(int* year, int* month, int* day, int* hour, int* minute, int* second) {
  *year = m_year;
  *month = m_month;
  *day = m_day;
  *hour = m_hour;
  *minute = m_minute;
  *second = m_second;
}

}  // namespace movan
