// The class registration of the parameter view control QmtViewCtl: its
// in-process server library is the one set-up installed.
#include "platform/com/activation.h"
#include "qmtview/ViewRegistration.h"
#include "qmtview/qmtview.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepViewControl() {
  return RegisterInstalledLibrary(CLSID_QmtViewCtl, qmtview::kViewServerFileName, [](const std::string& library) {
    return tqv::com::RegisterServerClass(qmtview::ViewClassRegistration(library));
  });
}

}  // namespace tqv::setup
