// The zip control's class registration: its in-process server library is
// the one beside this program.
#include <filesystem>

#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepZipControl() {
  StepResult r;
  char self[MAX_PATH] = {};
  GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string folder = tqv::fs::ParentOf(self);
  const std::string library =
      folder + (!folder.empty() && folder[0] == '/' ? "/" : "\\") + tqv::zipcontrol::kServerLibrary;
  std::string registered;
  const bool present = tqv::com::ReadClassesRootDefault(
                           "CLSID\\" + tqv::com::GuidToString(CLSID_PolarZIP) + "\\InprocServer32", &registered) &&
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
  if (FAILED(tqv::zipcontrol::RegisterZipControl(library))) {
    r.ok = false;
    r.summary = "cannot register " + library;
    return r;
  }
  r.summary = "registered " + library;
  return r;
}

}  // namespace tqv::setup
