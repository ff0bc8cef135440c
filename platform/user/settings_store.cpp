/*
 * Stores per-user text settings as registry values under kSettingsRoot\<application>\<section> in
 * HKEY_CURRENT_USER. Every public function first checks the application and section names with
 * GoodNames, and in most cases that the key is not empty, before SectionKey builds the subkey
 * path, so a bad name never reaches the registry. Reads open the section read-only and give
 * nullopt when any part is missing. Saves create the section keys on demand. Deletes remove one
 * value or, with an empty key, the whole section.
 */
#include "platform/user/settings_store.h"

#include <vector>

#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"

namespace tqv::user {
namespace {

// Accepts a name only if it stays a single key level: not empty, not "." or "..", and with no
// backslash that would add further path parts to the subkey.
bool GoodKeyName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('\\') == std::string::npos;
}

bool GoodNames(const std::string& application, const std::string& section) {
  return GoodKeyName(application) && GoodKeyName(section);
}

std::string SectionKey(const std::string& application, const std::string& section) {
  return std::string(kSettingsRoot) + "\\" + application + "\\" + section;
}

}  // namespace

std::optional<std::string> ReadSetting(const std::string& application, const std::string& section,
                                       const std::string& key) {
  if (!GoodNames(application, section) || key.empty()) return std::nullopt;
  HKEY h = nullptr;
  if (RegOpenKeyExA(HKEY_CURRENT_USER, SectionKey(application, section).c_str(), 0, KEY_READ, &h) != 0) {
    return std::nullopt;
  }
  std::optional<std::string> out;
  DWORD type = 0, size = 0;
  // The first query passes no buffer, so it only learns the type and byte size; a value of any
  // other type leaves out empty, so it reads as missing.
  if (RegQueryValueExA(h, key.c_str(), nullptr, &type, nullptr, &size) == 0 &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    // The extra zero byte makes sure the text is terminated even if the stored data lacks its own
    // terminator.
    std::vector<BYTE> data(size + 1, 0);
    if (RegQueryValueExA(h, key.c_str(), nullptr, &type, data.data(), &size) == 0) {
      // The stored size counts the terminator, so "4200" arrives as 5 bytes and the zeros are
      // stripped to give "4200"; a value holding only its terminator reads as "", not nullopt.
      std::string text(reinterpret_cast<const char*>(data.data()), size);
      while (!text.empty() && text.back() == '\0') text.pop_back();
      out = std::move(text);
    }
  }
  RegCloseKey(h);
  return out;
}

std::string GetSetting(const std::string& application, const std::string& section, const std::string& key,
                       const std::string& fallback) {
  return ReadSetting(application, section, key).value_or(fallback);
}

LONG SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& value) {
  if (!GoodNames(application, section) || key.empty()) return ERROR_INVALID_PARAMETER;
  HKEY h = nullptr;
  LONG r = RegCreateKeyExA(HKEY_CURRENT_USER, SectionKey(application, section).c_str(), 0, nullptr,
                           REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &h, nullptr);
  if (r != 0) return r;
  // value.size() + 1 stores the terminating zero together with the text.
  r = RegSetValueExA(h, key.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                     static_cast<DWORD>(value.size() + 1));
  RegCloseKey(h);
  return r;
}

LONG DeleteSetting(const std::string& application, const std::string& section, const std::string& key) {
  if (!GoodNames(application, section)) return ERROR_INVALID_PARAMETER;
  // An empty key deletes the section key with all of its values and subkeys.
  if (key.empty()) return RegDeleteTreeA(HKEY_CURRENT_USER, SectionKey(application, section).c_str());
  HKEY h = nullptr;
  LONG r = RegOpenKeyExA(HKEY_CURRENT_USER, SectionKey(application, section).c_str(), 0, KEY_WRITE, &h);
  if (r != 0) return r;
  r = RegDeleteValueA(h, key.c_str());
  RegCloseKey(h);
  return r;
}

}  // namespace tqv::user
