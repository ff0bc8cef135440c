#pragma once
// What a desktop entry written by tqv-setup starts: the installed program
// (its Exec line) and its start folder (its Path line). Tests start a
// program the way a person's desktop does with these two.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <utility>

#include "platform/testing/test_files.h"

namespace tqv::testing {

// The program and start folder of "tqv-<name>.desktop" in the machine's
// applications folder; a failure is reported to the test and empty paths
// are returned.
inline std::pair<std::filesystem::path, std::filesystem::path> DesktopEntry(const std::filesystem::path& machineRoot,
                                                                            const std::string& name) {
  const std::string entry = ReadFile(machineRoot / "applications" / ("tqv-" + name + ".desktop"));
  std::smatch exec, path;
  const bool found = std::regex_search(entry, exec, std::regex("\nExec=env \"TQV_MACHINE=[^\"]*\" \"([^\"]*)\"\n")) &&
                     std::regex_search(entry, path, std::regex("\nPath=([^\n]*)\n"));
  EXPECT_TRUE(found) << entry;
  if (!found) return {};
  return {exec[1].str(), path[1].str()};
}

}  // namespace tqv::testing
