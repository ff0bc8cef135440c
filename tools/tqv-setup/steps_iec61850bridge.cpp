// The IEC 61850 bridge's class registration: its in-process server library
// is the one set-up installed.
#include "outside/iec61850bridge/bridge_registration.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepIec61850Bridge() {
  return RegisterInstalledLibrary(CLSID_Iec61850Bridge, tqv::iec61850bridge::kServerLibrary,
                                      tqv::iec61850bridge::RegisterBridge);
}

}  // namespace tqv::setup
