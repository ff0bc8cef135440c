// The serial port map in the registry.
#include "platform/serial/port_map.h"

#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/text/codepage.h"

namespace tqv::serial {
namespace {

std::string_view WithoutDevicePrefix(std::string_view name) {
  // Drops a leading "\\.\" so "\\.\COM3" and "COM3" look up the same port; a name that is only the
  // prefix stays as it is.
  if (name.size() > 4 && name.substr(0, 4) == "\\\\.\\") name.remove_prefix(4);
  return name;
}

}  // namespace

// An empty list when the key cannot be opened; the key is closed before the values are processed,
// and trailing NUL bytes are cut from string data.
std::vector<PortMapping> PortMappings() {
  std::vector<PortMapping> out;
  HKEY key = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortMapKey, 0, KEY_READ, &key) != 0) return out;
  std::vector<tqv::registry::NamedValue> values;
  tqv::registry::EnumValues(key, values);
  RegCloseKey(key);
  for (auto& v : values) {
    if (v.type != REG_SZ) continue;
    std::string data = v.data;
    while (!data.empty() && data.back() == '\0') data.pop_back();
    out.push_back({v.name, data});
  }
  return out;
}

// Reads the registry on every call and returns the first case-insensitive match in enumeration
// order.
std::string DeviceOfPort(std::string_view portName) {
  std::string_view port = WithoutDevicePrefix(portName);
  for (const auto& m : PortMappings()) {
    if (tqv::text::EqualsNoCase(m.port, port)) return m.device;
  }
  return {};
}

bool MapPort(const std::string& device, const std::string& portName) {
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, kPortMapKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != 0)
    return false;
  // The value name is the device path; the data holds the port name with its terminating NUL,
  // hence size plus one. The key is created if it does not exist yet.
  LONG e = RegSetValueExA(key, device.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(portName.c_str()),
                          static_cast<DWORD>(portName.size() + 1));
  RegCloseKey(key);
  return e == 0;
}

bool UnmapPort(const std::string& device) {
  HKEY key = nullptr;
  // False both when the key is missing and when the device has no value in it.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kPortMapKey, 0, KEY_ALL_ACCESS, &key) != 0) return false;
  LONG e = RegDeleteValueA(key, device.c_str());
  RegCloseKey(key);
  return e == 0;
}

}  // namespace tqv::serial
