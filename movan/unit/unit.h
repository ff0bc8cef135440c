#pragma once
// Units of the project tree: the unit set-up (Tml.txt, SLAVE.DAT, the port,
// the IEC 61850 bridge), the list of recordings already on disk, the upload
// driver that asks the unit for what it holds and uploads what the project
// lacks, and the unit list files of the list modes.
//
// Lists are vectors of entries (movan/entry/entry.h) owned by the unit
// area, freed when the unit is closed.
#include <string>
#include <vector>

#include "movan/entry/entry.h"
#include "movan/unit/line.h"
#include "movan/unit/unit_lists.h"
#include "movan/unit/upload_driver.h"

// --- set-up (unit_setup.cpp) ---------------------------------------------
// Opens the port on the line where the protocol and the station want it.
// 1 when the unit is set up, 0 when the set-up failed, and
// kMVUnitFileUnread when the unit's Tml.txt is there but cannot be read (a
// pipe, a folder, a file too large, a read error): how the unit is polled,
// and so what a poll would fetch and charge to its recordings, stands in
// that file. The event log says so, with the file and why.
inline constexpr int kMVUnitFileUnread = -1;
int MVUnit_Init(MVLine& line);

// --- local files (local_files.cpp) ----------------------------------------
std::vector<MVEntry> MVUnit_ListLocalFiles();
// The key of a local file name by its kind (without reading headers).
std::string MVUnit_KeyOfName(const std::string& name, short kind);
// Sorted by key, highest first (stable).
void MVUnit_SortList(std::vector<MVEntry>& list);

// --- the unit and the object's units (unit.cpp) --------------------------
int MVUnit_New(MVLine& line);
int MVUnit_Close();
int MVObject_PollUnits(MVLine& line);
const std::string& MVUnit_GetName();
void MVUnit_SetName(const std::string& name);
