#pragma once
// Units of the project tree: the unit set-up (Tml.txt, SLAVE.DAT, the port,
// the IEC 61850 bridge), the list of recordings already on disk, the upload
// driver that asks the unit for what it holds and uploads what the project
// lacks, and the unit list files of the list modes.
//
// Lists are vectors of entries owned by the unit area, freed when the unit
// is closed.
#include <string>
#include <vector>

#include "movan/dolv/dolv.h"
#include "movan/terminal/terminal.h"
#include "movan/unit/line.h"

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

// --- set-up (unit_setup.cpp) ---------------------------------------------
// Opens the port on the line where the protocol and the station want it.
int MVUnit_Init(MVLine& line);

// --- Tml.txt and key values (tml_file.cpp) --------------------------------
// 1 when the file can be read; the value (text after the key, leading
// blanks and tabs skipped, up to the line end) from the first line that
// contains the key; unchanged when the key is missing.
int MVFile_ReadKeyValue(const std::string& file, const std::string& key, std::string& value);
// Reads Tml.txt of the current directory into the run state (protocol, FTP,
// Kalmit); 0 when it cannot be read (the defaults stay).
int MVUnit_ReadTmlFile();

// --- local files (local_files.cpp) ----------------------------------------
std::vector<MVEntry> MVUnit_ListLocalFiles();
// The key of a local file name by its kind (without reading headers).
std::string MVUnit_KeyOfName(const std::string& name, short kind);
// Sorted by key, highest first (stable).
void MVUnit_SortList(std::vector<MVEntry>& list);
// Date, time, trigger and fault texts of a COMTRADE configuration file (and
// its ".hdr"); false when it cannot be read.
bool MVUnit_ReadComtradeTimes(const std::string& cfgName, MVEntry& entry);

// --- the upload driver (upload_driver.cpp) --------------------------------
// Nothing to do (1) when the line is not connected.
int MVUnit_UploadDriver(MVLine& line);
// Whether the remote kind is handled at the information handling code.
bool MVUnit_KindHandled(short kind, int code);
// The list class of a remote kind at the code (0: no list line).
int MVUnit_ListClass(short kind, int code);

// --- the unit and the object's units (unit.cpp) --------------------------
int MVUnit_New(MVLine& line);
int MVUnit_Close();
int MVObject_PollUnits(MVLine& line);
std::vector<MVEntry>& MVUnit_LocalList();
std::vector<MVEntry>& MVUnit_RemoteList();
// The DOLV recordings of the remote list, as the DOLV naming takes them.
std::vector<MVDolvListed> MVUnit_DolvListed();
const std::string& MVUnit_GetName();
void MVUnit_SetName(const std::string& name);
