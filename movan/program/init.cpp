// MVInit_InitProgram: registry, folders, catalog and event log, MOVAN.INI,
// the logs' paths and clean-up, and the start directory.
#include <cstring>
#include <string>
#include <vector>

#include "movan/logs/catalog.h"
#include "movan/logs/event_log.h"
#include "movan/logs/status_logs.h"
#include "movan/program/start.h"
#include "movan/state/registry_value.h"
#include "movan/state/run_state.h"
#include "movan/tree/tree.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/text/numbers.h"

namespace {

constexpr char kKrt740[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740";

int Fail(const char* text) {
  MVLog_EventText(text);
  return 0;
}

// The folder, or "" when it does not exist (tested as folder + "\.").
std::string ExistingFolder(const std::string& folder) {
  const std::string probe = tqv::fs::Join(folder, ".");
  return tqv::fs::Exists(probe) ? folder : std::string();
}

void DeleteIfThere(const std::string& path) {
  if (tqv::fs::Exists(path)) DeleteFileA(path.c_str());
}

}  // namespace

int MVInit_InitProgram() {
  MVRunState& run = MVRun();
  if (MVInit_IsRemoteList()) {
    MVInit_ApplyRemoteListNames();
    char cwd[MAX_PATH] = {};
    const DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    if (n == 0 || n >= sizeof cwd) return 0;
    return MVPath_Set(std::string(cwd, n));
  }
  std::string version;
  if (!MVReg_ReadValue(HKEY_LOCAL_MACHINE, kKrt740, "Version", version)) return Fail("MVInit_InitProgram: Getting Version failed");
  run.version = MVInit_VersionNumber(version);
  if (!MVReg_ReadValue(HKEY_LOCAL_MACHINE, kKrt740, "InstalledDir", run.installDir))
    return Fail("MVInit_InitProgram: Getting InstalledDir failed");
  run.homeDir = tqv::fs::Join(tqv::fs::Join(run.installDir, "TQV"), "MOVAN");
  if (!SetCurrentDirectoryA(run.homeDir.c_str())) return Fail("MVInit_InitProgram: MVPath_Set(MovanHomeDir) failed");
  if (!MVPath_SetToCurrent()) return Fail("MVInit_InitProgram: MVPath_SetToCurrent() failed");

  run.dataDir = tqv::fs::Join(run.homeDir, "DATA");
  MVMsg_OpenCatalog(run.language, run.homeDir);
  MVLog_OpenEventLog();

  run.nofnac = 20;
  if (!MVInit_ReadSettings(MVLog_HomeFile("MOVAN.INI"))) return 0;
  if (run.rootDir.empty()) return Fail("MVInit_InitProgram: Invalid TQVRootDir");
  if (run.projectDir.empty()) return Fail("MVInit_InitProgram: Invalid ProjectDir");
  if (run.stationDir.empty()) return Fail("MVInit_InitProgram: Invalid StationDir");

  run.evaluatorDir = ExistingFolder(tqv::fs::Join(run.rootDir, "ZENTRIX"));
  run.recorderDir = ExistingFolder(tqv::fs::Join(run.rootDir, "KOLFA"));
  MVLog_ReadLogSwitch();
  // The earlier build starts a new bus log with every run.
  if (run.earlierBuild) DeleteIfThere(MVLog_HomeFile("COMPORT.LOG"));
  MVLog_PrepareStatusLog();

  for (int n = 0; n < 50; ++n) DeleteIfThere(MVLog_HomeFile("MVN-FTP") + tqv::text::Format(".%03d", n));
  DeleteIfThere(MVLog_HomeFile("MVN-RES.TMP"));
  DeleteIfThere(tqv::fs::Join(run.projectDir, "MVN-PGS.LOG"));
  DeleteIfThere(MVLog_HomeFile("MVN-TFR.LOG"));

  if (!SetCurrentDirectoryA(run.stationDir.c_str())) {
    MVLog_EventNumber(12);
    return Fail("MVInit_InitProgram: MVPath_Set failed");
  }
  if (!MVPath_SetToCurrent()) return Fail("MVInit_InitProgram: MVPath_SetToCurrent failed");
  run.stationDir = run.currentPath;
  if (!MVInit_SetStartDir()) return Fail("MVInit_InitProgram: MVInit_SetStartDir failed");

  if (run.scope == 1) return MVPath_UpWhile(2, 3);
  return MVPath_UpWhile(3, 3);
}
