#pragma once
// The real Distmill program run in a folder as its callers run it.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"

namespace distmill_testing {

using Environment = std::vector<std::pair<std::string, std::string>>;

// Starts Distmill in work (its job file there) in universal time, with
// `more` in its environment.
inline std::optional<tqv::process::Process> StartDistmill(const std::filesystem::path& work,
                                                           const Environment& more = {}) {
  tqv::process::StartInfo start;
  start.program = (tqv::testing::BuildBin() / "Distmill").string();
  start.currentDir = work.string();
  start.environment = {{"TZ", "UTC"}};
  start.environment.insert(start.environment.end(), more.begin(), more.end());
  auto p = tqv::process::Process::Start(start);
  EXPECT_TRUE(p.has_value());
  return p;
}

// Runs Distmill in work as StartDistmill starts it; its exit code.
inline int RunDistmill(const std::filesystem::path& work, const Environment& more = {}) {
  auto p = StartDistmill(work, more);
  if (!p) return -1000;
  EXPECT_TRUE(p->Wait(60000));
  return static_cast<int>(p->ExitCode());
}

}  // namespace distmill_testing
