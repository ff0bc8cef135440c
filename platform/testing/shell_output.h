#pragma once
// What a shell command line writes to standard output, for tests that ask
// tools of the host (X tools, PDF tools) about what a program made.
#include <stdio.h>

#include <string>

namespace tqv::testing {

// The command line's standard output; "" when it could not run.
inline std::string ShellOutput(const std::string& commandLine) {
  std::string out;
  FILE* pipe = popen(commandLine.c_str(), "r");
  if (!pipe) return out;
  char buffer[4096];
  size_t got;
  while ((got = fread(buffer, 1, sizeof(buffer), pipe)) > 0) out.append(buffer, got);
  pclose(pipe);
  return out;
}

}  // namespace tqv::testing
