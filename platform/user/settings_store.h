#pragma once
// The per-user settings store of programs: text values named by application,
// section and key, in the manner of the settings functions of the Windows
// form run time. Each value is a REG_SZ value named by the key in
//   HKEY_CURRENT_USER\Software\Program Settings\<application>\<section>
// of the machine's registry, so every process of the user sees the same
// settings and a change is stored whole (one registry transaction).
//
// Application and section names become registry keys: they must not be
// empty, and may not hold "\" or be "." or ".."; keys must not be empty.
// A bad name reads as missing and is never written.
#include <optional>
#include <string>

#include "platform/base/win_types.h"

namespace tqv::user {

// The registry key (below HKEY_CURRENT_USER) that holds the applications.
inline constexpr const char* kSettingsRoot = "Software\\Program Settings";

// The stored text, or nullopt when the application, section or key is
// missing (or a name is bad). A value that is not text reads as missing.
std::optional<std::string> ReadSetting(const std::string& application, const std::string& section,
                                       const std::string& key);
// The stored text, or fallback when there is none.
std::string GetSetting(const std::string& application, const std::string& section, const std::string& key,
                       const std::string& fallback = std::string());
// Stores the text (creating the application and section); returns 0 or the
// registry's Win32 error (87 for a bad name).
LONG SaveSetting(const std::string& application, const std::string& section, const std::string& key,
                 const std::string& value);
// Deletes one key, or with an empty key the whole section; 0 or the
// registry's error (2 when there was nothing to delete).
LONG DeleteSetting(const std::string& application, const std::string& section, const std::string& key = std::string());

}  // namespace tqv::user
