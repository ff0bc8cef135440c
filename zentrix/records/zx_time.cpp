/*
 * Arithmetic on ZXtime values, which hold seconds plus a millisecond part. Normalise keeps that
 * part in 0..999 and carries into the seconds. Conversions to and from sample numbers round or
 * truncate as described at each step. Calendar conversions use the C library's local time through
 * mktime and localtime.
 */
#include "zentrix/records/zx_time.h"

#include <ctime>
#include <cstdlib>

namespace {

// C++ remainders follow the sign of the dividend, so a negative remainder borrows one second. For
// example, sec 5 with ms -1250 gives sec 4 and ms -250, then sec 3 and ms 750.
ZXtime Normalise(std::int64_t sec, std::int64_t ms) {
  sec += ms / 1000;
  ms %= 1000;
  if (ms < 0) {
    ms += 1000;
    sec -= 1;
  }
  return ZXtime{sec, static_cast<std::uint16_t>(ms)};
}

}  // namespace

int ZXtimeAdd(ZXtime& out, ZXtime a, char op, ZXtime b) {
  if (op == '+') {
    out = Normalise(a.sec + b.sec, static_cast<std::int64_t>(a.ms) + b.ms);
    return 1;
  }
  if (op == '-') {
    out = Normalise(a.sec - b.sec, static_cast<std::int64_t>(a.ms) - b.ms);
    return 1;
  }
  return 0;
}

int ZXtimeCompare(ZXtime a, char op, ZXtime b) {
  switch (op) {
    case '<':
      return (a.sec < b.sec || (a.sec == b.sec && a.ms < b.ms)) ? 1 : 0;
    case '=':
      return (a.sec == b.sec && a.ms == b.ms) ? 1 : 0;
    case '>':
      return (a.sec > b.sec || (a.sec == b.sec && a.ms > b.ms)) ? 1 : 0;
    default:
      return 0;
  }
}

std::int64_t ZXtimeToSamples(ZXtime t, int rate) {
  std::int64_t ms = t.sec * 1000 + t.ms;
  if (ms < 0) ms = -ms;
  std::int64_t r = rate < 0 ? -static_cast<std::int64_t>(rate) : rate;
  // rate x ms / 1000, halves away from zero.
  std::int64_t v = (ms * r * 2 + 1000) / 2000;
  return rate < 0 ? -v : v;
}

ZXtime ZXtimeOfSample(std::int64_t n, int rate) {
  if (rate <= 0) return ZXtime{};
  // Sample 1 is time 0. For example, n 201 at rate 600 gives rest 200 and 200000 / 600 = 333 ms.
  // Sample 0 gives second -1 with rest rate - 1.
  std::int64_t k = n - 1;
  std::int64_t sec = k / rate;
  std::int64_t rest = k % rate;
  if (rest < 0) {
    rest += rate;
    sec -= 1;
  }
  // Multiplied before it is divided: 1000 / rate cut to a whole number
  // gave 200 ms for 200 samples at 600 per second, 0 at 2000.
  std::int64_t ms = rest * 1000 / rate;
  return Normalise(sec, ms);
}

int ZXtimeMake(int year, int month, int day, int hour, int minute, int second, int ms, ZXtime& out) {
  // A time of day is not range-checked; it only adds hours, minutes and seconds.
  if (year == 0 && month == 0 && day == 0) {
    out.sec = (static_cast<std::int64_t>(hour) * 60 + minute) * 60 + second;
    out.ms = static_cast<std::uint16_t>(ms);
    return 1;
  }
  bool fourDigit1970 = year == 1970;
  int y;
  if (year >= 0 && year <= 69) {
    y = year + 100;
  } else if (year >= 70 && year <= 1969) {
    y = year;
  } else if (year >= 1971) {
    y = year - 1900;
  } else if (year == 1970) {
    y = 70;
  } else {
    return 0;
  }
  // For a two-digit year 70, only the hour is raised, and the minutes and seconds are kept.
  if (y == 70 && month == 0 && day == 1 && hour < 1) {
    // The first hour of 1970 lies before the epoch in zones east of UTC.
    hour = 1;
    if (fourDigit1970) {
      minute = 0;
      second = 0;
    }
  }
  std::tm tm{};
  tm.tm_year = y;
  tm.tm_mon = month;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  // With -1, mktime decides for itself whether daylight saving applies.
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == static_cast<std::time_t>(-1)) return 0;
  out.sec = static_cast<std::int64_t>(t);
  out.ms = static_cast<std::uint16_t>(ms);
  return 1;
}

int ZXtimeSplit(ZXtime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms) {
  std::time_t tt = static_cast<std::time_t>(t.sec);
  const std::tm* tm = std::localtime(&tt);
  if (tm == nullptr) {
    year = month = day = hour = minute = second = ms = 0;
    return 0;
  }
  year = tm->tm_year;
  month = tm->tm_mon;
  day = tm->tm_mday;
  hour = tm->tm_hour;
  minute = tm->tm_min;
  second = tm->tm_sec;
  ms = t.ms;
  return 1;
}

ZXtime ZXtimeOfMs(int ms) {
  ZXtime t;
  t.sec = 0;
  t.ms = static_cast<std::uint16_t>(ms);
  return t;
}

// For example, a {5 s, 100 ms} minus b {4 s, 900 ms} is 1000 - 800 = 200 ms.
std::int64_t ZXtimeDiffMs(ZXtime a, ZXtime b) {
  return (a.sec - b.sec) * 1000 + (static_cast<std::int64_t>(a.ms) - b.ms);
}

ZXtime ZXtimeAddMs(ZXtime a, std::int64_t ms) { return Normalise(a.sec, static_cast<std::int64_t>(a.ms) + ms); }
