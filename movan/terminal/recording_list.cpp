// The walk over a terminal's list of disturbance recordings: the list is
// restarted, each entry read and the terminal stepped to the next, two list
// records made per recording.
#include <string>
#include <vector>

#include "movan/link/qrb_client.h"
#include "movan/link/qrb_codec.h"
#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/terminal/terminal_state.h"
#include "platform/text/numbers.h"

namespace {

using movan::terminal::Terminal;
using tqv::text::AtoI;
using tqv::text::Format;

constexpr int kMessageListChanged = 227;

// A value read; false when the read failed.
bool Read(const char* code, std::string& value) {
  value = MVQrb_ReadValue(code);
  return MVQrb_GetError() == 0;
}

bool Step(const char* code) {
  return MVQrb_SendRequest(Format(">%dW%s:1:", MVUnit_GetSlaveNumber(), code), MVInit_GetNofnac(), 1) != 0;
}

// The entry as "number,date time,sequence,text,value"; false when a read
// failed.
bool ReadEntry(int state, std::string& entry, std::string& version1, std::string& version2) {
  version1.clear();
  version2.clear();
  if (state == 0) return Read("0M28", entry);
  const bool terminal = state >= 1 && state <= 3;
  const char* const codes[6] = {terminal ? "61O1" : "7I505", terminal ? "61O2" : "7I506",
                                terminal ? "61O3" : "7I507", terminal ? "61O4" : "7I508",
                                terminal ? "61O8" : "7I513", terminal ? "61O10" : "7I515"};
  std::string v[6];
  for (int i = 0; i < 6; ++i) {
    if (!Read(codes[i], v[i])) return false;
  }
  entry = v[0] + "," + v[1] + " " + v[3] + "," + v[2] + "," + v[4] + "," + v[5];
  if (terminal) {
    std::string withVersions;
    if (!Read("1V121", withVersions)) return false;
    if (withVersions == "1") {
      if (!Read("61V2", version1) || !Read("61V3", version2)) return false;
      version1 = version1.substr(0, 8);
      version2 = version2.substr(0, 5);
    }
  }
  return true;
}

bool EndOfList(const std::string& entry) {
  if (entry.empty() || entry[0] == ' ') return true;
  size_t comma = entry.find(',');
  std::string first = entry.substr(0, comma);
  std::string second;
  if (comma != std::string::npos) {
    size_t blank = entry.find(' ', comma + 1);
    second = entry.substr(comma + 1, blank == std::string::npos ? std::string::npos : blank - comma - 1);
  }
  return second == "00-00-00" || first == "-1";
}

struct Entry {
  int number = 0;
  std::string date, time, text;
  int sequence = 0;
  long value = 0;
};

Entry ParseEntry(const std::string& e) {
  Entry out;
  size_t comma = e.find(',');
  out.number = AtoI(e.substr(0, comma));
  if (comma == std::string::npos) return out;
  size_t blank = e.find(' ', comma + 1);
  for (char c : e.substr(comma + 1, blank == std::string::npos ? std::string::npos : blank - comma - 1)) {
    if (c >= '0' && c <= '9') out.date += c;
  }
  if (blank == std::string::npos) return out;
  size_t next = e.find(',', blank + 1);
  out.time = e.substr(blank + 1, next == std::string::npos ? std::string::npos : next - blank - 1);
  for (char& c : out.time) {
    if (c == '.' || c == ';' || c == '-') c = ':';
  }
  std::string rest = next == std::string::npos ? std::string() : e.substr(next + 1);
  size_t a = rest.find(',');
  out.sequence = AtoI(rest.substr(0, a));
  if (a == std::string::npos) return out;
  size_t b = rest.find(',', a + 1);
  out.text = rest.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
  if (b != std::string::npos) out.value = AtoI(rest.substr(b + 1));
  return out;
}

void AddRecords(std::vector<MVTmlRecord>& list, const Entry& e, int state, const std::string& v1,
                const std::string& v2) {
  const std::string base = e.date + MVQrb_FormatChannel(e.sequence);
  MVTmlRecord r;
  r.setName = Format("%s%03d", e.date.c_str(), e.sequence);
  r.date = e.date;
  r.time = e.time;
  r.text = e.text;
  r.value = e.value;
  r.number = static_cast<short>(e.number);
  r.version1 = v1;
  r.version2 = v2;
  r.state = state;
  r.fileName = base + (state == 5 ? ".CFG" : ".ZTH");
  r.kind = state == 5 ? kMVKindConfigFile : kMVKindHeaderValues;
  list.push_back(r);
  r.fileName = base + (state == 5 ? ".DAT" : ".ZTX");
  r.kind = state == 5 ? kMVKindDataFile : kMVKindRecordingFile;
  list.push_back(r);
}

}  // namespace

int MVTml_GetRecordCount() { return Terminal().recordCount; }

std::vector<MVTmlRecord> MVTml_ListRecordings() {
  std::vector<MVTmlRecord> list;
  Terminal().recordCount = 0;
  // The files-wanted switch belongs to the unit: a terminal that answered
  // its channel values one at a time does not stop the fetches of the next.
  Terminal().filesWanted = true;
  if (!MVTml_Identify()) {
    MVQrb_SetError(1);
    return list;
  }
  const int state = Terminal().state;
  const bool family1 = Terminal().family == 1;
  if (!Step("0V20")) return list;
  if (family1) MVQrb_ReadValue("60V2");
  const bool single = MVTml_SingleRecordingMode();
  if (single) {
    MVTmlRecord none;
    int number = 0;
    if (!MVTml_RecordingNumber(none, number)) {
      MVQrb_SetError(1);
      return list;
    }
    // Only a plain recording number goes into the write (checked above).
    const std::string& field = MVInit_GetUnitFile();
    if (!MVQrb_SendRequest(Format(">%dW0M29:%s:", MVUnit_GetSlaveNumber(), field.c_str()), MVInit_GetNofnac(), 1)) return list;
  }
  bool failed = false;
  bool havePrevious = false;
  int previous = 0;
  for (;;) {
    std::string entry, v1, v2;
    if (!ReadEntry(state, entry, v1, v2)) {
      failed = true;
      break;
    }
    if (EndOfList(entry)) break;
    if (!single && !Step("0V18")) {
      failed = true;
      break;
    }
    Entry e = ParseEntry(entry);
    if (havePrevious && e.number == previous) break;
    havePrevious = true;
    previous = e.number;
    AddRecords(list, e, state, v1, v2);
    if (single) break;
  }
  Terminal().recordCount = static_cast<int>(list.size());
  if (!failed && family1) {
    std::string changed;
    if (Read("60V1", changed) && AtoI(changed) == 1) MVLog_EventNumber(kMessageListChanged);
  }
  return list;
}
