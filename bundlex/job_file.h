#pragma once
// The job file "Bundlex.ini": entry lines "key=value", comment lines and
// trailing comments beginning with "!".
#include <string>
#include <string_view>

namespace bundlex {

// The value of the entry line whose text before its first "=" is exactly the
// key: the text after that "=", cut before its first "!", nothing trimmed.
// Statuses: "OK"; "Item not found" for an empty value; "Identifier not
// found" CR LF key when no entry has the key; "Path/File not found" CR LF
// path when the file is missing.
std::string ReadIniValue(std::string_view jobFile, std::string_view key, std::string& value);

}  // namespace bundlex
