#include <string>

#include "movan/program/start.h"
#include "movan/state/run_state.h"
#include "movan/tree/choices.h"
#include "platform/text/letter_case.h"

void MVInit_ParseCommandLine(const std::string& commandLine) {
  MVRunState& run = MVRun();
  std::string upper = tqv::text::UpperAscii(commandLine);
  if (commandLine.find_first_not_of(' ') == std::string::npos) upper = "POLL:";
  struct Keyword {
    const char* word;
    int runMode, scope, unitMode;
  };
  static const Keyword kTable[] = {
      {"UNDEFINED:", 1, 1, 0}, {"POLL:", 2, 1, 0}, {"REMOTELIST:", 3, 1, 0},
      {"ONE:", 2, 6, 0},       {"UNIT:", 2, 6, 7}, {"LST:", 2, 6, 8},
  };
  run.runMode = 1;
  run.scope = 1;
  run.unitMode = 0;
  for (const Keyword& k : kTable) {
    if (upper.find(k.word) == std::string::npos) continue;
    run.runMode = k.runMode;
    run.scope = k.scope;
    run.unitMode = k.unitMode;
    break;
  }
  run.unitPath.clear();
  run.unitAction.clear();
  run.unitFile.clear();
  if (run.unitMode != 7) return;
  // The fields keep their case: keyword, unit path, action, file.
  std::string fields[3];
  size_t at = commandLine.find(',');
  for (int i = 0; i < 3 && at != std::string::npos; ++i) {
    const size_t next = commandLine.find(',', at + 1);
    fields[i] = commandLine.substr(at + 1, next == std::string::npos ? std::string::npos : next - at - 1);
    at = next;
  }
  run.unitPath = fields[0].substr(0, 255);
  run.unitAction = fields[1].substr(0, 15);
  run.unitFile = fields[2].substr(0, 79);
}
