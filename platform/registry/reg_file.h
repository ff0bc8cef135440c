#pragma once
// Key paths with their root ("HKLM\SOFTWARE\X", "HKEY_CURRENT_USER\...") and
// the .reg text format of registry exports:
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_LOCAL_MACHINE\SOFTWARE\X]
//   @="default"
//   "Name"="text"
//   "Count"=dword:0000002a
//   "Blob"=hex:01,02,ff
//   "Path"=hex(2):25,00,54,00,00,00
//
// Exports are UTF-16LE with a byte order mark and CR LF line ends. String
// data of hex(1), hex(2) and hex(7) lines is UTF-16LE, as the format has it;
// strings that the quoted form cannot carry exactly (no single terminating
// zero at the end, a zero or a line end inside) are written as hex(1), so
// that an export imports back byte for byte.
//
// Imports accept that form, UTF-8 (with or without a byte order mark) and
// "REGEDIT4" files (8-bit strings); "[-KEY]" deletes a key with everything
// below it and "name"=- a value.
#include <optional>
#include <string>
#include <string_view>

#include "platform/registry/registry.h"

namespace tqv::registry {

struct KeyPath {
  HKEY root = nullptr;
  std::string rootName;  // long form: "HKEY_LOCAL_MACHINE"
  std::string subKey;    // below the root, without leading or trailing "\"
  // rootName, then "\" and subKey when there is one.
  std::string Full() const;
};

// Roots: HKLM / HKEY_LOCAL_MACHINE, HKCU / HKEY_CURRENT_USER, HKCR /
// HKEY_CLASSES_ROOT, HKU / HKEY_USERS (any case). nullopt for anything else.
std::optional<KeyPath> ParseKeyPath(std::string_view path);

// The .reg file of a key and all keys below it (file bytes as described
// above); a Win32 error when the key cannot be read.
LONG ExportRegFile(const KeyPath& key, std::string& fileBytes);

// Applies a .reg file. The whole file is checked first: when it is not a
// registry file or a line cannot be read, nothing is changed, the result is
// 13 (ERROR_INVALID_DATA) and *message names the line. A failing registry
// call stops the import with its error.
LONG ImportRegFile(std::string_view fileBytes, std::string* message);

}  // namespace tqv::registry
