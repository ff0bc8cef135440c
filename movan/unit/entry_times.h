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
// Numbers as printf's "%0*d" writes them (at least width characters, zeros
// after a sign), and the list's date "%02d%02d%02d" (year, month, day) and
// time "%02d:%02d:%02d.%03d" made of them, without a format to interpret.
std::string MVEntry_ZeroPadded(int value, int width);
std::string MVEntry_DateText(int year, int month, int day);
std::string MVEntry_TimeText(int hour, int minute, int second, int millisecond);
