#pragma once
// Reading values under HKEY_LOCAL_MACHINE for the view control, and the
// access level of the rows (the QmtBase value "Level").
//
// The level is read once per view control, with read access only; a key
// that cannot be opened or read is one failure that the control reports
// once (through its Exception event), and any failure, a missing value or a
// value that is not a whole number of 16 bits gives level 1.
#include <optional>
#include <string>

#include "platform/registry/registry.h"
#include "qmtview/ControlError.h"

namespace qmtview::RegistryHandling {

// The key of the parameter tool's base values below HKEY_LOCAL_MACHINE.
inline constexpr const char* kQmtBaseKey = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

// A value read: text (REG_SZ, without its terminating null) or number (REG_DWORD).
struct RegistryValue {
  std::optional<std::string> text;
  std::optional<DWORD> number;
};

// Reads a value of an open key: 0 when read, else the registry error, or -1
// for a missing value or one of another type.
LONG QueryValue(HKEY key, const std::string& valueName, RegistryValue* out);

// Reads a value of a key under HKEY_LOCAL_MACHINE (opened for reading).
// status: 0, the error opening the key, or QueryValue's answer.
struct ReadResult {
  LONG status = 0;
  bool keyOpened = false;
  RegistryValue value;
};
ReadResult ReadLocalMachineValue(const std::string& keyPath, const std::string& valueName);

// The rows' access level and, when the key could not be read, the failure to report.
struct Level {
  short level = 1;
  std::optional<ControlError> failure;
};
Level ReadBaseLevel();

}  // namespace qmtview::RegistryHandling
