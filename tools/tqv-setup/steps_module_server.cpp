// The module server QmdVkx700: its class registration (written by the
// program itself through "-RegServer") and the module key's ServerCLSID.
#include "platform/com/guid.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

namespace {
constexpr const char* kServerProgram = "QmdVkx700";
constexpr const char* kServerClsid = "{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}";
}  // namespace

StepResult StepModuleServer() {
  KeyDefaults key(std::string(layout::kTqvKey) + "\\Qmt\\Modules\\VKx700");
  key.String("ServerCLSID", kServerClsid);
  if (!key.ok()) return {false, key.Summary("VKx700")};
  const std::string summary = key.Summary("VKx700");

  // A registration whose program exists on the machine is kept; else the
  // installed program registers itself.
  StepResult r = RegisterInstalledProgram(*com::ParseGuid(kServerClsid), kServerProgram);
  if (r.ok) r.summary = summary + "; " + r.summary;
  return r;
}

}  // namespace tqv::setup
