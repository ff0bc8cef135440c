// The contract with the outside modem dialer Telvix: started with " D"
// (dial) or " H" (hang up) in the station directory, it writes its result
// into "MDM-RES.TMP" there: a number at the start of the first line, 0 for
// success. A result file is read only on the second look that finds it, so
// that a file still being written is not read. A dialer that ended without
// writing one (it died) gave a failed result; after such a dial the line is
// hung up, so that a call the modem was still making does not hold it.
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/text/numbers.h"

namespace {

constexpr char kResult[] = "MDM-RES.TMP";

struct Modem {
  bool missing = false;  // the result file was missing at the last look
  // The dialer last started, until its result was read.
  std::optional<tqv::process::Process> dialer;
};

Modem& State() {
  static Modem modem;
  return modem;
}

// The station directory from the current one; nullopt at a level that lies
// in no station.
std::optional<std::string> StationDir() {
  const MVRunState& run = MVRun();
  std::string dir = run.currentPath;
  switch (run.level) {
    case 4: return dir;
    case 3: return tqv::fs::ParentOf(dir);
    case 2: return tqv::fs::ParentOf(tqv::fs::ParentOf(dir));
    default: return std::nullopt;
  }
}

bool StartDialer(const std::string& station, const char* request) {
  tqv::process::StartInfo info;
  info.program = MVModem_DialerPath();
  info.args = {request};
  info.currentDir = station;
  info.showCommand = 2;  // minimised
  State().dialer = tqv::process::Process::Start(info);
  return State().dialer.has_value();
}

// The hang-up after a dial whose dialer ended without its result: the modem
// may still be making the call. Waits for that dialer to end (as long as a
// station end waits for its hang-up), so that no dial starts beside it.
void HangUpAfterLostDial(const std::string& station) {
  if (!StartDialer(station, "H")) {
    MVLog_EventNumber(996);
    return;
  }
  const auto start = std::chrono::steady_clock::now();
  while (State().dialer->Running() && std::chrono::steady_clock::now() - start < std::chrono::seconds(7))
    if (!MVApp_PumpMessages(1)) break;
  State().dialer.reset();
  DeleteFileA(tqv::fs::Join(station, kResult).c_str());
}

}  // namespace

std::string MVModem_DialerPath() { return tqv::fs::Join(tqv::fs::Join(MVRun().rootDir, "MODEM3"), "Telvix"); }

void MVModem_ResetForTest() { State() = Modem(); }

int MVModem_ReadResult() {
  const std::optional<std::string> station = StationDir();
  if (!station) return 0;
  const std::string path = tqv::fs::Join(*station, kResult);
  // Asked before the file is looked for: a dialer that wrote its result and
  // ended is not taken for one that ended without.
  const bool dialerEnded = State().dialer && !State().dialer->Running();
  if (!tqv::fs::Exists(path)) {
    if (dialerEnded) {
      // A failed result: the connected flag stays as it is.
      State().dialer.reset();
      State().missing = false;
      if (MVRun().lineState == kMVLineDialing) HangUpAfterLostDial(*station);
      return 1;
    }
    State().missing = true;
    return 0;
  }
  if (State().missing) {
    State().missing = false;
    return 0;
  }
  // Only the first line's start is read (the dialer's number comes before
  // its first blank): a file far larger than a result is not read whole.
  std::FILE* f = tqv::fs::OpenFile(path, "rb");
  if (!f) return 0;
  char line[256] = {};
  const std::string text = std::fgets(line, sizeof line, f) ? line : "";
  std::fclose(f);
  State().dialer.reset();
  const std::string first = text.substr(0, text.find_first_of(" \r\n"));
  if (!first.empty() && first[0] >= '0' && first[0] <= '9' && tqv::text::AtoI(first) == 0) {
    MVRunState& run = MVRun();
    if (run.lineState == kMVLineHangingUp) run.connected = false;
    else if (run.lineState == kMVLineDialing) run.connected = true;
  }
  return 1;
}

int MVModem_Dial() {
  MVRunState& run = MVRun();
  if (run.lineKind == 1) return 1;
  const std::optional<std::string> station = StationDir();
  if (!station) return 0;
  DeleteFileA(tqv::fs::Join(*station, kResult).c_str());
  State().missing = true;
  if (!StartDialer(*station, "D")) {
    MVLog_EventNumber(996);
    MVModem_ReadResult();
    return 0;
  }
  run.connected = false;
  return 1;
}

int MVModem_HangUp() {
  const std::optional<std::string> station = StationDir();
  if (!station) return 0;
  DeleteFileA(tqv::fs::Join(*station, kResult).c_str());
  State().missing = true;
  if (!StartDialer(*station, "H")) MVLog_EventNumber(996);
  MVModem_ReadResult();
  return 1;
}
