#pragma once
// The registry reader of the start-up: one value of a key, opened for
// reading only.
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace bundlex {

// The value as text (REG_SZ as stored, REG_DWORD in decimal, other types
// empty with "OK"). Statuses: "OK", "Access denied. Check user
// permissions." when the key may not be read, "Error Getting Register Key"
// when the key or value is missing; the value is empty then.
std::string ReadRegistryValue(HKEY root, std::string_view keyPath, std::string_view valueName, std::string& value);

}  // namespace bundlex
