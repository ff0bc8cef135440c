#pragma once
// The DOLV recorder's directory as remote entries of the unit, and the
// upload of one of them (dolv_entries.cpp). The upload driver fetches the
// other kinds through the file-station, FTP and Bundlex code of
// movan/remote and the terminal dialogue of movan/terminal.
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/entry/entry.h"

// The DOLV version 1/2 recorder's directory as remote entries of kind 7.
std::vector<MVEntry> MVDolv_ListRemote();
// Uploads one DOLV recording and converts it, numbered among the unit's
// listed DOLV recordings (MVUnit_DolvListed); 1/0.
int MVDolv_UploadEntry(const MVEntry& entry, const std::vector<MVDolvListed>& listed);
