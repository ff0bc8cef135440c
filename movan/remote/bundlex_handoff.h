#pragma once
// The hand-off of a zipped recording to Bundlex (bundlex_handoff.cpp), which
// unpacks, converts and names it.
#include <string>

// Hands the zip file to Bundlex and waits for it; 1/0.
int MVZip_RunBundlex(const std::string& zipFile);
