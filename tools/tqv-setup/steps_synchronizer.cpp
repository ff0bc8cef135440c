// The instance synchronizer prjQMTSynchronizer: its class registration,
// written by the program itself through "-RegServer".
#include "synchronizer/SynchronizerRegistration.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepSynchronizer() {
  return RegisterInstalledProgram(CLSID_clsQMTSynchronizer, synchronizer::kServerProgramName);
}

}  // namespace tqv::setup
