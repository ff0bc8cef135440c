/*
 * Keeps the one process-wide run state in a function-local static and sends message pumping and
 * exit through hooks stored there, falling back to sleeping or std::exit.
 */
#include "movan/state/run_state.h"

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <thread>

namespace {

MVRunState& Instance() {
  static MVRunState state;
  return state;
}

}  // namespace

MVRunState& MVRun() { return Instance(); }

// Assigning a fresh state also clears every hook.
void MVRun_Reset() { Instance() = MVRunState(); }

void MVApp_PumpOne() {
  if (auto pump = Instance().pumpOneMessage) pump();
}

int MVApp_PumpMessages(int seconds) {
  MVRunState& s = Instance();
  if (s.pumpMessages) return s.pumpMessages(seconds);
  if (s.quit) return 0;
  // Polling every 20 ms lets a quit end the wait early; seconds <= 0 does not wait.
  if (seconds > 0) {
    const std::time_t start = std::time(nullptr);
    while (std::time(nullptr) - start < seconds && !s.quit) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return s.quit ? 0 : 1;
}

void MVApp_Exit(int code) {
  if (auto hook = Instance().exitProgram) hook(code);
  std::exit(code);
}

bool MVInit_UnitActionIs(const char* first, const char* second) {
  const MVRunState& s = Instance();
  return s.unitMode == 7 && (s.unitAction == first || s.unitAction == second);
}
