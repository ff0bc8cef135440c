// The message catalog: prefixes, comments, the "999" line, the language
// fallback and the nine-entry cache.
#include <string>

#include <gtest/gtest.h>

#include "movan/logs/catalog.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "platform/testing/test_files.h"

namespace {

using movan::testing::MovanMachine;
using tqv::testing::WriteFile;

TEST(Catalog, FindsThreeDigitPrefixesSkipsCommentsAndEndsAtTheLast999Line) {
  MovanMachine machine;
  WriteFile(machine.home() / "MESSAGE.", "! 012 a comment\n0012 not message 12\n012 twelve\n001 one\r\n"
                                        "999 nothing else\n500 after the end\n");
  ASSERT_EQ(MVMsg_OpenCatalog("", MVRun().homeDir), 1);
  const struct {
    int number;
    const char* text;
  } cases[] = {
      {12, "twelve"},
      {1, "one"},                 // CR LF gone
      {500, "999 nothing else"},  // behind the "999" line
      {7, "999 nothing else"},
  };
  for (const auto& c : cases) EXPECT_EQ(MVMsg_Text(c.number).value_or("(none)"), c.text) << c.number;

  WriteFile(machine.home() / "MESSAGE.", "003 three\n");
  ASSERT_EQ(MVMsg_OpenCatalog("", MVRun().homeDir), 1);
  EXPECT_EQ(MVMsg_Text(4).value_or("(none)"), "");  // no "999" line: empty
  MVMsg_CloseCatalog();
  EXPECT_FALSE(MVMsg_Text(3).has_value());
}

TEST(Catalog, FallsBackToTheEnglishCatalogWhichNamesEveryMessage) {
  MovanMachine machine;  // only MESSAGE.044 in the home folder
  ASSERT_EQ(MVMsg_OpenCatalog("049", MVRun().homeDir), 1);
  for (int n : {4, 10, 11, 12, 50, 51, 52, 70, 71, 72, 92, 93, 94, 95, 96, 205, 214, 215, 217, 218, 222, 226, 227,
                312, 316, 401, 701, 991, 995, 996}) {
    std::string text = MVMsg_Text(n).value_or("");
    EXPECT_FALSE(text.empty()) << n;
    EXPECT_NE(text.rfind("999", 0), 0u) << n << " has no text of its own";
  }
  EXPECT_EQ(MVMsg_Text(998).value_or(""), "999 Unknown message");
  std::filesystem::remove(machine.home() / "MESSAGE.044");
  EXPECT_EQ(MVMsg_OpenCatalog("", MVRun().homeDir), 0);
  EXPECT_FALSE(MVMsg_Text(4).has_value());
}

TEST(Catalog, CachesNineTextsAndReplacesTheLeastUsedLaterOne) {
  MovanMachine machine;
  std::string file;
  for (int n = 1; n <= 12; ++n) file += "0" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " old " + std::to_string(n) + "\n";
  WriteFile(machine.home() / "MESSAGE.", file);
  ASSERT_EQ(MVMsg_OpenCatalog("", MVRun().homeDir), 1);
  for (int n = 1; n <= 9; ++n) MVMsg_Text(n);
  for (int n = 1; n <= 8; ++n) MVMsg_Text(n);  // 9 is used least
  // The file changes under the cache: cached texts stay as they were.
  std::string changed;
  for (int n = 1; n <= 12; ++n) changed += "0" + std::string(n < 10 ? "0" : "") + std::to_string(n) + " new " + std::to_string(n) + "\n";
  WriteFile(machine.home() / "MESSAGE.", changed);
  EXPECT_EQ(MVMsg_Text(10).value_or(""), "new 10");  // takes 9's entry
  EXPECT_EQ(MVMsg_Text(1).value_or(""), "old 1");
  EXPECT_EQ(MVMsg_Text(9).value_or(""), "new 9");    // takes 10's entry, the only one used once
  EXPECT_EQ(MVMsg_Text(10).value_or(""), "new 10");  // read again too
  EXPECT_EQ(MVMsg_Text(8).value_or(""), "old 8");
}

}  // namespace
