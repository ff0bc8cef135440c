#pragma once
// The state of one run of Reaper: the kill list, the folders its names lie
// in, the modes and what the system is. One object for the whole run,
// owned by the program's main (or a test) and handed to the parts that
// read or change it.
#include <array>
#include <string>

namespace reaper {

// The kill list's 61 slots, in three groups by index: 0 to 20 the
// parameter tool's files (QMT folder), 21 to 40 the configuration tool's
// (KRT folder), 41 to 60 system files (Windows folder).
inline constexpr int kKillListSlots = 61;
inline constexpr int kKrtFirstSlot = 21;
inline constexpr int kSystemFirstSlot = 41;
using KillList = std::array<std::string, kKillListSlots>;

inline constexpr char kWinNT[] = "WinNT";
inline constexpr char kWin9x[] = "Win9x";

struct ReaperState {
  KillList killList;
  std::string qmtFolder;
  std::string krtFolder;
  std::string windowsFolder;
  bool delayMode = false;
  bool debugMode = false;
  bool toolsNotInstalled = false;
  std::string osKind;  // kWinNT or kWin9x, once the window is set up
  int pidWidth = 0;    // process ids are padded to it in the lists

  bool IsWinNT() const { return osKind == kWinNT; }
};

}  // namespace reaper
