#pragma once
// What a desktop entry written by tqv-setup starts: the installed program
// (its Exec line) and its start folder (its Path line). Tests start a
// program the way a person's desktop does with these two.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "platform/process/process.h"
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

// Starts a program of the machine as a person's desktop or another program
// of the suite does: in its start folder, through env with the machine
// named, and with nothing of the build in its environment (the variables
// CTest and the build's scripts set, through which a program could find the
// build's files). The process id is the program's own.
inline std::optional<tqv::process::Process> StartAsAPersonDoes(const std::filesystem::path& machineRoot,
                                                                const std::filesystem::path& program,
                                                                const std::filesystem::path& folder,
                                                                const std::vector<std::string>& args = {}) {
  tqv::process::StartInfo info;
  info.program = "/usr/bin/env";
  info.args = {"-u", "TQV_BUILD_BIN", "-u", "TQV_SESSIOND", "-u", "TQV_SOURCE_DIR",
               "TQV_MACHINE=" + machineRoot.string(), program.string()};
  info.args.insert(info.args.end(), args.begin(), args.end());
  info.currentDir = folder.string();
  return tqv::process::Process::Start(info);
}

// The program of the desktop entry "tqv-<name>.desktop", started as above.
inline std::optional<tqv::process::Process> StartFromDesktopEntry(const std::filesystem::path& machineRoot,
                                                                  const std::string& name,
                                                                  const std::vector<std::string>& args = {}) {
  const auto [program, folder] = DesktopEntry(machineRoot, name);
  if (program.empty()) return std::nullopt;
  return StartAsAPersonDoes(machineRoot, program, folder, args);
}

}  // namespace tqv::testing
