#pragma once
// Time values with a millisecond part: arithmetic, comparison, conversion
// to and from sample numbers and calendar times (local time).
#include <cstdint>

#include "zentrix/records/zx_types.h"

// Sum (op '+') or difference (op '-') with the milliseconds carried or
// borrowed into 0..999. Another operator gives 0 (failure), else 1.
int ZXtimeAdd(ZXtime& out, ZXtime a, char op, ZXtime b);

// Relation '<', '=' or '>': 1 when it holds (seconds first, then
// milliseconds), else 0; another operator gives 0.
int ZXtimeCompare(ZXtime a, char op, ZXtime b);

// rate x (seconds + ms / 1000), rounded to the nearest whole number with
// halves away from zero; the magnitude of a negative time is converted.
std::int64_t ZXtimeToSamples(ZXtime t, int rate);

// Time of the 1-based sample n at the rate: (n-1)/rate seconds and
// ((n-1) mod rate) x 1000 / rate milliseconds, cut to a whole number (the
// product taken first, as the COMTRADE writer does). A rate of 0 or below
// gives 0 s.
ZXtime ZXtimeOfSample(std::int64_t n, int rate);

// Builds a local time. year/month(0..11)/day all 0: a time of day only.
// Years 0..69 are 2000..2069, 70..1969 are years since 1900 (70..99 are
// 1970..1999), 1970 and above are full years. Returns 0 when the date
// cannot be converted, else 1.
int ZXtimeMake(int year, int month, int day, int hour, int minute, int second, int ms, ZXtime& out);

// Splits into local calendar fields: year since 1900, month 0..11, day,
// hour, minute, second, milliseconds. Returns 0 when it cannot be split.
int ZXtimeSplit(ZXtime t, int& year, int& month, int& day, int& hour, int& minute, int& second, int& ms);

// 0 seconds and the given milliseconds as they are.
ZXtime ZXtimeOfMs(int ms);

// Signed difference a - b in milliseconds.
std::int64_t ZXtimeDiffMs(ZXtime a, ZXtime b);
// a + ms (ms may be negative), normalised.
ZXtime ZXtimeAddMs(ZXtime a, std::int64_t ms);
