#pragma once
// The program's own work files of fixed names in the project's folders:
// "ZTH.TMP" (a header), "ZTX.TMP" and "Dist.tmp" (a terminal's file),
// "dist.dat" (a DOLV dump) in a unit folder, the lists "MVN-DATA.TMP" and
// "MVN-REF.TMP" in a unit's and a station's folder, the status lines'
// copy "MVN-STS.TMP" in the project folder; the logs, the result file and
// the lists in the home and data folders. Whatever else stands
// under the name - a symbolic link, a pipe, a folder, a device, which
// somebody else who may write in the folder can put there - is set aside
// first (a folder renamed beside it with what it holds, anything else
// removed, a link's file left as it is) and the event log says so:
// "<caller>: set aside <full path> is a symbolic link: removed". The file
// is then opened only as a regular file of the folder, never through a
// link and never waited on (nullptr, with the system's error, when it
// cannot be). Names are relative to the current folder or full paths.

#include <cstdio>

// Made anew (emptied when there).
std::FILE* MVFile_CreateWorkFile(const char* name, const char* caller);
// Kept, every write going to its end (O_APPEND, as a log shared by
// processes; made empty when missing).
std::FILE* MVFile_AppendToWorkFile(const char* name, const char* caller);
