#pragma once
// The program's own work files of fixed names in the current (unit) folder,
// made anew at each use: "ZTH.TMP" (a header), "ZTX.TMP" and "Dist.tmp" (a
// terminal's file), "dist.dat" (a DOLV dump). Whatever else stands under
// the name - a symbolic link, a pipe, a folder, a device, which somebody
// else who may write in the folder can put there - is set aside first (a
// folder renamed beside it with what it holds, anything else removed, a
// link's file left as it is) and the event log says so:
// "<caller>: set aside <full path> is a symbolic link: removed". The file
// is then opened only as a regular file of the folder, never through a
// link and never waited on (nullptr, with the system's error, when it
// cannot be).
#include <cstdio>

std::FILE* MVFile_CreateWorkFile(const char* name, const char* caller);
