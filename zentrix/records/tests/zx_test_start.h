#pragma once
// The temporary start folder of this test program (log file, debug dumps).
#include <string>

std::string ZxTestStartFolder();
