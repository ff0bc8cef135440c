// The communication manager Linkhub, the Messenger and the SCADA system's
// UpdateQMTInstance and Trimora Release: the registrations of their local
// server programs (the copies set-up installed).
#include "outside/linkhub/class_registration.h"
#include "outside/messenger/class_registration.h"
#include "outside/trimora/trimora_standins.h"
#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

namespace {

// A registration whose program exists on the machine is kept; else the
// installed program is registered.
bool RegisterLocalServer(const GUID& clsid, const char* programName,
                         com::ClassRegistration (*registration)(const std::string&), std::string* summary) {
  std::string registered;
  if (HasLiveRegistration(clsid, "LocalServer32", &registered)) {
    *summary += std::string(programName) + " kept";
    return true;
  }
  std::string program, failure;
  if (!InstalledServer(programName, &program, &failure)) {
    *summary += failure;
    return false;
  }
  HRESULT hr = com::RegisterServerClass(registration(program));
  if (FAILED(hr)) {
    *summary += text::Format("cannot register %s (0x%08X)", programName, unsigned(hr));
    return false;
  }
  *summary += std::string(programName) + " registered";
  return true;
}

}  // namespace

StepResult StepLinkhub() {
  StepResult r;
  r.ok = RegisterLocalServer(CLSID_Linkhub, linkhub::kServerProgramName, linkhub::LinkhubRegistration, &r.summary);
  r.summary += "; ";
  r.ok = RegisterLocalServer(CLSID_Messenger, messenger::kServerProgramName, messenger::MessengerRegistration,
                             &r.summary) &&
         r.ok;
  return r;
}

StepResult StepTrimora() {
  StepResult r;
  r.ok = RegisterLocalServer(CLSID_UpdateQMTInstance, trimora::kUpdateProgramName,
                             trimora::UpdateInstanceRegistration, &r.summary);
  r.summary += "; ";
  r.ok = RegisterLocalServer(CLSID_TrimoraRelease, trimora::kReleaseProgramName, trimora::ReleaseRegistration,
                             &r.summary) &&
         r.ok;
  return r;
}

}  // namespace tqv::setup
