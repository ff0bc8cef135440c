// The configured modems, read from the machine's registry.
#include "platform/telephony/line_devices.h"

#include "platform/registry/enumerate.h"
#include "platform/registry/registry.h"
#include "platform/telephony/telephony.h"

namespace tqv::telephony {
namespace {

std::string Text(const std::string& data) {
  // Strips trailing zero bytes: "COM1\0" becomes "COM1".
  std::string s = data;
  while (!s.empty() && s.back() == '\0') s.pop_back();
  return s;
}

}  // namespace

const char* ModemsKey() { return "SYSTEM\\CurrentControlSet\\Control\\Telephony\\Modems"; }

std::vector<ModemDevice> ConfiguredModems() {
  std::vector<ModemDevice> out;
  HKEY root = nullptr;
  // A key that cannot be opened yields no modems rather than an error.
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, ModemsKey(), 0, KEY_READ, &root) != 0) return out;
  std::vector<std::string> names;
  tqv::registry::EnumSubKeys(root, names);
  for (const std::string& name : names) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(root, name.c_str(), 0, KEY_READ, &key) != 0) continue;
    std::vector<tqv::registry::NamedValue> values;
    tqv::registry::EnumValues(key, values);
    // The key is closed as soon as its values are copied.
    RegCloseKey(key);
    ModemDevice modem;
    modem.name = name;
    for (const auto& v : values) {
      // An empty FriendlyName leaves the subkey name in place.
      if (v.name == "FriendlyName" && v.type == REG_SZ && !Text(v.data).empty()) modem.name = Text(v.data);
      else if (v.name == "AttachedTo" && v.type == REG_SZ) modem.port = Text(v.data);
      else if (v.name == "MaxRate" && v.type == REG_DWORD && v.data.size() >= 4)
        modem.maxRate = static_cast<DWORD>(static_cast<unsigned char>(v.data[0]) |
                                           static_cast<unsigned char>(v.data[1]) << 8 |
                                           static_cast<unsigned char>(v.data[2]) << 16 |
                                           static_cast<DWORD>(static_cast<unsigned char>(v.data[3])) << 24);
    }
    if (!modem.port.empty()) out.push_back(modem);
  }
  RegCloseKey(root);
  return out;
}

}  // namespace tqv::telephony
