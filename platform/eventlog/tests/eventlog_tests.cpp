// The event log file: one line per report with its type, source, category,
// event id and text; bad handles and types are refused.
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "platform/eventlog/eventlog.h"
#include "platform/testing/machine_folder.h"

namespace {

std::string ReadAll(const std::filesystem::path& file) {
  std::ifstream in(file);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(SystemEventLog, ReportsBecomeOneLineEachWithTypeSourceCategoryAndId) {
  tqv::testing::FreshMachine machine;
  HANDLE source = RegisterEventSourceA(nullptr, "Probe");
  ASSERT_NE(source, nullptr);
  struct Case {
    WORD type;
    WORD category;
    DWORD id;
    const char* text;
    const char* expected;
  } cases[] = {
      {EVENTLOG_INFORMATION_TYPE, 3, 0x60040000, "Started", "\tInformation\tProbe\t3\t0x60040000\tStarted\r\n"},
      {EVENTLOG_WARNING_TYPE, 0, 0xA0040000, "two\r\nlines\tand tab", "\tWarning\tProbe\t0\t0xA0040000\ttwo  lines and tab\r\n"},
      {EVENTLOG_ERROR_TYPE, 1499, 0xE0040000, "%s %n not a format", "\tError\tProbe\t1499\t0xE0040000\t%s %n not a format\r\n"},
  };
  std::string expected;
  for (const Case& c : cases) {
    const char* strings[] = {c.text};
    EXPECT_TRUE(ReportEventA(source, c.type, c.category, c.id, nullptr, 1, 0, strings, nullptr));
  }
  std::string log = ReadAll(tqv::eventlog::LogFile());
  std::istringstream lines(log);
  std::string line;
  int n = 0;
  while (std::getline(lines, line)) {
    ASSERT_LT(n, 3) << log;
    std::string tail = cases[n].expected;
    line += "\n";
    // "YYYY-MM-DD HH:MM:SS" first.
    ASSERT_GE(line.size(), 19u + tail.size()) << line;
    EXPECT_EQ(line.substr(19), tail) << line;
    ++n;
  }
  EXPECT_EQ(n, 3) << log;
  const char* one[] = {"x"};
  EXPECT_FALSE(ReportEventA(source, 0x20, 0, 1, nullptr, 1, 0, one, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  EXPECT_TRUE(DeregisterEventSource(source));
  EXPECT_FALSE(ReportEventA(source, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 1, 0, one, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegisterEventSourceA(nullptr, "a\\b"), nullptr);
  EXPECT_EQ(RegisterEventSourceA("ELSEWHERE", "Probe"), nullptr);
}

}  // namespace
