#pragma once
// What a shell command line writes to its standard output, for tests that
// read the answer of a tool (pdfinfo, xprop, xdotool search).
#include <stdio.h>

#include <string>

namespace tqv::testing {

// "" when the command could not run.
inline std::string CommandOutput(const std::string& commandLine) {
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
