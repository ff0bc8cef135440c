// The bus link's stopwatch: elapsed milliseconds on a monotonic clock, shared
// by the reply readers and the transfer status.
#include <chrono>

#include "movan/link/bus_link.h"

namespace {

using Clock = std::chrono::steady_clock;

Clock::time_point& Started() {
  static Clock::time_point started = Clock::now();
  return started;
}

}  // namespace

long MVLink_Stopwatch(int start) {
  auto now = Clock::now();
  if (start) {
    Started() = now;
    return 0;
  }
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - Started()).count());
}
