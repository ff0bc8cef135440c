#include "platform/com/process_state.h"

namespace tqv::com::detail {

ProcessState& Process() {
  static ProcessState* state = new ProcessState;  // lives until the process ends
  return *state;
}

ThreadState& Thread() {
  thread_local ThreadState state;
  return state;
}

}  // namespace tqv::com::detail
