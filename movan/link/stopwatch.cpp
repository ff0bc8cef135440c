// The bus link's stopwatch: elapsed milliseconds on a monotonic clock, shared
// by the reply readers and the transfer status. The earlier build counts
// whole seconds (the difference of the two times, each cut to its second),
// still given in milliseconds so that every caller keeps one unit.
#include <chrono>

#include "movan/link/bus_link.h"
#include "movan/state/run_state.h"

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
  if (MVInit_IsEarlierBuild()) {
    using std::chrono::seconds;
    const auto whole = std::chrono::floor<seconds>(now) - std::chrono::floor<seconds>(Started());
    return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(whole).count());
  }
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - Started()).count());
}
