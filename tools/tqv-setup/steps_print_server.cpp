// The class registration of the print server Inkwell: its in-process server
// library is the one set-up installed.
#include "inkwell/InkwellRegistration.h"
#include "inkwell/inkwell.h"
#include "platform/com/activation.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepPrintServer() {
  return RegisterInstalledLibrary(CLSID_InkwellBase, inkwell::kServerFileName, [](const std::string& library) {
    return tqv::com::RegisterServerClass(inkwell::InkwellRegistration(library));
  });
}

}  // namespace tqv::setup
