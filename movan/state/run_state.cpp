#include "movan/state/run_state.h"

#include <cstdlib>

namespace {

MVRunState& Instance() {
  static MVRunState state;
  return state;
}

}  // namespace

MVRunState& MVRun() { return Instance(); }

void MVRun_Reset() { Instance() = MVRunState(); }

void MVApp_PumpOne() {
  if (auto pump = Instance().pumpOneMessage) pump();
}

void MVApp_Exit(int code) {
  if (auto hook = Instance().exitProgram) hook(code);
  std::exit(code);
}

bool MVInit_UnitActionIs(const char* first, const char* second) {
  const MVRunState& s = Instance();
  return s.unitMode == 7 && (s.unitAction == first || s.unitAction == second);
}
