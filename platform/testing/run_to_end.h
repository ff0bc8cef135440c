#pragma once
// Runs a program of the build to its end, as a test that only wants its
// exit code does.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"

namespace tqv::testing {

// Starts program with args and waits up to waitMs for its end; its exit
// code, 1000 when it cannot start. Not starting or not ending in time fails
// the test.
inline DWORD RunToEnd(const std::string& program, const std::vector<std::string>& args, DWORD waitMs = 30000) {
  tqv::process::StartInfo info;
  info.program = program;
  info.args = args;
  auto p = tqv::process::Process::Start(info);
  EXPECT_TRUE(p) << program << ": " << GetLastError();
  if (!p) return 1000;
  EXPECT_TRUE(p->Wait(waitMs)) << program;
  return p->ExitCode();
}

}  // namespace tqv::testing
