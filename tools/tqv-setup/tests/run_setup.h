#pragma once
// Runs the built tqv-setup program on a test's machine, as the tests of every
// program that needs a set-up machine do.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/run_to_end.h"

namespace tqv::testing {

// tqv-setup --machine machineRoot; its exit code (1000 when it cannot start).
inline DWORD RunSetup(const std::filesystem::path& machineRoot) {
  return RunToEnd((BuildBin() / "tqv-setup").string(), {"--machine", machineRoot.string()}, 30000);
}

}  // namespace tqv::testing
