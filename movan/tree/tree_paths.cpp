/*
 * Keeps the process's current directory and the run state's remembered path and level in step.
 * MVPath_Set and MVPath_Up first change the working directory, then record it with
 * MVPath_SetToCurrent, and only then classify it with MVPath_TestLevel. The level comes from
 * marker files in the new directory or, failing those, from a unit tag in its choices file.
 */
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

namespace {

constexpr int kMessageNoDirectory = 12;

// An empty prefix never matches, so a tag left empty in the run state can never classify a line.
bool StartsWith(const std::string& text, const std::string& prefix) {
  return !prefix.empty() && text.compare(0, prefix.size(), prefix) == 0;
}

}  // namespace

int MVPath_ReadChoicesTag() {
  const MVRunState& run = MVRun();
  if (run.choicesName.empty()) return 0;
  std::vector<MVListLine> lines;
  if (!MVFile_ReadLines(run.choicesName, lines)) return 0;
  for (const MVListLine& line : lines) {
    std::string second = MVChoices_Field(line.upper, 1);
    // Leading blanks of the second field are dropped before the prefix test; within one line the
    // DOLV 1/2 tag is tried before the DOLV 3 and terminal tags, and the first line that matches
    // decides.
    second.erase(0, second.find_first_not_of(' ') == std::string::npos ? second.size()
                                                                         : second.find_first_not_of(' '));
    if (StartsWith(second, run.tagDolv12)) return 1;
    if (StartsWith(second, run.tagDolv3) || StartsWith(second, run.tagTerminal)) return 3;
  }
  return 0;
}

int MVPath_TestLevel() {
  MVRunState& run = MVRun();
  run.unitKind = 0;
  // The station marker wins over the object marker, and the choices file is only read when neither
  // exists, so unitKind is non-zero only at level 2.
  if (tqv::fs::Exists(run.stationMarker)) {
    run.level = 4;
  } else if (tqv::fs::Exists(run.objectMarker)) {
    run.level = 3;
  } else {
    run.unitKind = MVPath_ReadChoicesTag();
    run.level = run.unitKind != 0 ? 2 : 0;
  }
  return run.level;
}

int MVPath_Set(const std::string& path) {
  if (path.empty() || !SetCurrentDirectoryA(path.c_str())) {
    MVLog_EventNumber(kMessageNoDirectory);
    return 0;
  }
  if (!MVPath_SetToCurrent()) return 0;
  MVPath_TestLevel();
  return 1;
}

int MVPath_Up() {
  const std::string current = MVRun().currentPath;
  if (tqv::fs::LastSeparator(current) == std::string::npos) return 0;
  std::string parent = tqv::fs::ParentOf(current);
  // A parent of just "C:" gets a backslash, so it names the drive's root and not the drive's
  // current directory.
  if (parent.size() == 2 && parent[1] == ':') parent += '\\';
  if (!SetCurrentDirectoryA(parent.c_str())) return 0;
  if (!MVPath_SetToCurrent()) return 0;
  MVPath_TestLevel();
  return 1;
}

const std::string& MVPath_GetCurrent() { return MVRun().currentPath; }
int MVPath_GetLevel() { return MVRun().level; }

std::string MVPath_ToStation() {
  switch (MVRun().level) {
    case 3: return "..\\";
    case 2: return "..\\..\\";
    default: return "";
  }
}

int MVInit_SetStartDir() {
  const int level = MVPath_TestLevel();
  if (level == 3) {
    MVLog_EventNumber(51);
    MVLog_EventNumber(71);
  }
  return level != 0 ? 1 : 0;
}

int MVPath_UpWhile(int low, int high) {
  int result = 1;
  // A level-0 directory ends the climb even when low is 0; a failed step also ends it and is
  // returned.
  while (MVRun().level >= low && MVRun().level <= high && MVRun().level != 0) {
    result = MVPath_Up();
    if (!result) break;
  }
  return result;
}
