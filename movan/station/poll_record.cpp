// The poll record "MVN.DAT" of the station directory: the last connection
// and the poll counter that decides whether the station is due.
#include <cstdio>
#include <string>
#include <vector>

#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "movan/tree/choices.h"
#include "movan/tree/tree.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/process/process.h"
#include "platform/text/numbers.h"
#include "platform/text/textfile.h"

namespace {

// The record as last read or written, shared by every function here through Record(): the counter
// read by MVStn_UpdatePollRecord is the one MVStn_AdvanceSkippedCounter and MVStn_PollCounter use
// afterwards.
struct PollRecord {
  std::string lastConnect;   // "YY-MM-DD,hh:mm:ss.mmm" as read
  std::string lastAutoPoll;
  int counter = 0;
};

PollRecord& Record() {
  static PollRecord record;
  return record;
}

std::string RecordPath() { return MVPath_ToStation() + "MVN.DAT"; }

// The date (8 characters after the key) and the time (12 after the comma).
std::string Stamp(const std::string& line, size_t keyLength) {
  // With key length 12, "LastConnect=24-06-30,11:05:07.123" gives "24-06-30,11:05:07.123"; a line
  // with no comma after the key gives the date followed by a bare comma.
  const std::string date = line.substr(keyLength, 8);
  const size_t comma = line.find(',', keyLength);
  const std::string time = comma == std::string::npos ? std::string() : line.substr(comma + 1, 12);
  return date + "," + time;
}

bool Write(const std::string& stamp) {
  const PollRecord& r = Record();
  // Both keys get the same stamp, and the lines are joined by line feeds and then turned into CR
  // LF, so no line break follows the counter.
  const std::string text = "LastConnect=" + stamp + "\nLastAutoPoll=" + stamp +
                           "\nAutoPollNumber=" + std::to_string(r.counter);
  if (!tqv::fs::WriteFileAtomic(RecordPath(), tqv::text::ToCrLf(text))) {
    MVLog_EventNumber(10);
    return false;
  }
  return true;
}

void KeepLastConnect() {
  const std::string& s = Record().lastConnect;
  // The date is the first 8 characters and the time is everything after the comma at index 8; a
  // stamp of 9 characters or fewer gives an empty time.
  MVRun().lastConnectDate = s.substr(0, 8);
  MVRun().lastConnectTime = s.size() > 9 ? s.substr(9) : "";
}

}  // namespace

int MVStn_PollCounter() { return Record().counter; }

int MVStn_UpdatePollRecord(int lineState) {
  PollRecord& r = Record();
  r.lastConnect.clear();
  r.lastAutoPoll.clear();
  const std::string path = RecordPath();
  std::vector<MVListLine> lines;
  r.counter = 0;
  // A missing file is not an error: the stamps stay empty and the counter stays 0, so the first
  // connection writes counter 1.
  if (tqv::fs::Exists(path)) {
    if (!MVFile_ReadLines(path, lines)) {
      MVLog_EventNumber(10);
      return 1;
    }
    for (const MVListLine& l : lines) {
      if (l.text.rfind("LastConnect=", 0) == 0) r.lastConnect = Stamp(l.text, 12);
      else if (l.text.rfind("LastAutoPoll=", 0) == 0) r.lastAutoPoll = Stamp(l.text, 13);
      else if (l.text.rfind("AutoPollNumber=", 0) == 0) r.counter = tqv::text::AtoI(l.text.substr(15));
    }
  }
  KeepLastConnect();
  // Only a connected line advances the counter and rewrites the file; any other state leaves the
  // file as it was read and gives 1.
  if (lineState != kMVLineConnected) return 1;
  // With POL-INT 3, counters 0, 1, 2 and 3 become 1, 2, 3 and 1; a POL-INT of 1 or less always
  // gives 1.
  r.counter = r.counter < MVRun().polInt ? r.counter + 1 : 1;
  SYSTEMTIME now;
  GetLocalTime(&now);
  const std::string stamp = tqv::text::Format("%02d-%02d-%02d,%02d:%02d:%02d.%03d", now.wYear % 100, now.wMonth,
                                              now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
  return Write(stamp) ? 1 : 0;
}

int MVStn_AdvanceSkippedCounter() {
  PollRecord& r = Record();
  r.counter = r.counter < MVRun().polInt ? r.counter + 1 : 1;
  return Write(r.lastConnect.empty() ? "00-00-00,00:00:00.000" : r.lastConnect) ? 1 : 0;
}
