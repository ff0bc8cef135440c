#pragma once
// The entries of a unit's lists: a recording file on disk in the unit
// folder, or one the unit lists (a terminal's list record, a file station's
// remote list line, a DOLV recorder's directory). The unit area keeps the
// local and the remote list; the areas that fetch remote lists make their
// entries.
#include <string>

#include "movan/terminal/terminal.h"

// Entry kinds (MVEntry::kind): the files on disk and what the unit lists.
enum MVEntryKind : short {
  kMVLocalNative = 1,            // .ZTX
  kMVLocalNativeHeader = 2,      // .ZTH
  kMVLocalDolv = 3,              // DOLV recording
  kMVLocalRecorder = 4,          // .KLF
  kMVRemoteRecording = 5,        // recording or sample file
  kMVRemoteHeader = 6,           // header values or header file
  kMVRemoteDolv = 7,             // DOLV recording
  kMVRemoteRecorderData = 8,     // recorder data file
  kMVLocalConfiguration = 9,     // .CFG
  kMVRemoteConfiguration = 10,   // configuration file
  kMVLocalData = 11,             // .DAT
  kMVRemoteData = 12,            // data file
};

struct MVEntry {
  std::string fileName;
  std::string key;  // date and number: one recording across its files
  short kind = 0;  // an MVEntryKind
  std::string date;  // "YYMMDD"
  std::string time;  // "hh:mm:ss.mmm"
  int recordNumber = 0;
  std::string trigger;
  std::string faultDistance;
  std::string faultLoop;
  MVTmlRecord terminal;  // a terminal's list record (remote kinds 5, 6, 10, 12)
};
