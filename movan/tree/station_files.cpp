// The station's files (marker file, PHN-STN.DAT, SPIN.CNF, its line in the
// project's list) and the object's (marker file, its line in the station's
// list), read before polling.
#include <cctype>
#include <cstdio>
#include <string>
#include <vector>

#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

using tqv::text::AtoI;

constexpr char kChoices[] = "CHOICES.DSC";

// The line without blanks, tabs and line ends, in capitals.
std::string Squeezed(const std::string& line) {
  std::string out;
  for (char c : line) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

// The lines of a file; 0 missing, -1 exists but cannot be opened, 1 read.
int ReadFile(const std::string& path, std::vector<MVListLine>& lines) {
  // A file that exists but is refused gives -1. MVFile_ReadLines has already logged the refusal
  // once per run.
  if (MVFile_ReadLines(path, lines)) return 1;
  return tqv::fs::Exists(path) ? -1 : 0;
}

bool StartsWith(const std::string& text, const char* prefix, std::string& rest) {
  const std::string p(prefix);
  if (text.compare(0, p.size(), p) != 0) return false;
  rest = text.substr(p.size());
  return true;
}

// Keys are matched after squeezing, so "baud_rate = 9600" reads as BAUD_RATE=9600. A later line
// overrides an earlier one, and absent keys keep the defaults the caller set.
void ReadSpin(const std::vector<MVListLine>& lines) {
  MVRunState& run = MVRun();
  for (const MVListLine& l : lines) {
    const std::string s = Squeezed(l.text);
    std::string v;
    if (StartsWith(s, "BAUD_RATE=", v)) {
      run.baud = AtoI(v);
    } else if (StartsWith(s, "PARITY=", v)) {
      run.parity = v.empty() ? '\0' : v[0];
    } else if (StartsWith(s, "WORD_LENGTH=", v)) {
      run.dataBits = AtoI(v);
    } else if (StartsWith(s, "STOP_BITS=", v)) {
      run.stopBits = AtoI(v);
    } else if (StartsWith(s, "IO_ADDRESS=", v)) {
      // Only these two addresses give a port (3 or 4); any other gives 0. DEVICE reads from the
      // first digit on, so "COM2" gives 2.
      run.port = v == "0X3E8" ? 3 : v == "0X2E8" ? 4 : 0;
    } else if (StartsWith(s, "DEVICE=", v)) {
      size_t digit = v.find_first_of("0123456789");
      run.port = digit == std::string::npos ? 0 : AtoI(v.substr(digit));
    } else if (StartsWith(s, "HANDSHAKE=", v)) {
      run.handshake = v;
    }
  }
}

}  // namespace

bool MVMarker_ParseLine(const std::string& line, std::string& key, int& value) {
  const std::string s = Squeezed(line);
  if (s.size() < 8) return false;
  // Example: "#INF-HDL 3" squeezes to "#INF-HDL3", which gives key "INF-HDL" and value 3. Lines
  // shorter than 8 characters are skipped.
  key = s.substr(1, 7);
  value = AtoI(s.substr(8));
  return true;
}

int MVStn_ReadStationFiles(int (*openUnitLists)()) {
  MVRunState& run = MVRun();
  const std::string up = MVPath_ToStation();
  std::vector<MVListLine> lines;
  // Cleared first, so a key the marker lacks stays 0.
  run.infHdl = run.comAcc = run.polThs = run.polInt = run.stationType = 0;
  if (ReadFile(up + run.stationMarker, lines) != 1) {
    MVLog_EventNumber(51);
    MVLog_EventNumber(71);
    return 0;
  }
  for (const MVListLine& l : lines) {
    std::string key;
    int value = 0;
    if (!MVMarker_ParseLine(l.text, key, value)) continue;
    if (key == "INF-HDL") run.infHdl = value;
    else if (key == "COM-ACC") run.comAcc = value;
    else if (key == "POL-THS") run.polThs = value;
    else if (key == "POL-INT") run.polInt = value;
    else if (key == "STN-TYP") run.stationType = value;
  }

  // These defaults hold for a PHN-STN.DAT without a CONNECTION line.
  run.connectionLine = false;
  run.connected = false;  // a new station: only its own line or dialer connects it
  run.lineKind = 2;
  run.phoneNumber.clear();
  if (ReadFile(up + "PHN-STN.DAT", lines) != 1) {
    MVLog_EventNumber(52);
    MVLog_EventNumber(72);
    return 0;
  }
  for (const MVListLine& l : lines) {
    const std::string s = Squeezed(l.text);
    std::string v;
    if (StartsWith(s, "PHONE_NO=", v)) {
      run.phoneNumber = v.substr(0, 30);
    } else if (StartsWith(s, "CONNECTION", v)) {
      run.connectionLine = true;
      // Any CONNECTION value other than "=DIRECT" gives lineKind 2.
      run.lineKind = v == "=DIRECT" ? 1 : 2;
    }
  }

  // Defaults are set before SPIN.CNF is read, so a missing or unreadable file keeps them and the
  // read goes on after logging.
  run.port = 1;
  run.baud = 1200;
  run.parity = 'E';
  run.dataBits = 7;
  run.stopBits = 2;
  run.handshake.clear();
  const std::string spin = up + "SPIN.CNF";
  switch (ReadFile(spin, lines)) {
    case 1: ReadSpin(lines); break;
    case 0: MVLog_EventNumber(96); break;
    default: MVLog_FileError(spin.c_str()); break;
  }

  // Unit lists open only when a callback is given and the unit mode is 7 or the list is remote; a
  // failure ends with 0.
  if (openUnitLists && (run.unitMode == 7 || MVInit_IsRemoteList())) {
    if (!openUnitLists()) return 0;
  }

  // The station's line in the project's list: display name and number.
  std::string stationDir = run.currentPath;
  // From level 2 or 3, climbs 4 minus level folders: twice from level 2, once from level 3. Other
  // levels keep currentPath.
  for (int i = run.level; i < 4 && run.level >= 2; ++i) stationDir = tqv::fs::ParentOf(stationDir);
  const std::string list = tqv::fs::Join(tqv::fs::ParentOf(stationDir), kChoices);
  if (!MVFile_ReadLines(list, lines)) {
    MVLog_EventNumber(10);
    MVLog_FileError(list.c_str());
  } else {
    // The line is found by the folder's name. Without a matching line, the station name and number
    // keep their earlier values.
    const int at = MVChoices_FindLine(lines, tqv::fs::FileNameOf(stationDir));
    if (at >= 0) {
      run.stationName = MVChoices_Name(lines[at].text, 1, 55);
      const std::string dir = MVChoices_Field(lines[at].text, 0);
      // The number is read from the first field after its first character: "S12" gives 12.
      run.stationNumber = dir.size() > 1 ? AtoI(dir.substr(1)) : 0;
    }
  }
  // Uses the comAcc just read together with whatever object values the run holds.
  run.accessCode = MVStn_AccessCode();
  return 1;
}

int MVObject_ReadObjectFiles() {
  MVRunState& run = MVRun();
  // At level 2 the marker is one folder up.
  const std::string up = run.level == 2 ? "..\\" : "";
  const std::string marker = up + run.objectMarker;
  std::vector<MVListLine> lines;
  run.objectInfHdl = 0;
  run.objectComAcc = 0;
  run.objectSetUse = 0;
  switch (ReadFile(marker, lines)) {
    case 0:
      MVLog_EventNumber(50);
      MVLog_EventNumber(70);
      return 0;
    case -1:
      MVLog_EventNumber(10);
      MVLog_FileError(marker.c_str());
      return 0;
    default: break;
  }
  for (const MVListLine& l : lines) {
    std::string key;
    int value = 0;
    if (!MVMarker_ParseLine(l.text, key, value)) continue;
    if (key == "INF-HDL") run.objectInfHdl = value;
    else if (key == "COM-ACC") run.objectComAcc = value;
    else if (key == "SET-USE") run.objectSetUse = value;
  }
  // Unless SET-USE is 1, the object's access value is -1, so MVStn_AccessCode falls back to the
  // station's.
  if (run.objectSetUse != 1) run.objectComAcc = -1;
  run.accessCode = MVStn_AccessCode();
  // This return happens after the access code is updated but before the bay is logged or its list
  // read.
  if (run.objectSetUse == 1 && run.objectInfHdl == 0) return 98;

  const std::string objectPath = run.level == 2 ? tqv::fs::ParentOf(run.currentPath) : run.currentPath;
  const std::string objectDir = tqv::fs::FileNameOf(objectPath);
  MVLog_WriteStatus("  Bay:  " + objectDir, 1);
  MVObject_ReadChoicesFile(objectPath, objectDir);
  return 1;
}

int MVStn_AccessCode() {
  const MVRunState& run = MVRun();
  // objectComAcc -1 with comAcc 1 gives 97, with comAcc 2 gives 95, and both at 0 or below give
  // 100.
  if (run.objectComAcc <= 0 && run.comAcc <= 0) return 100;
  const int applicable = run.objectComAcc > 0 ? run.objectComAcc : run.comAcc;
  return applicable == 1 ? 97 : 95;
}

int MVUnit_InfoHandling() {
  const MVRunState& run = MVRun();
  // The object's INF-HDL applies only when its SET-USE is 1.
  return run.objectSetUse == 1 ? run.objectInfHdl : run.infHdl;
}
