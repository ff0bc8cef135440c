// The sample relay parameter module VKx700: its folder (database, instance
// templates, template library) copied from the build's share folder, its
// module key, and the registration of the parameter database class.
#include <string>

#include "outside/paramdb/class_registration.h"
#include "platform/base/win_errors.h"
#include "platform/com/activation.h"
#include "platform/com/guid.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/program_places.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/server_registration.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {
namespace {

// The module's name serves as its folder under the modules folder, as the base name of its four
// copied files and as the last part of its registry key.
constexpr const char* kModule = "VKx700";
// The class of the module's server (QmdVkx700Obj).
constexpr const char* kModuleServerClsid = "{BF6E33D2-F26A-11D2-82BA-0008C7A0B6C4}";

// True when the folder exists or was just made, and also when creation failed only because it
// already exists; CreateDirectoryA makes just the last level, so a missing parent makes this
// false.
bool EnsureFolder(const std::string& folder) {
  return tqv::fs::Exists(folder) || CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

// An empty result means the path did not fit: a return of 4096 or more means the path was cut off.
std::string BuiltProgramsDir() {
  char self[4096];
  DWORD n = GetModuleFileNameA(nullptr, self, sizeof self);
  if (n == 0 || n >= sizeof self) return {};
  return fs::ParentOf(self);
}

// The share folder sits beside the programs folder, so programs in X\bin give X\share; an
// unreadable programs path gives an empty result rather than "share" alone.
std::string BuiltShareDir() {
  std::string bin = BuiltProgramsDir();
  return bin.empty() ? std::string() : fs::Join(fs::ParentOf(bin), "share");
}

// A target that exists is counted as kept and never overwritten. The first failure stops the loop,
// and files copied before it stay. Five names with two already present give "3 files copied, 2
// kept".
StepResult CopyMissingFiles(const std::string& from, const std::string& to, std::initializer_list<const char*> files) {
  int copied = 0, kept = 0;
  for (const char* f : files) {
    std::string target = fs::Join(to, f);
    if (tqv::fs::Exists(target)) {
      ++kept;
      continue;
    }
    std::string parent = fs::ParentOf(target);
    if (!EnsureFolder(parent))
      return {false, text::Format("cannot create %s (error %u)", parent.c_str(), unsigned(GetLastError()))};
    std::string source = fs::Join(from, f);
    if (!CopyFileA(source.c_str(), target.c_str(), TRUE))
      return {false, text::Format("cannot copy %s to %s (error %u)", source.c_str(), target.c_str(), unsigned(GetLastError()))};
    ++copied;
  }
  return {true, text::Format("%d files copied, %d kept", copied, kept)};
}

StepResult StepModule() {
  std::string share = BuiltShareDir();
  std::string moduleDir = fs::Join(layout::kModulesDir, kModule);
  // Only the module's own folder is made here, so the modules folder above it has to exist
  // already.
  if (!EnsureFolder(moduleDir))
    return {false, text::Format("cannot create %s (error %u)", moduleDir.c_str(), unsigned(GetLastError()))};
  std::string m(kModule);
  StepResult files = CopyMissingFiles(fs::Join(fs::Join(share, "Modules"), kModule), moduleDir,
                                      {(m + ".prd").c_str(), (m + ".dat").c_str(), (m + ".opt").c_str(),
                                       (m + ".plc").c_str(), "template\\Contains"});
  if (!files.ok) return files;

  // The key is written only after all files are in place, so a failed copy leaves it unwritten.
  KeyDefaults key(std::string(layout::kTqvKey) + "\\Qmt\\Modules\\" + kModule);
  key.String("ServerCLSID", kModuleServerClsid);
  key.String("ModuleDir", moduleDir);
  if (!key.ok()) return {false, key.Summary(kModule)};

  // A registration whose library exists on the machine is kept; else the
  // installed library is registered.
  std::string registered;
  // A live registration wins even when the installed library is missing, so this check must come
  // before the existence test.
  if (HasLiveRegistration(CLSID_ParamDatabase, "InprocServer32", &registered))
    return {true, files.summary + "; " + key.Summary(kModule) + "; ParamDatabase kept"};
  const std::string server = InstalledLibrary(paramdb::kServerFileName);
  if (!tqv::fs::Exists(server)) return {false, "the parameter database server " + server + " is not installed"};
  HRESULT hr = com::RegisterServerClass(paramdb::ParamDatabaseRegistration(server));
  if (FAILED(hr)) return {false, text::Format("cannot register ParamDatabase (0x%08X)", unsigned(hr))};
  return {true, files.summary + "; " + key.Summary(kModule) + "; ParamDatabase registered"};
}

}  // namespace tqv::setup
