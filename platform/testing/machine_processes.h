#pragma once
// The running processes of a test's machine that were started from one of
// the built programs (their executable is BuildBin()/name and their
// TQV_MACHINE names the machine's folder), for tests that wait for a
// server to end. Header only: the test links tqv_process.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/testing/machine_folder.h"

namespace tqv::testing {

inline std::vector<DWORD> MachineProcesses(const std::filesystem::path& machineRoot, const char* programName) {
  const auto program = std::filesystem::weakly_canonical(BuildBin() / programName);
  const std::string mark = "TQV_MACHINE=" + machineRoot.string() + '\0';
  std::vector<DWORD> out;
  for (const auto& p : tqv::process::ListProcesses()) {
    if (std::filesystem::path(p.nativePath) != program) continue;
    std::ifstream env("/proc/" + std::to_string(p.pid) + "/environ");
    std::stringstream all;
    all << env.rdbuf();
    if (all.str().find(mark) != std::string::npos) out.push_back(p.pid);
  }
  return out;
}

}  // namespace tqv::testing
