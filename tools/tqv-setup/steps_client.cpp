// The parameter tool client QmtClient: its class registration, written by
// the program itself through "-RegServer". The print server double the
// client's tests use is never registered here. The copy of the client where
// the tool starters look for it (QmtBase "InstanceDir" + "QmtClient.exe") is
// placed with the other programs (steps_programs.cpp). The option file
// generator GenerateOptFile (an in-process server the client's Terminal
// Options creates) is registered with it: a live registration is kept.
#include "Qmtclient/qmtclient.h"
#include "outside/generateopt/generate_opt_file_object.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tools/tqv-setup/program_places.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

namespace {

StepResult RegisterGenerateOptFile() {
  std::string registered;
  if (HasLiveRegistration(CLSID_GenerateOptFile, "InprocServer32", &registered)) return {true, "GenerateOptFile kept"};
  const std::string server = InstalledLibrary(generateopt::kServerFileName);
  if (!tqv::fs::Exists(server))
    return {false, "the option file generator " + server + " is not installed"};
  if (FAILED(com::RegisterServerClass(generateopt::GenerateOptFileRegistration(server))))
    return {false, "cannot register GenerateOptFile"};
  return {true, "GenerateOptFile registered"};
}

}  // namespace

StepResult StepClient() {
  StepResult r = RegisterInstalledProgram(CLSID_QmtClientObj, "QmtClient");
  if (!r.ok) return r;
  const StepResult generator = RegisterGenerateOptFile();
  r.summary += "; " + generator.summary;
  r.ok = generator.ok;
  return r;
}

}  // namespace tqv::setup
