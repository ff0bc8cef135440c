#include "synchronizer/RunState.h"

namespace synchronizer {
namespace {
RunState* g_state = nullptr;
}

RunState& State() {
  if (g_state == nullptr) g_state = new RunState();  // lives to the end of the process
  return *g_state;
}

void ResetState() {
  RunState& s = State();
  s.textServer = nullptr;
  s.moduleDatabase.Close();
  s = RunState();
}

}  // namespace synchronizer
