#include "reaper/ToolFolders.h"

#include <cstring>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/registry/registry.h"

namespace reaper {

namespace {

constexpr DWORD kValueBuffer = 261;

// The text value of a key, read into the 261-character buffer; "" when the
// buffer stays blank (no such value, or one that does not fit). false when
// the key does not open.
bool ReadValue(const char* keyPath, const char* name, std::string* value) {
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, keyPath, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
  char buffer[kValueBuffer] = {};
  DWORD size = kValueBuffer;
  DWORD type = 0;
  value->clear();
  if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) == ERROR_SUCCESS &&
      buffer[0] != '\0') {
    // The text up to its terminating zero.
    value->assign(buffer, strnlen(buffer, kValueBuffer));
  }
  RegCloseKey(key);
  return true;
}

}  // namespace

bool ReadToolFolders(ReaperState* state) {
  std::string environmentPath, instanceDir;
  const bool qmt = ReadValue(kQmtBaseKey, "EnvironmentPath", &environmentPath);
  const bool krt = ReadValue(kKrtAppKey, "InstanceDir", &instanceDir);
  // The folder of the environment file; a value without "\" names no folder.
  const std::size_t cut = environmentPath.rfind('\\');
  state->qmtFolder = cut == std::string::npos ? std::string() : environmentPath.substr(0, cut);
  state->krtFolder = instanceDir;
  return qmt || krt;
}

void ReadWindowsFolder(ReaperState* state) {
  char folder[MAX_PATH] = {};
  const DWORD n = GetWindowsDirectoryA(folder, MAX_PATH);
  state->windowsFolder = n > 0 && n < MAX_PATH ? std::string(folder, n) : std::string();
}

}  // namespace reaper
