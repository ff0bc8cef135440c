#pragma once
// Runs an independent tool of the system (zip, unzip, python3) for the
// cross-checks; its output goes to the test's output.
#include <filesystem>
#include <string>
#include <vector>

namespace zipcontrol_testing {

// The exit code, or -1 when the tool cannot be started or does not end in
// 60 s.
int RunTool(const std::vector<std::string>& argv, const std::filesystem::path& cwd);

// Writes a zip archive with python3's zipfile: entries given as name and
// content; link entries get the Unix link type.
struct PyEntry {
  std::string name;
  std::string content;
  bool link = false;
};
int PythonZip(const std::filesystem::path& archive, const std::vector<PyEntry>& entries);

}  // namespace zipcontrol_testing
