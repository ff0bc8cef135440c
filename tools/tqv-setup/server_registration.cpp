#include "tools/tqv-setup/server_registration.h"

#include "platform/com/activation.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "tools/tqv-setup/program_places.h"

namespace tqv::setup {
namespace {

bool IsBelow(const std::string& native, const std::string& folder) {
  return !folder.empty() && native.size() > folder.size() && native.compare(0, folder.size(), folder) == 0 &&
         native[folder.size()] == '/';
}

// The file lies on one of the machine's drives or in its folder.
bool OnThisMachine(const std::string& path) {
  const auto native = tqv::fs::ToNative(path);
  if (!native) return false;
  if (IsBelow(*native, machine::Root())) return true;
  for (char letter = 'A'; letter <= 'Z'; ++letter)
    if (const auto root = machine::DriveRoot(letter); root && IsBelow(*native, *root)) return true;
  return false;
}

}  // namespace

bool HasLiveRegistration(const GUID& clsid, const char* serverKey, std::string* server) {
  std::string registered;
  if (!com::ReadClassesRootDefault("CLSID\\" + com::GuidToString(clsid) + "\\" + serverKey, &registered)) return false;
  if (registered.empty() || !tqv::fs::Exists(registered) || !OnThisMachine(registered)) return false;
  *server = registered;
  return true;
}

bool InstalledServer(const std::string& programName, std::string* program, std::string* failure) {
  *program = InstalledProgram(programName);
  if (!program->empty() && tqv::fs::Exists(*program)) return true;
  *failure = "the program " + (program->empty() ? programName : *program) + " is not installed";
  return false;
}

StepResult RegisterInstalledLibrary(const GUID& clsid, const char* fileName,
                                    HRESULT (*registerLibrary)(const std::string& library)) {
  StepResult r;
  const std::string library = InstalledLibrary(fileName);
  std::string registered;
  if (HasLiveRegistration(clsid, "InprocServer32", &registered)) {
    r.summary = "kept " + registered;
    return r;
  }
  if (!tqv::fs::Exists(library)) {
    r.ok = false;
    r.summary = "server library not installed: " + library;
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

StepResult RegisterInstalledProgram(const GUID& clsid, const char* programName) {
  std::string registered;
  if (HasLiveRegistration(clsid, "LocalServer32", &registered)) return {true, std::string(programName) + " kept"};
  std::string program, failure;
  if (!InstalledServer(programName, &program, &failure)) return {false, failure};
  process::StartInfo info;
  info.program = program;
  info.args = {"-RegServer"};
  info.environment = {{"TQV_MACHINE", machine::Root()}};
  auto p = process::Process::Start(info);
  if (!p || !p->Wait(30000) || p->ExitCode() != 0) return {false, std::string(programName) + " -RegServer failed"};
  return {true, std::string(programName) + " registered"};
}

}  // namespace tqv::setup
