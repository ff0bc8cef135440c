#pragma once
// Runs a built program of the suite as a person would from a shell: an
// argument vector, extra environment variables, its standard output and
// error collected (together as they came, and each apart), bounded in time.
#include <string>
#include <utility>
#include <vector>

namespace tqv::testing {

struct ProgramRun {
  int exitCode = -1;  // -1: it could not start or did not end in time (killed)
  std::string output;  // standard output and standard error, interleaved
  std::string standardOutput;
  std::string standardError;
};

// program: a name in the build's bin folder or a path. workDir: the
// program's current folder (empty: the test's own).
ProgramRun RunProgram(const std::string& program, const std::vector<std::string>& args,
                      const std::vector<std::pair<std::string, std::string>>& environment = {},
                      int timeoutMs = 30000, const std::string& workDir = {});

}  // namespace tqv::testing
