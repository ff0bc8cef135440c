// The zip control's class registration: its in-process server library is
// the one set-up installed.
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepZipControl() {
  return RegisterInstalledLibrary(CLSID_PolarZIP, tqv::zipcontrol::kServerLibrary, tqv::zipcontrol::RegisterZipControl);
}

}  // namespace tqv::setup
