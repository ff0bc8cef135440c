// The module server QmdVkx700: its class registration (written by the
// program itself through "-RegServer") and the module key's ServerCLSID.
#include "platform/com/guid.h"
#include "platform/fs/file_api.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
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

  // A registration whose program exists is kept; else the program beside
  // this one registers itself.
  std::string registered;
  if (HasLiveRegistration(*com::ParseGuid(kServerClsid), "LocalServer32", &registered))
    return {true, summary + "; QmdVkx700 kept"};
  const std::string program = fs::Join(BuiltProgramsDir(), kServerProgram);
  if (GetFileAttributesA(program.c_str()) == INVALID_FILE_ATTRIBUTES)
    return {false, "the module server " + program + " is missing"};
  process::StartInfo info;
  info.program = program;
  info.args = {"-RegServer"};
  info.environment = {{"TQV_MACHINE", machine::Root().string()}};
  auto p = process::Process::Start(info);
  if (!p || !p->Wait(30000) || p->ExitCode() != 0) return {false, "QmdVkx700 -RegServer failed"};
  return {true, summary + "; QmdVkx700 registered"};
}

}  // namespace tqv::setup
