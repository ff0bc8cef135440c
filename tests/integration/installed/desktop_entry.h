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

// A value of the entry's string type as the desktop reads it: "\s",
// "\n", "\t", "\r" and "\\" are its escapes.
inline std::string DesktopStringValue(const std::string& raw) {
  std::string out;
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] != '\\' || i + 1 == raw.size()) {
      out += raw[i];
      continue;
    }
    const char c = raw[++i];
    out += c == 's' ? ' ' : c == 'n' ? '\n' : c == 't' ? '\t' : c == 'r' ? '\r' : c;
  }
  return out;
}

// The arguments of an Exec value (its string value read already): blanks
// part them, a quoted one may hold blanks and '\' escapes '"', '`', '$'
// and '\' in it, "%%" is '%'. nullopt when a quote does not end.
inline std::optional<std::vector<std::string>> DesktopExecArguments(const std::string& exec) {
  std::vector<std::string> args;
  for (size_t i = 0; i < exec.size();) {
    if (exec[i] == ' ') {
      ++i;
      continue;
    }
    std::string arg;
    if (exec[i] == '"') {
      for (++i;; ++i) {
        if (i == exec.size()) return std::nullopt;
        if (exec[i] == '"') break;
        if (exec[i] == '\\' && i + 1 < exec.size()) ++i;
        arg += exec[i];
      }
      ++i;
    } else {
      for (; i < exec.size() && exec[i] != ' '; ++i) arg += exec[i];
    }
    for (size_t at = 0; (at = arg.find("%%", at)) != std::string::npos; ++at) arg.erase(at, 1);
    args.push_back(arg);
  }
  return args;
}

// The program and start folder of "tqv-<name>.desktop" in the machine's
// applications folder, read as the desktop reads them; the entry must start
// the program through env with this machine named. A failure is reported to
// the test and empty paths are returned.
inline std::pair<std::filesystem::path, std::filesystem::path> DesktopEntry(const std::filesystem::path& machineRoot,
                                                                            const std::string& name) {
  const std::string entry = ReadFile(machineRoot / "applications" / ("tqv-" + name + ".desktop"));
  std::smatch exec, path;
  const bool found = std::regex_search(entry, exec, std::regex("\nExec=([^\n]*)\n")) &&
                     std::regex_search(entry, path, std::regex("\nPath=([^\n]*)\n"));
  EXPECT_TRUE(found) << entry;
  if (!found) return {};
  const auto args = DesktopExecArguments(DesktopStringValue(exec[1].str()));
  const bool started = args && args->size() == 3 && (*args)[0] == "env" &&
                       (*args)[1] == "TQV_MACHINE=" + machineRoot.string();
  EXPECT_TRUE(started) << entry;
  if (!started) return {};
  return {(*args)[2], DesktopStringValue(path[1].str())};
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
