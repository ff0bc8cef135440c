#pragma once
// The remote list of a file-station unit: the station computer runs the
// upload program in remote-list mode, which writes "MVN-DATA.TMP" in the
// unit's directory; that file is fetched and read into remote entries.
#include <string>
#include <vector>

#include "movan/entry/entry.h"

// The entries of one "MVN-DATA.TMP" line, one per non-blank letter column
// 19 to 24 (short lines read as blanks).
std::vector<MVEntry> MVRemote_ParseListLine(const std::string& line);
// The remote list of a file-station unit (empty with the error flag set
// when it cannot be fetched).
std::vector<MVEntry> MVRemote_TransferList();
