#pragma once
// Time zones the tests run under: without daylight rules, and with the
// Central European and the US Eastern rules (POSIX forms, so that no zone
// database is needed). ScopedTimeZone sets TZ for this process and the
// programs it starts, and puts the old value back.
#include <stdlib.h>
#include <time.h>

#include <string>

namespace movan::testing {

inline const char* const kTestZones[] = {"UTC0", "CET-1CEST,M3.5.0,M10.5.0/3", "EST5EDT,M3.2.0,M11.1.0"};

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    const char* old = ::getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    ::setenv("TZ", zone, 1);
    ::tzset();
  }
  ~ScopedTimeZone() {
    if (had_) ::setenv("TZ", old_.c_str(), 1);
    else ::unsetenv("TZ");
    ::tzset();
  }
  ScopedTimeZone(const ScopedTimeZone&) = delete;
  ScopedTimeZone& operator=(const ScopedTimeZone&) = delete;

 private:
  bool had_ = false;
  std::string old_;
};

}  // namespace movan::testing
