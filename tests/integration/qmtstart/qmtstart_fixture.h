#pragma once
// QmtStart as the configuration tool runs it: the driver (qmtstart-driver)
// starts QmtStart with its window and holds the DDE conversation; the lines
// it prints, the registry and the project files are what the tests look at.
// Boxes are answered by the unattended policy and read back from
// ui-answers.log.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/base/win_errors.h"
#include "platform/testing/answered_boxes.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "tests/integration/session/process_helper.h"

namespace qmtstart_process {
using Lines = std::vector<std::string>;

inline constexpr char kProject[] = "C:\\Projects\\Demo";
inline constexpr char kProjectKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects\\C:/Projects/Demo";

struct Box {
  std::string caption;
  std::string text;
  bool operator==(const Box&) const = default;
};
inline void PrintTo(const Box& b, std::ostream* os) { *os << "{" << b.caption << " | " << b.text << "}"; }

inline std::string ObjectKey(const std::string& object) { return std::string(kProjectKey) + "\\" + object; }

inline std::string RegValue(const std::string& key, const std::string& name) {
  CReg k;
  std::string v;
  if (k.Open(key) != ERROR_SUCCESS) return "<no key>";
  if (k.QueryString(v, name.c_str()) != ERROR_SUCCESS) return "<no value>";
  return v;
}

inline bool KeyExists(const std::string& key) {
  CReg k;
  return k.Open(key) == ERROR_SUCCESS;
}

inline void SetValues(const std::string& key, const std::vector<std::pair<std::string, std::string>>& values) {
  CReg k;
  ASSERT_EQ(k.Create(key), ERROR_SUCCESS);
  for (const auto& [name, value] : values) k.SetString(value, name.c_str());
}

inline bool Has(const Lines& lines, const std::string& line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); }

// The lines that start with prefix.
inline Lines Starting(const Lines& lines, const std::string& prefix) {
  Lines out;
  for (const auto& l : lines)
    if (l.rfind(prefix, 0) == 0) out.push_back(l);
  return out;
}

// "DATA <item> <form> ... <ms>": the answer without its time.
inline std::string Answer(const std::string& line) { return line.substr(0, line.rfind(' ')); }
inline long AnswerMs(const std::string& line) { return std::stol(line.substr(line.rfind(' ') + 1)); }

// A fresh machine for each test and the driver run in it.
class QmtStartTest : public ::testing::Test {
 protected:
  void Control(const std::string& text) const {
    tqv::testing::WriteFile(machine_.driveC() / "qmtclient-fake" / "control.ini", text);
  }
  // The driver's lines for the steps (it starts QmtStart with the start text).
  Lines Run(const Lines& steps, const std::string& startText = kProject) const {
    tqv::session::testing::Child child;
    Lines argv = {(tqv::testing::BuildBin() / "qmtstart-driver").string(), "--start-text", startText};
    argv.insert(argv.end(), steps.begin(), steps.end());
    Lines lines;
    EXPECT_TRUE(child.Start(argv));
    for (std::string line; !(line = child.ReadLine(120000)).empty();) lines.push_back(line);
    EXPECT_EQ(child.Wait(30000), 0);
    if (std::getenv("TQV_TRACE_DRIVER"))
      for (const auto& l : lines) std::fprintf(stderr, "driver: %s\n", l.c_str());
    return lines;
  }
  // The fake client's calls, each as its TAB-separated fields.
  std::vector<Lines> Calls() const {
    std::vector<Lines> calls;
    std::istringstream in(tqv::testing::ReadFile(machine_.driveC() / "qmtclient-fake" / "calls.txt"));
    for (std::string line; std::getline(in, line);) {
      Lines fields;
      std::size_t start = 0;
      for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
        fields.push_back(line.substr(start, tab - start));
      fields.push_back(line.substr(start));
      calls.push_back(fields);
    }
    return calls;
  }
  // The calls of one method.
  std::vector<Lines> Calls(const std::string& method) const {
    std::vector<Lines> out;
    for (auto& c : Calls())
      if (c[0] == method) out.push_back(c);
    return out;
  }
  std::vector<Box> Boxes() const {
    std::vector<Box> boxes;
    for (auto& b : tqv::testing::ReadAnsweredBoxes(machine_.driveC() / "Temp" / "ui-answers.log"))
      boxes.push_back({b.caption, b.text});
    return boxes;
  }
  std::string PrjFb() const { return tqv::testing::ReadFile(machine_.driveC() / "Projects" / "Demo" / "PrjFB.LST"); }

  tqv::testing::FreshMachine machine_;
};

inline const Lines kStartAndInit = {"wait-start", "init"};
inline const Lines kTerminate = {"req:QMTTerminate", "end"};

inline Lines Steps(std::initializer_list<Lines> parts) {
  Lines all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

}  // namespace qmtstart_process
