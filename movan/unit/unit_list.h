#pragma once
// The unit list files of the list modes, "MVN-DATA.TMP" (fixed-column lines)
// and "MVN-REF.TMP" (directory;key;file name). The station's files are
// created empty when the station files are read in "UNIT:" and remote list
// mode and stay open until the station ends; a unit's own lines go into
// its directory's files, the first line of a unit replacing them.
#include <string>
#include <vector>

#include "movan/unit/unit.h"

// Creates both files empty in the current directory and keeps them as the
// station's; 0 (file error report) when one cannot be created.
int MVUnitList_CreateFiles();
// Forgets the station's files (station end).
void MVUnitList_Close();

// Letters of the kinds: "R" .ZTX / sample, "H" .ZTH / header, "E" DOLV,
// "D" .KLF, "G" .CFG, "T" .DAT; -1 for other kinds.
int MVUnitList_LetterSlot(short kind);

struct MVUnitListLine {
  std::string date;      // "YYMMDD"
  int number = 0;        // recording number
  int ownNumber = -1;    // the unit's record number (-1: none)
  std::string local;     // six letter slots
  std::string remote;
  bool markNew = false;  // "N"
  std::string time;      // "hh:mm:ss.mmm"
  std::string trigger, faultDistance, faultLoop, fileName;
};
std::string MVUnitList_Format(const MVUnitListLine& line);
std::string MVUnitList_FormatOverview(const std::string& object, const std::string& unit, int local, int remote,
                                      int newer);

// Writes the unit's lines for the joined, sorted list (one line per key).
void MVUnitList_WriteUnit(const std::vector<MVEntry>& joined, bool unitListAction);
// The station overview line of the unit (remote list mode at station level).
void MVUnitList_WriteOverview(const std::vector<MVEntry>& local, const std::vector<MVEntry>& remote);
