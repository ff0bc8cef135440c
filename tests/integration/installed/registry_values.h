#pragma once
// The machine's registry as the tests of the installation read it: one text
// value, and every text value below a key. Header only: the caller links
// tqv_registry.
#include <functional>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"

namespace tqv::testing {

// A text value of HKEY_LOCAL_MACHINE ("" when there is none).
inline std::string MachineText(const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != 0) return "";
  char buf[1024] = {};
  DWORD size = sizeof buf - 1, type = 0;
  RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
  RegCloseKey(k);
  return buf;
}

// Calls visit(key path + "\" + value name, text) for every text value below root\path.
inline void WalkTextValues(HKEY root, const std::string& path,
                           const std::function<void(const std::string&, const std::string&)>& visit) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &k) != 0) return;
  for (DWORD i = 0;; ++i) {
    char name[512] = {};
    char data[2048] = {};
    DWORD nameSize = sizeof name, dataSize = sizeof data - 1, type = 0;
    if (RegEnumValueA(k, i, name, &nameSize, nullptr, &type, reinterpret_cast<BYTE*>(data), &dataSize) != 0) break;
    if (type == REG_SZ || type == REG_EXPAND_SZ) visit(path + "\\" + name, data);
  }
  std::vector<std::string> subkeys;
  for (DWORD i = 0;; ++i) {
    char name[512] = {};
    DWORD size = sizeof name;
    if (RegEnumKeyExA(k, i, name, &size, nullptr, nullptr, nullptr, nullptr) != 0) break;
    subkeys.push_back(name);
  }
  RegCloseKey(k);
  for (const auto& s : subkeys) WalkTextValues(root, path + "\\" + s, visit);
}

}  // namespace tqv::testing
