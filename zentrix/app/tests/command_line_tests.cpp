// The evaluator's command line as a table, and list files named on it.
#include <gtest/gtest.h>

#include "zentrix/app/tests/zx_app_fixture.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/records/zx_text.h"

namespace {

using zxtest::AppTest;

struct LineCase {
  const char* what;
  std::vector<std::string> args;
  // The table's expected return: 1 in every row that starts a print run, 2 in the rows that only
  // name a start file, and 0 otherwise.
  int result;
  bool debug;
  bool printRun;
  int printListMode;
  std::string listFile;  // empty: none given
  std::string startFile;
  // Expected true only in the rows where a path was taken after -p or joined from more than one
  // argument.
  bool pathSwitch;
};

// Each row is one reading. For example, "-p", "D:\\lists\\my", "list.txt" joins the last two into
// the list file "D:\\lists\\my list.txt", with a blank between them.
const LineCase kCases[] = {
    {"-dbg -p: debug on, the scan stops, no print run", {"-dbg", "-p"}, 0, true, false, 0, "", "", false},
    {"-dbg stops the reading", {"-DBG", "rec.zth"}, 0, true, false, 0, "", "", false},
    {"-p alone: the upload program's lists", {"-p"}, 1, false, true, 1, "", "", false},
    {"-P with a list file", {"-P", "C:\\MOVAN\\MVN-ZTX.001"}, 1, false, true, 1, "C:\\MOVAN\\MVN-ZTX.001", "", true},
    {"-p after the kit language, a list with blanks",
     {"-IDMlanguage", "2", "-p", "D:\\lists\\my", "list.txt"}, 1, false, true, 1, "D:\\lists\\my list.txt", "", true},
    {"a ZTH becomes the start file", {"A0000001.ZTH"}, 2, false, false, 0, "", "A0000001.ZTH", false},
    {"a COMTRADE configuration file too", {"rec.cfg"}, 2, false, false, 0, "", "rec.cfg", false},
    {"an unknown extension is ignored", {"notes.txt"}, 0, false, false, 0, "", "", false},
    {"a name with blanks after a backslash is joined",
     {"C:\\data\\rec", "1\\A0000001.ZTH"}, 2, false, false, 0, "", "C:\\data\\rec 1\\A0000001.ZTH", true},
    {"a native path joins too", {"/home/u/rec", "2/R9801231.001"}, 2, false, false, 0, "", "/home/u/rec 2/R9801231.001", true},
    {"a start file and then -p", {"A0000001.ZTH", "-p"}, 1, false, true, 1, "", "A0000001.ZTH", false},
};

class CommandLine : public AppTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(CommandLine, ReadsAsTheTableSays) {
  const LineCase& c = GetParam();
  // The return value is checked first; the fields below are then read from the state that
  // ReadArguments left in ZXstart().
  EXPECT_EQ(ReadArguments(c.args), c.result);
  const ZXstartState& s = ZXstart();
  EXPECT_EQ(ZXdebugSwitch(), c.debug);
  EXPECT_EQ(s.printRun, c.printRun);
  EXPECT_EQ(s.printListMode, c.printListMode);
  EXPECT_EQ(s.listFileGiven, !c.listFile.empty());
  EXPECT_EQ(s.listFile, c.listFile);
  EXPECT_EQ(s.startFile, c.startFile);
  EXPECT_EQ(s.pathSwitch, c.pathSwitch);
}

// ValuesIn runs ReadsAsTheTableSays once for each of the eleven kCases rows.
INSTANTIATE_TEST_SUITE_P(Cases, CommandLine, ::testing::ValuesIn(kCases));

TEST_F(AppTest, TheKitLanguageIsTheNumberAfterAFirstLanguageSwitch) {
  ReadArguments({"-IDMlanguage", "6"});
  EXPECT_EQ(ZXstart().kitLanguage, 6);
  // The reset makes the second reading start from defaults. A language switch after a file name is
  // not taken, so the kit language stays 1.
  ZXstartReset();
  ReadArguments({"x.zth", "-IDMlanguage", "6"});
  EXPECT_EQ(ZXstart().kitLanguage, 1);
}

TEST_F(AppTest, ADatArgumentIsReadAtOnceAsAListFile) {
  Write("list.dat", "-p C:\\REC\\A0000001.ZTH\n-p -h C:\\REC\\B0000002.ZTH\n");
  EXPECT_EQ(ReadArguments({"list.dat"}), 1);
  const ZXstartState& s = ZXstart();
  EXPECT_TRUE(s.printRun);
  // Unlike the "-p alone" row, where the mode is 1, the list's lines leave printListMode at 0.
  EXPECT_EQ(s.printListMode, 0);
  ASSERT_EQ(s.entries.size(), 2u);
  // entries[0] is expected to hold the second line's file, with header 1 from its -h.
  EXPECT_EQ(s.entries[0].path.fileName, "B0000002.ZTH");
  EXPECT_EQ(s.entries[0].header, 1);
}

// A COMTRADE recording's data file (its .CFG beside it) is the recording
// the start opens, what "open with" on the data file asks; a .DAT that is
// no recording's stays a print list.
TEST_F(AppTest, ARecordingsDataFileIsTheStartFile) {
  Write("REC01.CFG", "S,1\n1,1A,0D\n");
  Write("REC01.DAT", "1,0,3\n");
  EXPECT_EQ(ReadArguments({"REC01.DAT"}), 2);
  EXPECT_FALSE(ZXstart().printRun);
  EXPECT_TRUE(ZXstart().entries.empty());
  EXPECT_EQ(ZXstart().startFile, "REC01.DAT");
  ZXstartReset();
  // No day.CFG is written beside this file, so it is read as a print list and returns 1.
  Write("day.dat", "-p C:\\REC\\A0000001.ZTH\n");
  EXPECT_EQ(ReadArguments({"day.dat"}), 1);
  EXPECT_TRUE(ZXstart().startFile.empty());
  EXPECT_EQ(ZXstart().entries.size(), 1u);
}

}  // namespace
