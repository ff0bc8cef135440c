/*
 * Formats the local clock time as the logs' timestamp, taking day and month names from fixed
 * tables.
 */
#include "movan/logs/log_time.h"

#include "platform/process/process.h"
#include "platform/text/numbers.h"

std::string MVLog_TimeText() {
  static const char* const kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  SYSTEMTIME t;
  GetLocalTime(&t);
  const char* day = kDays[t.wDayOfWeek % 7];
  // Month 1 to 12 becomes index 0 to 11: March (3) gives 14 % 12 = 2, "Mar".
  const char* month = kMonths[(t.wMonth + 11) % 12];
  return tqv::text::Format("%s %s %2d %02d:%02d:%02d %d", day, month, t.wDay, t.wHour, t.wMinute, t.wSecond,
                           t.wYear);
}
