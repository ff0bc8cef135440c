// The parameter tool client QmtClient: its class registration, written by
// the program itself through "-RegServer". The print server double the
// client's tests use is never registered here. The tool starters look for
// the client's program as QmtBase "InstanceDir" + "QmtClient.exe": when no
// file is there, a link to the registered program is made. The option file
// generator GenerateOptFile (an in-process server the client's Terminal
// Options creates) is registered with it: a live registration is kept.
#include "Qmtclient/qmtclient.h"
#include "outside/generateopt/generate_opt_file_object.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

namespace {

StepResult RegisterGenerateOptFile() {
  std::string registered;
  if (HasLiveRegistration(CLSID_GenerateOptFile, "InprocServer32", &registered)) return {true, "GenerateOptFile kept"};
  const std::string server = tqv::fs::Join(BuiltProgramsDir(), generateopt::kServerFileName);
  if (!tqv::fs::Exists(server))
    return {false, "the option file generator " + server + " is missing"};
  if (FAILED(com::RegisterServerClass(generateopt::GenerateOptFileRegistration(server))))
    return {false, "cannot register GenerateOptFile"};
  return {true, "GenerateOptFile registered"};
}

}  // namespace

StepResult StepClient() {
  StepResult r = RegisterProgramBesideSetup(CLSID_QmtClientObj, "QmtClient");
  std::string server;
  if (!r.ok) return r;
  const StepResult generator = RegisterGenerateOptFile();
  r.summary += "; " + generator.summary;
  if (!generator.ok) {
    r.ok = false;
    return r;
  }
  if (!HasLiveRegistration(CLSID_QmtClientObj, "LocalServer32", &server)) return r;
  const std::string program = std::string(layout::kQmtDir) + "\\QmtClient.exe";
  if (tqv::fs::Exists(program)) return r;
  auto native = tqv::fs::ToNative(server);
  if (!native || !tqv::fs::MakeLink(*native, std::string(layout::kQmtDir) + "\\QmtClient")) {
    r.ok = false;
    r.summary += "; cannot link " + program;
    return r;
  }
  r.summary += "; linked " + program;
  return r;
}

}  // namespace tqv::setup
