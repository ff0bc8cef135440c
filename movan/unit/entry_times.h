#pragma once
// Date, time, trigger and fault texts of a recording for the unit list,
// taken from the file that describes it: a native header (.ZTH, also for
// its .ZTX), a COMTRADE configuration file (also for its .DAT), a DOLV
// binary header, or the terminal's list record.
#include <string>
#include <vector>

#include "movan/entry/entry.h"

// The texts of the key made of entries [begin, end) of a list.
MVEntry MVEntry_TimesOfKey(const std::vector<MVEntry>& list, size_t begin, size_t end);
// Date and time as one text that sorts by time: "YYMMDDhhmmssmmm" (the
// date's and time's digits only).
std::string MVEntry_Comparable(const std::string& date, const std::string& time);
// The texts of a native header file; false when it cannot be read.
bool MVEntry_FromNativeHeader(const std::string& headerName, MVEntry& entry);
// Date, time, trigger and fault texts of a COMTRADE configuration file (and
// its ".hdr"); false when it cannot be read.
bool MVUnit_ReadComtradeTimes(const std::string& cfgName, MVEntry& entry);
