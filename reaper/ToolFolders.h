#pragma once
// The folders the kill list's names lie in, from the registry
// (HKEY_LOCAL_MACHINE, read access only) and the system:
// - QMT folder: the value EnvironmentPath of ...\TQV\QMT\QMTBASE (the path
//   of the parameter tool's environment file) up to its last "\";
// - KRT folder: the whole value InstanceDir of ...\TQV\KRT\KRTAPP (the
//   configuration tool's folder);
// - the Windows folder.
// Each value is read into a buffer of 261 characters. A key that opens
// without its value (or with a value that does not fit, or an
// EnvironmentPath without "\") leaves its folder empty, so its names are
// not compared; the tools count as installed when at least one key opens.
#include "reaper/ReaperState.h"

namespace reaper {

inline constexpr char kQmtBaseKey[] = "SOFTWARE\\VARNEL\\VISTREL\\TQV\\QMT\\QMTBASE";
inline constexpr char kKrtAppKey[] = "SOFTWARE\\VARNEL\\VISTREL\\TQV\\KRT\\KRTAPP";

// Reads both folders into the state; false when neither key opens.
bool ReadToolFolders(ReaperState* state);
// The Windows folder into the state.
void ReadWindowsFolder(ReaperState* state);

}  // namespace reaper
