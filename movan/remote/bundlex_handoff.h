#pragma once
// The hand-off of a zipped recording to Bundlex (bundlex_handoff.cpp), which
// unpacks, converts and names it.
#include <string>

// What a hand-off came to, beyond its result.
struct MVZipResult {
  // The set Bundlex named: its configuration file's name in the current
  // folder; empty when it named none.
  std::string set;
  // Bundlex failed on the archive's own data (bundlex_status.h): the status
  // that ended its job, on one line. Empty for a conversion that went well
  // and for every other failure (Bundlex missing, not started, killed, not
  // ended in time, refusing to run, a status about the machine): converting
  // the archive again may then succeed.
  std::string archiveFault;
};

// Hands the zip file to Bundlex and waits for it (Bundlex ends with this
// program if this one ends first), then deletes "Dist.zip" of the current
// folder (the archive of a terminal's packets; any other archive stays). 1
// when Bundlex ran its job through (exit code 0) and named the recording's
// set in the current folder (its log's line, common/bundlex_set_line.h); 0
// when the job file cannot be written (message 401) or another conversion
// holds it for the whole wait (its turn, common/bundlex_job_turn.h),
// Bundlex cannot be started, did not end in time, failed or named no set:
// then the event log
// says so, with what Bundlex logged during the job, and the result says
// whether the archive's own data failed it.
int MVZip_RunBundlex(const std::string& zipFile, MVZipResult* result = nullptr);
