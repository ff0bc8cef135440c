#pragma once
// Where a run finds its inputs: the registry values of the installation and
// of the instance, and the path rules that turn them into the module
// database and the instance's files. Registry readers open their key for
// reading only and take a string value of at most 1024 bytes.
#include <string>

#include "platform/base/win_types.h"

namespace synchronizer {

inline constexpr const char* kQmtBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";
inline constexpr const char* kInstancesKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\";
inline constexpr DWORD kRegistryBufferBytes = 1024;

// Reads a string value of a key under HKEY_LOCAL_MACHINE (the text up to the
// first NUL). 0, or the registry's error (2 missing key or value, 234 a
// value longer than the buffer).
LONG ReadMachineString(const std::string& key, const char* valueName, std::string* out);

// The path rules; false when a backslash the rule needs is missing.
// "C:\Tool\Env\env.ini" -> "C:\Tool\Modules".
bool ModulesFolderFrom(const std::string& environmentPath, std::string* folder);
// "C:\Tool\" -> "C:\Tool\Instances"; "C:\Tool" -> "C:\Instances".
bool InstancesFolderFrom(const std::string& instanceDir, std::string* folder);

// An instance identifier names a registry key and a folder: it must not be
// empty, "." or "..", nor hold "\", "/" or control characters.
bool IsValidInstanceId(const std::string& id);

// The files of one run.
struct InstancePaths {
  std::string moduleDatabase;
  std::string instanceFolder;
  std::string valueFile;
  std::string newValueFile;
  std::string optionFile;
};
InstancePaths MakeInstancePaths(const std::string& modulesFolder, const std::string& module,
                                const std::string& instancesFolder, const std::string& instance);

}  // namespace synchronizer
