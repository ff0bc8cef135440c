#pragma once
// The hand-off of a zipped recording to Bundlex (bundlex_handoff.cpp), which
// unpacks, converts and names it.
#include <string>

// Hands the zip file to Bundlex and waits for it (Bundlex ends with this
// program if this one ends first). 1 when Bundlex ran its job through (exit
// code 0); 0 when the job file cannot be written (message 401), Bundlex
// cannot be started, did not end in time or failed: then the event log
// says so, with what Bundlex logged of its failure.
int MVZip_RunBundlex(const std::string& zipFile);
