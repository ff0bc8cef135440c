#pragma once
// The files and records of a monitor run, in the unit folder:
// - the value list: one MonitorRecord per monitorable value (a line of a
//   function's values.val whose field 2 begins with "S", the functions
//   taken from the module's ldtrm2.lst), in shareable global memory, the
//   last value read first; and monitor.txt, two lines per record (its name
//   and its value, line feed ends), written whole;
// - monitor2.txt, written by the caller: records of seven lines; the code of
//   a record is field 2 and field 3 (everything after the second TAB) of its
//   fourth line; an empty first line ends the list;
// - monitor3.txt: one answer line per answer stream of a cycle.
//
// A record is 92 bytes, as the caller lays it out. Its link to the next
// record is 32 bits wide; addresses here are 64 bits, so the link holds the
// next record's global memory handle (GlobalLock turns it into the address),
// and the last record of a new list holds the low 32 bits of the link the
// caller passed. Another process cannot read these records: callers read
// monitor.txt.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "kelcom/CommandBase.h"
#include "platform/memory/hglobal.h"
#include "platform/storage/storage_interfaces.h"

namespace kelcom {

#pragma pack(push, 1)
struct MonitorRecord {
  std::uint32_t zero;   // 0
  char name[25];        // field 1, TAB, field 2; zero-terminated, at most 24 characters
  char value[25];       // at most 25 characters (the zero at offset 54 ends a full one)
  char empty[25];       // ""
  char star[6];         // "*"
  char x;               // 'x'
  std::uint8_t pad[2];  // 0
  std::uint32_t next;   // the next record (see above)
};
#pragma pack(pop)
static_assert(sizeof(MonitorRecord) == 92, "the caller's record layout");

// A new value list. The records live until the process ends.
struct MonitorList {
  std::vector<HGLOBAL> records;  // in chain order: the first record first
  LPARAM first = 0;              // the first record's address (the caller's link when there is none)
};

// The record's name and value texts as the caller reads them.
std::string RecordName(const MonitorRecord& record);
std::string RecordValue(const MonitorRecord& record);

// Builds the value list in front of the caller's link. Boxes: "Unable to
// open file ldtrm2.lst" (no record at all), "Unable to open \npath = <file>"
// for a value file (the others are still read); both set the error flag.
void ReadMonitorValues(CCommandBase& command, LPARAM callerLink, MonitorList* list);

// monitor.txt of a value list; false when it cannot be written.
bool WriteMonitorList(const std::string& unitFolder, const MonitorList& list);

// The codes of monitor2.txt, in file order.
std::vector<std::string> ParseMonitorCodes(std::string_view text);

// monitor3.txt from an answer; false when it cannot be written.
bool WriteMonitorAnswer(const std::string& unitFolder, IStorage* answer);

std::string MonitorFilePath(const std::string& unitFolder, int n);  // n 1: monitor.txt, 2, 3: monitorN.txt

}  // namespace kelcom
