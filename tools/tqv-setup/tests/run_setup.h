#pragma once
// Runs the built tqv-setup program on a test's machine, as the tests of every
// program that needs a set-up machine do.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"

namespace tqv::testing {

// tqv-setup --machine machineRoot; its exit code (1000 when it cannot start).
inline DWORD RunSetup(const std::filesystem::path& machineRoot) {
  tqv::process::StartInfo info;
  info.program = (BuildBin() / "tqv-setup").string();
  info.args = {"--machine", machineRoot.string()};
  auto p = tqv::process::Process::Start(info);
  EXPECT_TRUE(p) << GetLastError();
  if (!p) return 1000;
  EXPECT_TRUE(p->Wait(30000));
  return p->ExitCode();
}

}  // namespace tqv::testing
