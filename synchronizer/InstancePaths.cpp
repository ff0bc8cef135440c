/*
 * Works out where a run's files are. ReadMachineString reads a string value under
 * HKEY_LOCAL_MACHINE, and the two folder rules cut folders from those values at backslashes.
 * IsValidInstanceId checks the identifier that MakeInstancePaths joins into the instance's folder
 * and file names.
 */
#include "synchronizer/InstancePaths.h"

#include <vector>

#include "platform/fs/path.h"
#include "platform/registry/registry.h"

namespace synchronizer {

LONG ReadMachineString(const std::string& key, const char* valueName, std::string* out) {
  HKEY h = nullptr;
  LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h);
  if (rc != 0) return rc;
  // The value must fit the buffer; size goes in as the buffer size and comes back as the byte
  // count the registry wrote.
  std::vector<BYTE> buffer(kRegistryBufferBytes);
  DWORD size = kRegistryBufferBytes;
  DWORD type = 0;
  rc = RegQueryValueExA(h, valueName, nullptr, &type, buffer.data(), &size);
  // The key is closed before the result is checked, so it is closed on failure too.
  RegCloseKey(h);
  if (rc != 0) return rc;
  // The byte count usually includes a terminating NUL, so the text is cut at the first NUL.
  std::string text(reinterpret_cast<const char*>(buffer.data()), size);
  if (size_t nul = text.find('\0'); nul != std::string::npos) text.resize(nul);
  *out = text;
  return 0;
}

bool ModulesFolderFrom(const std::string& environmentPath, std::string* folder) {
  // "C:\Tool\Env\env.ini": the last backslash gives envFolder "C:\Tool\Env", whose last backslash
  // gives "C:\Tool\" + "Modules".
  const size_t fileStart = tqv::fs::LastSeparator(environmentPath);
  if (fileStart == std::string::npos) return false;
  const std::string envFolder = environmentPath.substr(0, fileStart);
  const size_t last = tqv::fs::LastSeparator(envFolder);
  if (last == std::string::npos) return false;
  *folder = envFolder.substr(0, last + 1) + "Modules";
  return true;
}

bool InstancesFolderFrom(const std::string& instanceDir, std::string* folder) {
  const size_t last = tqv::fs::LastSeparator(instanceDir);
  if (last == std::string::npos) return false;
  *folder = instanceDir.substr(0, last) + "\\Instances";
  return true;
}

bool IsValidInstanceId(const std::string& id) {
  if (id.empty() || id == "." || id == "..") return false;
  for (unsigned char c : id) {
    // Rejecting separators and control characters (DEL included) keeps the identifier to one path
    // element and one registry key name.
    if (c == '\\' || c == '/' || c < 0x20 || c == 0x7F) return false;
  }
  return true;
}

InstancePaths MakeInstancePaths(const std::string& modulesFolder, const std::string& module,
                                const std::string& instancesFolder, const std::string& instance) {
  InstancePaths p;
  // The module database is Modules\<module>\<module>.prd, and the instance files are named after
  // the instance inside its folder.
  p.moduleDatabase = modulesFolder + "\\" + module + "\\" + module + ".prd";
  p.instanceFolder = instancesFolder + "\\" + instance;
  p.valueFile = p.instanceFolder + "\\" + instance + ".dat";
  p.newValueFile = p.instanceFolder + "\\" + instance + ".new";
  p.optionFile = p.instanceFolder + "\\" + instance + ".opt";
  return p;
}

}  // namespace synchronizer
