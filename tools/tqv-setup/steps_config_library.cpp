// The class registration of the module's configuration library
// QmdVkx700Config: its in-process server library is the one set-up
// installed.
#include "platform/com/activation.h"
#include "qmdvkx700config/ConfigRegistration.h"
#include "qmdvkx700config/qmdvkx700config.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepConfigLibrary() {
  return RegisterInstalledLibrary(CLSID_QmdVkx700ConfigObj, qmd::kConfigServerFileName, [](const std::string& library) {
    return tqv::com::RegisterServerClass(qmd::ConfigClassRegistration(library));
  });
}

}  // namespace tqv::setup
