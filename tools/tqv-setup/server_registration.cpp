#include "tools/tqv-setup/server_registration.h"

#include "platform/com/activation.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"

namespace tqv::setup {

bool HasLiveRegistration(const GUID& clsid, const char* serverKey, std::string* server) {
  std::string registered;
  if (!com::ReadClassesRootDefault("CLSID\\" + com::GuidToString(clsid) + "\\" + serverKey, &registered)) return false;
  if (registered.empty() || !tqv::fs::Exists(registered)) return false;
  *server = registered;
  return true;
}

StepResult RegisterLibraryBesideProgram(const GUID& clsid, const char* fileName,
                                        HRESULT (*registerLibrary)(const std::string& library)) {
  StepResult r;
  const std::string folder = BuiltProgramsDir();
  const std::string library = folder + (!folder.empty() && folder[0] == '/' ? "/" : "\\") + fileName;
  std::string registered;
  if (HasLiveRegistration(clsid, "InprocServer32", &registered)) {
    r.summary = "kept " + registered;
    return r;
  }
  if (!tqv::fs::Exists(library)) {
    r.ok = false;
    r.summary = "server library not found: " + library;
    return r;
  }
  if (FAILED(registerLibrary(library))) {
    r.ok = false;
    r.summary = "cannot register " + library;
    return r;
  }
  r.summary = "registered " + library;
  return r;
}

StepResult RegisterProgramBesideSetup(const GUID& clsid, const char* programName) {
  std::string registered;
  if (HasLiveRegistration(clsid, "LocalServer32", &registered)) return {true, std::string(programName) + " kept"};
  const std::string program = fs::Join(BuiltProgramsDir(), programName);
  if (!tqv::fs::Exists(program))
    return {false, "the program " + program + " is missing"};
  process::StartInfo info;
  info.program = program;
  info.args = {"-RegServer"};
  info.environment = {{"TQV_MACHINE", machine::Root()}};
  auto p = process::Process::Start(info);
  if (!p || !p->Wait(30000) || p->ExitCode() != 0) return {false, std::string(programName) + " -RegServer failed"};
  return {true, std::string(programName) + " registered"};
}

}  // namespace tqv::setup
