#pragma once
// The hand-off of a zipped recording to Bundlex (bundlex_handoff.cpp), which
// unpacks, converts and names it.
#include <string>

// What a hand-off came to, beyond its result.
struct MVZipResult {
  // Bundlex ran the job to its end, or past its time: a conversion was
  // tried (not so when the job file could not be written or Bundlex not
  // started).
  bool tried = false;
  // The set Bundlex named: its configuration file's name in the current
  // folder; empty when it named none.
  std::string set;
};

// Hands the zip file to Bundlex and waits for it (Bundlex ends with this
// program if this one ends first), then deletes "Dist.zip" of the current
// folder (the archive of a terminal's packets; any other archive stays). 1
// when Bundlex ran its job through (exit code 0) and named the recording's
// set in the current folder (its log's line, common/bundlex_set_line.h); 0
// when the job file cannot be written (message 401), Bundlex cannot be
// started, did not end in time, failed or named no set: then the event log
// says so, with what Bundlex logged during the job.
int MVZip_RunBundlex(const std::string& zipFile, MVZipResult* result = nullptr);
