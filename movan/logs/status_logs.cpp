/*
 * Writes the program's small report files in the home and project folders, opening, writing and
 * closing a file on each call. Shared state holds the log switch, read from COMPORT.INI or set
 * directly, which gates the bus and status logs. It also holds the status text that the progress
 * file reports. Appended files go through the work-file opener, and files rewritten whole are
 * replaced atomically. Remote list mode stops every file write here, except that the earlier build
 * still writes the status log and the result file.
 */
#include "movan/logs/status_logs.h"

#include <cctype>
#include <cstdio>

#include "movan/logs/event_log.h"
#include "movan/logs/log_time.h"
#include "movan/logs/work_file.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

namespace {

struct StatusLogs {
  bool logSwitch = false;
  std::string statusText;
};

StatusLogs& State() {
  static StatusLogs logs;
  return logs;
}

std::string ProjectFile(const char* name) { return tqv::fs::Join(MVRun().projectDir, name); }

// The program's own files of fixed names (the logs and the result file in
// the home folder, the status lines' copy "MVN-STS.TMP" in the project
// folder, which others may write in): appended to as work files of its
// own, never through a link or anything else under their names.
void Append(const std::string& path, const std::string& text, const char* caller) {
  std::FILE* f = MVFile_AppendToWorkFile(path.c_str(), caller);
  if (!f) return;
  std::fwrite(text.data(), 1, text.size(), f);
  std::fclose(f);
}

bool Writing() { return !MVInit_IsRemoteList(); }
// The earlier build writes the status logs and the result file also in
// remote list mode.
bool WritingStatus() { return Writing() || MVInit_IsEarlierBuild(); }

}  // namespace

std::string MVLog_HomeFile(const char* name) { return tqv::fs::Join(MVRun().homeDir, name); }

void MVLog_ReadLogSwitch() {
  // Cleared first so that a missing or empty file leaves the switch off; only a first character
  // '1' turns it on.
  State().logSwitch = false;
  std::FILE* f = tqv::fs::OpenFile(MVLog_HomeFile("COMPORT.INI"), "r");
  if (!f) return;
  char line[256] = {};
  if (std::fgets(line, sizeof line, f)) State().logSwitch = line[0] == '1';
  std::fclose(f);
}

void MVLog_SetLogSwitch(bool on) { State().logSwitch = on; }
bool MVLog_LogSwitch() { return State().logSwitch; }

void MVLog_ComPort(const std::string& line) {
  if (!Writing() || !State().logSwitch) return;
  // The time and seven blanks come first, then the line with every CR and LF dropped.
  std::string text = MVLog_TimeText() + "       ";
  for (char c : line) {
    if (c != '\r' && c != '\n') text += c;
  }
  Append(MVLog_HomeFile("COMPORT.LOG"), text + "\n", "MVLog_ComPort");
}

void MVLog_WriteStatus(const std::string& text, int layout) {
  if (!WritingStatus() || !State().logSwitch) return;
  std::string line;
  if (layout == 0) {
    line = "         " + text + "\n";
  } else {
    line = MVLog_TimeText() + "       " + text + "\n";
    // Layout 2 puts a line feed first, which leaves a blank line before a station's first line.
    if (layout == 2) line = "\n" + line;
  }
  Append(MVLog_HomeFile("MVN-STS.LOG"), line, "MVLog_WriteStatus");
  if (!MVRun().projectDir.empty()) Append(ProjectFile("MVN-STS.TMP"), line, "MVLog_WriteStatus");
}

void MVLog_PrepareStatusLog() {
  if (!WritingStatus()) return;
  const std::string path = MVLog_HomeFile("MVN-STS.LOG");
  WIN32_FILE_ATTRIBUTE_DATA info;
  if (GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &info)) {
    // The 64-bit size is built from its two 32-bit halves; with size 50 the limit is 50,000 bytes.
    unsigned long long size = (static_cast<unsigned long long>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    if (size > static_cast<unsigned long long>(MVRun().size) * 1000) DeleteFileA(path.c_str());
  }
  // The heading goes through MVLog_WriteStatus, so it is written only while the log switch is on.
  if (!tqv::fs::Exists(path))
    MVLog_WriteStatus("\nDisturbance Communication Status List", 0);
}

void MVLog_WriteResult(const std::string& text) {
  if (!WritingStatus()) return;
  Append(MVLog_HomeFile("MVN-RES.TMP"), text + "\n", "MVLog_WriteResult");
}

void MVLog_SetStatusText(const std::string& text) { State().statusText = text; }
const std::string& MVLog_GetStatusText() { return State().statusText; }

void MVLog_WriteProgress() {
  if (!Writing() || MVRun().projectDir.empty()) return;
  const MVRunState& run = MVRun();
  std::string status = State().statusText;
  for (char& c : status) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  // The station, object and unit names and the uppercased status are joined by backslashes. The
  // home copy is written only after the project file was replaced.
  const std::string text = run.stationName + "\\" + run.objectName + "\\" + run.unitName + "\\" + status;
  // The earlier build keeps it in the project folder only.
  if (tqv::fs::WriteFileAtomic(ProjectFile("MVN-PGS.LOG"), text) && !MVInit_IsEarlierBuild())
    tqv::fs::WriteFileAtomic(MVLog_HomeFile("MVN-PGS.LOG"), text);
}

void MVLog_WriteTransferLog(const std::string& text) {
  if (!Writing()) return;
  tqv::fs::WriteFileAtomic(MVLog_HomeFile("MVN-TFR.LOG"), text + "\n");
}

int MVPath_SetToCurrent() {
  char cwd[MAX_PATH];
  DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
  // GetCurrentDirectoryA returns 0 on failure and the needed size when the buffer is too small, so
  // both cases give no path.
  if (n == 0 || n >= sizeof cwd) return 0;
  std::string path(cwd, n);
  MVRun().currentPath = path;
  // The path is remembered even when the selection file cannot be written.
  if (Writing() && !tqv::fs::WriteFileAtomic(MVLog_HomeFile("MVN-SEL.DAT"), path)) MVLog_EventNumber(11);
  return 1;
}
