#pragma once
// The settings Kelcom reads (never writes) from the Krt key
// HKLM\SOFTWARE\Varnel\Vistrel\Tqv\Krt: Debug ("YES" marks a developer's
// download in kelcom2.ini, "YES2" switches the debug boxes and the kept
// compound files on; both without regard to case), Remote (the computer
// Linkhub is created on; empty: this one), Language (for Linkhub, "en" when
// missing) and CommReadyTimeout (DWORD, ms: how long a wait for Linkhub's
// CommReady lasts at most). A key that cannot be opened leaves the defaults;
// a missing value leaves its default.
#include <string>

#include "common/ProjectKeys.h"
#include "platform/base/win_types.h"

namespace kelcom {

using krt::kKrtKey;
inline constexpr DWORD kDefaultCommReadyTimeoutMs = 120000;

struct KrtSettings {
  std::string debug;
  std::string remote;
  std::string language = "en";
  DWORD commReadyTimeoutMs = kDefaultCommReadyTimeoutMs;

  bool DebugBoxes() const;  // Debug is "YES2"
  bool Developer() const;   // Debug is "YES"
};

KrtSettings ReadKrtSettings();

}  // namespace kelcom
