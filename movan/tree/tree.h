#pragma once
// The project tree as the upload program walks it: directory levels
// (4 station, 3 object, 2 unit, 0 none), the current-path bookkeeping every
// move performs (the selection file is rewritten), the moves to the parent,
// the next station, object and unit in the order of the CHOICES.DSC lists,
// and the station and object files read before polling, and the unit's own
// Tml.txt.
//
// A list line whose first field names no plain directory (empty, ".",
// "..", separators) names no child: the walks step over it. A listed
// directory that cannot be made current counts as one of level 0.
#include <string>

#include "platform/fs/open_for_reading.h"

// --- paths and levels (tree_paths.cpp) -------------------------------------
// Makes the path current, remembers it and tests its level; message 12 and 0
// when it cannot be made current.
int MVPath_Set(const std::string& path);
// To the parent of the remembered directory (cut at its last separator);
// 0 when no separator is left or the change fails.
int MVPath_Up();
const std::string& MVPath_GetCurrent();
int MVPath_GetLevel();
// The prefix from the current directory to the station directory by the
// current level: "..\\" at object level, "..\\..\\" at unit level, else "".
std::string MVPath_ToStation();
// The level of the current directory (also kept as the current level).
int MVPath_TestLevel();
// The unit kind of the current directory: 1 DOLV 1/2, 3 DOLV 3 or VKx700
// terminal, 0 none (first line carrying a tag decides).
int MVPath_ReadChoicesTag();
// The level test of the start directory: 0 at level 0; at object level it
// writes messages 51 and 71.
int MVInit_SetStartDir();
// Climbs one level at a time while the current level lies between low and
// high (a level-0 directory ends the climb); the result of the last step, 1
// when none was needed.
int MVPath_UpWhile(int low, int high);

// --- the walk (tree_walk.cpp) ---------------------------------------------
int MVProject_NextStation();
int MVStn_NextObject();
int MVObject_NextUnit();
// The display name of one object (object path, object directory name) from
// the station's list; 1/0.
int MVObject_ReadChoicesFile(const std::string& objectPath, const std::string& objectName);

// --- station and object files (station_files.cpp) ----------------------
// Reads the station's marker, telephone and port files and its line in the
// project's list. In the "UNIT:" and remote list modes `openUnitLists`
// (when given) creates the station's unit list files after the port
// settings; its 0 ends the read with 0.
int MVStn_ReadStationFiles(int (*openUnitLists)() = nullptr);
// 1, 0, or 98 when the object is not handled (SET-USE 1 with INF-HDL 0).
int MVObject_ReadObjectFiles();
// The communication access code of the bus upload: 100, 97 or 95.
int MVStn_AccessCode();
// The information handling code: the object's when its SET-USE is 1.
int MVUnit_InfoHandling();
// The values of a marker file line ("#INF-HDL 4"): key and number; false
// when the line is too short to carry a key.
bool MVMarker_ParseLine(const std::string& line, std::string& key, int& value);

// --- a unit's Tml.txt and key values (tml_file.cpp) -----------------------
// 1 when the file can be read; the value (text after the key, leading
// blanks and tabs skipped, up to the line end) from the first line that
// contains the key; unchanged when the key is missing.
int MVFile_ReadKeyValue(const std::string& file, const std::string& key, std::string& value);
// Reads Tml.txt of the current directory into the run state (protocol, FTP,
// Kalmit); 0 when it cannot be read (the defaults stay). With why, the
// refusal goes to the caller instead of the event log (MVFile_ReadLines).
int MVUnit_ReadTmlFile(tqv::fs::ReadRefusal* why = nullptr);
