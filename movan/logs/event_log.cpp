#include "movan/logs/event_log.h"

#include <cstdio>

#include "movan/logs/catalog.h"
#include "movan/logs/log_time.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"

namespace {

struct EventLog {
  std::FILE* file = nullptr;
};

EventLog& State() {
  static EventLog log;
  return log;
}

// The log is the program's own file in its data folder: opened only as a
// regular file of the folder, whatever else stands under its name set
// aside first (logs/work_file.h).
std::FILE* OpenEventLogFile() { return MVFile_AppendToWorkFile(MVLog_EventLogPath().c_str(), "MVLog_OpenEventLog"); }

void Write(const std::string& text) {
  EventLog& log = State();
  if (!log.file) return;
  std::fprintf(log.file, "\n%s %s", MVLog_TimeText().c_str(), text.c_str());
  std::fflush(log.file);
  long limit = static_cast<long>(MVRun().size) * 100;
  if (std::ftell(log.file) >= limit) {
    std::fclose(log.file);
    log.file = nullptr;  // what the reopen may log meanwhile goes nowhere
    log.file = OpenEventLogFile();
  }
}

}  // namespace

std::string MVLog_EventLogPath() { return tqv::fs::Join(MVRun().dataDir, "MVN-LOG.001"); }

void MVLog_OpenEventLog() {
  MVLog_CloseEventLog();
  if (MVInit_IsRemoteList()) return;
  State().file = OpenEventLogFile();
}

void MVLog_CloseEventLog() {
  EventLog& log = State();
  if (log.file) std::fclose(log.file);
  log.file = nullptr;
}

void MVLog_EventNumber(int number) {
  std::optional<std::string> text = MVMsg_Text(number);
  Write(text ? *text : tqv::text::Format("%03d", number));
}

void MVLog_EventText(const std::string& text) { Write(text); }

void MVLog_FileError(const char* first, const char* second, const char* third) {
  MVLog_EventNumber(10);
  for (const char* name : {first, second, third}) {
    if (name) Write(name);
  }
}
