#include "qrbbus/app/clock.h"

#include <thread>

#include "platform/process/process.h"

namespace qrbbus {

DWORD SystemClock::Now() { return GetTickCount(); }

SYSTEMTIME SystemClock::LocalTime() {
  SYSTEMTIME t;
  GetLocalTime(&t);
  return t;
}

// A short sleep rather than a bare yield: the wait it serves lasts reply
// time-outs, and a spinning thread would take a core from the line's peer.
void SystemClock::Yield() { std::this_thread::sleep_for(std::chrono::milliseconds(1)); }

}  // namespace qrbbus
