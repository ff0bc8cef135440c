// The parameter tool client QmtClient: its class registration, written by
// the program itself through "-RegServer". The print server double the
// client's tests use is never registered here. The tool starters look for
// the client's program as QmtBase "InstanceDir" + "QmtClient.exe": when no
// file is there, a link to the registered program is made.
#include "Qmtclient/qmtclient.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepClient() {
  StepResult r = RegisterProgramBesideSetup(CLSID_QmtClientObj, "QmtClient");
  std::string server;
  if (!r.ok || !HasLiveRegistration(CLSID_QmtClientObj, "LocalServer32", &server)) return r;
  const std::string program = std::string(layout::kQmtDir) + "\\QmtClient.exe";
  if (GetFileAttributesA(program.c_str()) != INVALID_FILE_ATTRIBUTES) return r;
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
