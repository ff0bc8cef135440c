#include "bundlex/registry_reader.h"

#include <cstring>
#include <vector>

#include "bundlex/status.h"
#include "platform/base/win_errors.h"

namespace bundlex {

std::string ReadRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName, std::string& value) {
  value.clear();
  HKEY key = nullptr;
  const std::string path(keyPath);
  LONG rc = RegOpenKeyExA(root, path.c_str(), 0, KEY_READ, &key);
  if (rc != ERROR_SUCCESS) return rc == ERROR_ACCESS_DENIED ? kAccessDenied : kRegistryKeyError;
  const std::string name(valueName);
  std::vector<BYTE> buffer(1024);
  DWORD type = 0;
  DWORD size = static_cast<DWORD>(buffer.size());
  rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, buffer.data(), &size);
  RegCloseKey(key);
  if (rc != ERROR_SUCCESS) return kRegistryKeyError;
  if (type == REG_SZ) {
    std::string text(reinterpret_cast<const char*>(buffer.data()), size);
    while (!text.empty() && text.back() == '\0') text.pop_back();
    value = text;
  } else if (type == REG_DWORD && size >= 4) {
    DWORD number = 0;
    std::memcpy(&number, buffer.data(), 4);
    value = std::to_string(number);
  }
  return kOk;
}

}  // namespace bundlex
