#include "tools/tqv-setup/registry_defaults.h"

#include "platform/base/win_errors.h"
#include "platform/text/numbers.h"

namespace tqv::setup {

KeyDefaults::KeyDefaults(const std::string& path, HKEY root) : path_(path) {
  DWORD disposition = 0;
  error_ = RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                           nullptr, &key_, &disposition);
  created_ = error_ == 0 && disposition == REG_CREATED_NEW_KEY;
}

KeyDefaults::~KeyDefaults() {
  if (key_) RegCloseKey(key_);
}

bool KeyDefaults::Missing(const char* name) {
  if (error_ != 0) return false;
  DWORD type = 0, size = 0;
  LONG r = RegQueryValueExA(key_, name, nullptr, &type, nullptr, &size);
  if (r == ERROR_SUCCESS) {
    ++kept_;
    return false;
  }
  if (r != ERROR_FILE_NOT_FOUND) {
    error_ = r;
    return false;
  }
  return true;
}

void KeyDefaults::String(const char* name, const std::string& value) {
  if (!Missing(name)) return;
  error_ = RegSetValueExA(key_, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                          static_cast<DWORD>(value.size() + 1));
  if (error_ == 0) ++added_;
}

void KeyDefaults::Dword(const char* name, DWORD value) {
  if (!Missing(name)) return;
  error_ = RegSetValueExA(key_, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
  if (error_ == 0) ++added_;
}

std::string KeyDefaults::Summary(const std::string& label) const {
  if (error_ != 0) return text::Format("%s: registry error %d at HKLM\\%s", label.c_str(), error_, path_.c_str());
  if (added_ + kept_ == 0) return label + (created_ ? " created" : " kept");
  return text::Format("%s %s, added %d values, kept %d", label.c_str(), created_ ? "created" : "kept", added_, kept_);
}

std::string ReadText(const std::string& key, const char* name, const std::string& fallback) {
  HKEY k = nullptr;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &k) != 0) return fallback;
  char value[1024] = {};
  DWORD size = sizeof value - 1, type = 0;
  LONG r = RegQueryValueExA(k, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &size);
  RegCloseKey(k);
  if (r != 0 || type != REG_SZ || value[0] == 0) return fallback;
  return value;
}

}  // namespace tqv::setup
