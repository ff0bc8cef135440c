#include "tools/tqv-setup/server_registration.h"

#include "platform/com/activation.h"
#include "platform/fs/file_api.h"

namespace tqv::setup {

bool HasLiveRegistration(const GUID& clsid, const char* serverKey, std::string* server) {
  std::string registered;
  if (!com::ReadClassesRootDefault("CLSID\\" + com::GuidToString(clsid) + "\\" + serverKey, &registered)) return false;
  if (registered.empty() || GetFileAttributesA(registered.c_str()) == INVALID_FILE_ATTRIBUTES) return false;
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
  if (GetFileAttributesA(library.c_str()) == INVALID_FILE_ATTRIBUTES) {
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

}  // namespace tqv::setup
