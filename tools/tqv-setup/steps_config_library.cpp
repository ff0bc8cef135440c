// The class registration of the module's configuration library
// QmdVkx700Config: its in-process server library is the one beside this
// program.
#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/fs/file_api.h"
#include "qmdvkx700config/ConfigRegistration.h"
#include "qmdvkx700config/qmdvkx700config.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepConfigLibrary() {
  StepResult r;
  const std::string folder = BuiltProgramsDir();
  const std::string library =
      folder + (!folder.empty() && folder[0] == '/' ? "/" : "\\") + qmd::kConfigServerFileName;
  std::string registered;
  const bool present =
      tqv::com::ReadClassesRootDefault(
          "CLSID\\" + tqv::com::GuidToString(CLSID_QmdVkx700ConfigObj) + "\\InprocServer32", &registered) &&
      !registered.empty() && GetFileAttributesA(registered.c_str()) != INVALID_FILE_ATTRIBUTES;
  if (present) {
    r.summary = "kept " + registered;
    return r;
  }
  if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES) {
    r.ok = false;
    r.summary = "server library not found: " + library;
    return r;
  }
  if (FAILED(tqv::com::RegisterServerClass(qmd::ConfigClassRegistration(library)))) {
    r.ok = false;
    r.summary = "cannot register " + library;
    return r;
  }
  r.summary = "registered " + library;
  return r;
}

}  // namespace tqv::setup
