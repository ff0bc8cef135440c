// The communication dialog server Linkpane: the installed program
// registers itself (class, AppID and type library).
#include "Linkpn/LinkpaneRegistration.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepLinkpane() { return RegisterInstalledProgram(CLSID_CommObj, linkpane::kServerProgramName); }

}  // namespace tqv::setup
