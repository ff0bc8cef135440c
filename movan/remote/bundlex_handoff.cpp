// MVZip_RunBundlex: a zipped recording unpacked, converted and named by
// Bundlex.
#include "movan/remote/bundlex_handoff.h"

#include <string>

#include "common/job_file_text.h"
#include "movan/logs/event_log.h"
#include "movan/state/run_state.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"

namespace {

std::string JobText(const std::string& zipFile) {
  const MVRunState& run = MVRun();
  bundlex::JobEntries e;
  e.zipMode = 2;  // unzip and convert
  e.zipFileName = run.currentPath + "\\" + zipFile;
  e.extractDir = run.currentPath;
  e.tempDir = run.installDir + "\\Tmp";
  e.convertComment = !run.earlierBuild;  // the earlier build writes no "ZipMode=3" comment
  return bundlex::JobFileText(e);
}

}  // namespace

int MVZip_RunBundlex(const std::string& zipFile) {
  const MVRunState& run = MVRun();
  const std::string folder = run.installDir + "\\Zip";
  if (!tqv::fs::WriteFileAtomic(folder + "\\Bundlex.ini", JobText(zipFile))) {
    MVLog_EventNumber(401);
    return 0;
  }
  tqv::process::StartInfo start;
  start.program = folder + "\\Bundlex.exe";
  start.args = {"MVN"};
  start.currentDir = run.currentPath;
  start.showCommand = 0;  // hidden
  auto bundlex = tqv::process::Process::Start(start);
  if (bundlex) {
    // Waits for the process it started (not for any window of that title),
    // and not for ever.
    bool ended = false;
    for (int s = 0; s < run.bundlexWait && !ended; ++s) {
      ended = bundlex->Wait(0);
      if (!ended && !MVApp_PumpMessages(1)) break;
    }
    if (!ended) ended = bundlex->Wait(0);
    if (!ended) {
      bundlex->Terminate(1);
      bundlex->Wait(5000);
      MVLog_EventText("MVZip_RunBundlex: Bundlex did not end in time and was ended");
    }
  } else {
    MVLog_EventText("MVZip_RunBundlex: Bundlex could not be started");
  }
  DeleteFileA("Dist.zip");
  return 1;
}
