#include "platform/service/service_db.h"

#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/service/service.h"
#include "platform/text/codepage.h"

namespace tqv::service {

namespace {

std::string KeyOf(std::string_view name) { return std::string(kServicesKey) + "\\" + std::string(name); }

std::optional<std::string> ReadText(HKEY key, const char* value) {
  DWORD type = 0, size = 0;
  if (RegQueryValueExA(key, value, nullptr, &type, nullptr, &size) != 0) return std::nullopt;
  if (type != REG_SZ && type != REG_EXPAND_SZ && type != REG_MULTI_SZ) return std::nullopt;
  std::string data(size, '\0');
  if (size && RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &size) != 0)
    return std::nullopt;
  data.resize(size);
  if (type != REG_MULTI_SZ) {
    size_t nul = data.find('\0');
    if (nul != std::string::npos) data.resize(nul);
  }
  return data;
}

DWORD ReadNumber(HKEY key, const char* value, DWORD fallback) {
  DWORD type = 0, data = 0, size = sizeof data;
  if (RegQueryValueExA(key, value, nullptr, &type, reinterpret_cast<BYTE*>(&data), &size) != 0 || type != REG_DWORD)
    return fallback;
  return data;
}

LONG SetText(HKEY key, const char* value, DWORD type, const std::string& text) {
  return RegSetValueExA(key, value, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                        static_cast<DWORD>(text.size() + 1));
}

LONG SetNumber(HKEY key, const char* value, DWORD number) {
  return RegSetValueExA(key, value, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number);
}

std::optional<ServiceConfig> ReadOpen(HKEY key, std::string name) {
  std::optional<std::string> image = ReadText(key, "ImagePath");
  if (!image) return std::nullopt;
  ServiceConfig c;
  c.name = std::move(name);
  c.imagePath = *image;
  c.displayName = ReadText(key, "DisplayName").value_or(c.name);
  c.installedBy = ReadText(key, "InstalledBy").value_or("");
  c.type = ReadNumber(key, "Type", 0x10);
  c.start = ReadNumber(key, "Start", 3);
  c.errorControl = ReadNumber(key, "ErrorControl", 1);
  if (std::optional<std::string> deps = ReadText(key, "DependOnService")) {
    size_t start = 0;
    while (start < deps->size()) {
      size_t nul = deps->find('\0', start);
      if (nul == std::string::npos) nul = deps->size();
      if (nul > start) c.dependencies.push_back(deps->substr(start, nul - start));
      start = nul + 1;
    }
  }
  return c;
}

}  // namespace

bool IsValidServiceName(std::string_view name) {
  if (name.empty() || name.size() > 256 || name == "." || name == "..") return false;
  return name.find_first_of("\\/\t\r\n") == std::string_view::npos;
}

std::optional<ServiceConfig> ReadServiceConfig(std::string_view name) {
  if (!IsValidServiceName(name)) return std::nullopt;
  HKEY services = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &services) != 0) return std::nullopt;
  // The registry finds the key without regard to case; the record keeps the
  // name as registered.
  std::vector<std::string> names;
  tqv::registry::EnumSubKeys(services, names);
  std::optional<ServiceConfig> found;
  for (const std::string& n : names) {
    if (!tqv::text::EqualsNoCase(n, name)) continue;
    HKEY key = nullptr;
    if (RegOpenKeyExA(services, n.c_str(), 0, KEY_READ, &key) == 0) {
      found = ReadOpen(key, n);
      RegCloseKey(key);
    }
    break;
  }
  RegCloseKey(services);
  return found;
}

DWORD WriteServiceConfig(const ServiceConfig& c) {
  if (!IsValidServiceName(c.name)) return ERROR_INVALID_NAME;
  if (ReadServiceConfig(c.name)) return ERROR_SERVICE_EXISTS;
  HKEY key = nullptr;
  DWORD disposition = 0;
  LONG rc = RegCreateKeyExA(HKEY_LOCAL_MACHINE, KeyOf(c.name).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                            &disposition);
  if (rc != 0) return static_cast<DWORD>(rc);
  std::string deps;
  for (const std::string& d : c.dependencies) deps += d + std::string(1, '\0');
  if (rc == 0) rc = SetNumber(key, "Type", c.type);
  if (rc == 0) rc = SetNumber(key, "Start", c.start);
  if (rc == 0) rc = SetNumber(key, "ErrorControl", c.errorControl);
  if (rc == 0) rc = SetText(key, "ImagePath", REG_EXPAND_SZ, c.imagePath);
  if (rc == 0) rc = SetText(key, "DisplayName", REG_SZ, c.displayName);
  if (rc == 0) rc = SetText(key, "ObjectName", REG_SZ, "LocalSystem");
  if (rc == 0) rc = SetText(key, "InstalledBy", REG_SZ, c.installedBy);
  if (rc == 0 && !deps.empty()) rc = SetText(key, "DependOnService", REG_MULTI_SZ, deps);
  RegCloseKey(key);
  // Written whole or not at all.
  if (rc != 0) RegDeleteTreeA(HKEY_LOCAL_MACHINE, KeyOf(c.name).c_str());
  return static_cast<DWORD>(rc);
}

DWORD DeleteServiceConfig(std::string_view name) {
  std::optional<ServiceConfig> c = ReadServiceConfig(name);
  if (!c) return ERROR_SERVICE_DOES_NOT_EXIST;
  std::string key = KeyOf(c->name);
  return static_cast<DWORD>(RegDeleteTreeA(HKEY_LOCAL_MACHINE, key.c_str()));
}

std::vector<ServiceConfig> InstalledServices() {
  std::vector<ServiceConfig> out;
  HKEY services = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kServicesKey, 0, KEY_READ, &services) != 0) return out;
  std::vector<std::string> names;
  tqv::registry::EnumSubKeys(services, names);
  for (const std::string& n : names) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(services, n.c_str(), 0, KEY_READ, &key) != 0) continue;
    if (std::optional<ServiceConfig> c = ReadOpen(key, n)) out.push_back(std::move(*c));
    RegCloseKey(key);
  }
  RegCloseKey(services);
  return out;
}

}  // namespace tqv::service
