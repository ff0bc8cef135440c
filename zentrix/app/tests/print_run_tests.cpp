// Print lists and the print run: reading a list, the drive-duplicate rule,
// the order, the lists the run finds and what becomes of them.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/fs/file_turn.h"
#include "platform/testing/test_files.h"
#include "zentrix/app/tests/zx_app_fixture.h"
#include "zentrix/app/zx_print_list.h"
#include "zentrix/app/zx_print_run.h"
#include "zentrix/records/zx_path.h"

namespace {

using zxtest::AppTest;

std::vector<std::string> Names(const std::vector<ZXprintEntry>& entries) {
  std::vector<std::string> out;
  // Adds a header marker to each full path, so that order and header flag are checked in one
  // comparison.
  for (const auto& e : entries) out.push_back(ZXpathFull(e.path) + (e.header ? " (header)" : ""));
  return out;
}

}  // namespace

TEST_F(AppTest, AListFileIsReadWithCommentsHeadersDuplicatesAndItsOrder) {
  Write("list.txt",
        "! upload of the night\n"
        "-p -h C:\\REC\\STATION 1\\A0000001.ZTH   ! the header only\n"
        "-p C:\\REC\\B0000002.ZTX\n"
        "-p D:\\REC\\B0000002.ZTX\n"
        "-p C:\\REC\\notes.txt\n"
        "a line without the switch C:\\REC\\E0000005.ZTH\n"
        "-P C:\\REC\\R9801231.001\n"
        "-p C:\\rec-hv\\C0000003.ZTX\n"
        "! -p C:\\REC\\D0000004.ZTX\n");
  std::vector<ZXprintEntry> entries;
  ZXmainReadList((start_ / "list.txt").string(), entries);
  // Descending keys: native files by their first 8 characters, recorder
  // files by characters 2-7 and 10-11 ("98012300").
  EXPECT_EQ(Names(entries), (std::vector<std::string>{
                                "C:\\rec-hv\\C0000003.ZTX",
                                "D:\\REC\\B0000002.ZTX",
                                "C:\\REC\\STATION 1\\A0000001.ZTH (header)",
                                "C:\\REC\\R9801231.001",
                            }));
  EXPECT_EQ(entries[1].path.directory, "D:\\REC");  // the later folder, without its final backslash
  // The .ZTX entry reads with format 1 and the recorder-named file with format 0.
  EXPECT_EQ(entries[0].path.format, 1);
  EXPECT_EQ(entries[3].path.format, 0);
}

TEST_F(AppTest, ListEntriesBeyondTheFortyNinthAreKept) {
  std::string text;
  // 60 entries with rising numbers: all are kept, and the descending order puts N1000059 first.
  for (int i = 0; i < 60; ++i) text += "-p C:\\REC\\N" + std::to_string(1000000 + i) + ".ZTH\n";
  Write("MVN-ZTX.001", text);
  std::vector<ZXprintEntry> entries;
  ZXmainReadList((start_ / "MVN-ZTX.001").string(), entries);
  ASSERT_EQ(entries.size(), 60u);
  EXPECT_EQ(entries.front().path.fileName, "N1000059.ZTH");
  // Reading a missing file leaves the vector empty although it held 60 entries before, so the read
  // replaces the vector rather than adding to it.
  ZXmainReadList((start_ / "none.001").string(), entries);
  EXPECT_TRUE(entries.empty());
}

TEST(PrintListFolders, SameFolderOnAnotherDrive) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  };
  // Folders compare with their trailing separator. "/" counts as "\", but letter case counts. A
  // drive root alone, a different folder path or a path without a drive never matches.
  const Case cases[] = {
      {"C:\\REC\\ST1\\", "D:\\REC\\ST1\\", true},
      {"C:\\REC\\", "D:\\REC\\", true},
      {"C:\\REC\\", "C:\\REC\\", true},
      {"C:/REC/", "D:\\REC\\", true},
      {"C:\\", "D:\\", false},             // no folder below the drive
      {"C:\\A\\ST1\\", "D:\\B\\ST1\\", false},  // another folder, not only another drive
      {"C:\\REC\\", "D:\\rec\\", false},
      {"C:\\REC\\", "D:\\REC\\ST1\\", false},
      {"REC", "REC", false},
  };
  for (const auto& c : cases) EXPECT_EQ(ZXprintSameFolderOtherDrive(c.a, c.b), c.same) << c.a << " " << c.b;
}

TEST_F(AppTest, WithPAloneTheRunTakesTheUploadProgramsListsNewestNameFirst) {
  // Without MOVAN_DIR, lists are looked for in a MOVAN folder beside the start folder.
  std::filesystem::path movan = start_.parent_path() / "MOVAN";
  for (int i = 1; i <= 3; ++i)
    tqv::testing::WriteFile(movan / ("MVN-ZTX.00" + std::to_string(i)), "-p C:\\REC\\A000000" + std::to_string(i) + ".ZTH\n");
  // Only MVN-ZTX.* files directly in that folder count: the one in "older" and the MVN-KLF one are
  // not among the 3 found.
  tqv::testing::WriteFile(movan / "older" / "MVN-ZTX.004", "-p C:\\REC\\A0000004.ZTH\n");
  tqv::testing::WriteFile(movan / "MVN-KLF.001", "-p C:\\REC\\A0000005.ZTH\n");
  ReadArguments({"-p"});
  std::vector<ZXprintList> lists = ZXmainPrintLists();
  ASSERT_EQ(lists.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    // Lists come newest name first: .003, .002, .001; each is marked for deletion after printing
    // and holds its one entry once taken.
    EXPECT_NE(lists[i].file.find("MVN-ZTX.00" + std::to_string(3 - i)), std::string::npos) << lists[i].file;
    EXPECT_TRUE(lists[i].deleteAfter);
    ASSERT_TRUE(ZXprintListTake(lists[i]));
    ASSERT_EQ(lists[i].entries.size(), 1u);
  }
  // MOVAN_DIR of zentrix.ini names another folder.
  tqv::testing::WriteFile(start_.parent_path() / "other" / "MVN-ZTX.009", "-p C:\\REC\\A0000009.ZTH\n");
  // MOVAN_DIR in zentrix.ini points the search elsewhere, so only MVN-ZTX.009 is found.
  Write("zentrix.ini", "MOVAN_DIR=" + (start_.parent_path() / "other").string() + "\n");
  lists = ZXmainPrintLists();
  ASSERT_EQ(lists.size(), 1u);
  ASSERT_TRUE(ZXprintListTake(lists[0]));
  EXPECT_EQ(lists[0].entries[0].path.fileName, "A0000009.ZTH");
}

TEST_F(AppTest, AListIsDeletedOnlyWhenItsEntriesArePrintedOrCannotBeOpened) {
  std::filesystem::path movan = start_.parent_path() / "MOVAN";
  tqv::testing::WriteFile(movan / "MVN-ZTX.001", "-p C:\\REC\\A0000001.ZTH\n-p C:\\REC\\B0000002.ZTH\n");
  tqv::testing::WriteFile(movan / "MVN-ZTX.002", "-p C:\\REC\\C0000003.ZTH\n");
  ReadArguments({"-p"});
  std::vector<std::string> printed;
  int pumps = 0;
  ZXprintHooks hooks;
  // The hook receives each entry together with a subfolder count, which is 1 here for every entry,
  // and reports an outcome for it.
  hooks.printEntry = [&](const ZXprintEntry& e, int subfolders) {
    printed.push_back(e.path.fileName + " " + std::to_string(subfolders));
    if (e.path.fileName == "B0000002.ZTH") return ZXprintOutcome::NotOpened;
    if (e.path.fileName == "C0000003.ZTH") return ZXprintOutcome::NotPrinted;
    return ZXprintOutcome::Printed;
  };
  hooks.letOtherRun = [&] { ++pumps; };
  ZXprintHooksSet(hooks);
  EXPECT_EQ(ZXmainChkPrint(1), 1);
  // MVN-ZTX.002's entry comes first (newest list), then MVN-ZTX.001's entries in descending key
  // order.
  EXPECT_EQ(printed, (std::vector<std::string>{"C0000003.ZTH 1", "B0000002.ZTH 1", "A0000001.ZTH 1"}));
  // For three entries the letOtherRun hook is called twice.
  EXPECT_EQ(pumps, 2);
  // B0000002 could not be opened, and that still counts as done, so MVN-ZTX.001 goes. C0000003 was
  // not printed, so MVN-ZTX.002 stays and the run reports something left unprinted.
  EXPECT_FALSE(std::filesystem::exists(movan / "MVN-ZTX.001"));
  EXPECT_TRUE(std::filesystem::exists(movan / "MVN-ZTX.002"));  // kept for a later run
  EXPECT_TRUE(ZXprintRunLeftUnprinted());
  // Without printing installed nothing prints and every list stays.
  ZXprintHooksSet({});
  EXPECT_EQ(ZXmainChkPrint(0), 1);
  EXPECT_TRUE(std::filesystem::exists(movan / "MVN-ZTX.002"));
}

TEST_F(AppTest, AListFileGivenOrNamedDirectly) {
  Write("lists/night list.001", "-p C:\\REC\\A0000001.ZTH\n");
  ZXprintHooks hooks;
  hooks.printEntry = [](const ZXprintEntry&, int) { return ZXprintOutcome::Printed; };
  ZXprintHooksSet(hooks);
  // After -p (the path joined): printed and deleted.
  ReadArguments({"-p", (start_ / "lists" / "night").string(), "list.001"});
  ASSERT_EQ(ZXmainPrintLists().size(), 1u);
  EXPECT_EQ(ZXmainChkPrint(0), 1);
  EXPECT_FALSE(ZXprintRunLeftUnprinted());
  EXPECT_FALSE(std::filesystem::exists(start_ / "lists" / "night list.001"));
  // Named directly: its entries were read at start, and it stays.
  ZXstartReset();
  Write("lists/day.dat", "-p C:\\REC\\A0000001.ZTH\n");
  ReadArguments({"lists/day.dat"});
  std::vector<ZXprintList> lists = ZXmainPrintLists();
  ASSERT_EQ(lists.size(), 1u);
  // A list named directly is not marked for deletion, so it survives the run.
  EXPECT_FALSE(lists[0].deleteAfter);
  EXPECT_EQ(ZXmainChkPrint(0), 1);
  EXPECT_TRUE(std::filesystem::exists(start_ / "lists" / "day.dat"));
  // No print run: nothing.
  ZXstartReset();
  // Without -p or a list argument there is no print run: the call returns 0 and finds no lists.
  EXPECT_EQ(ZXmainChkPrint(0), 0);
  EXPECT_TRUE(ZXmainPrintLists().empty());
}

TEST_F(AppTest, AListTheUploadProgramStillWritesIsLeftForALaterRun) {
  std::filesystem::path movan = start_.parent_path() / "MOVAN";
  tqv::testing::WriteFile(movan / "MVN-ZTX.001", "-p C:\\REC\\A0000001.ZTH\n");
  tqv::testing::WriteFile(movan / "MVN-ZTX.002", "-p C:\\REC\\B0000002.ZTH\n");
  // The upload program holds the newer list while it writes it.
  tqv::fs::WorkFileHold writer;
  // While the test holds MVN-ZTX.002, the run skips that list and notes the reason in zentrix.log.
  ASSERT_TRUE(writer.Take((movan / "MVN-ZTX.002").string()));
  std::vector<std::string> printed;
  ZXprintHooks hooks;
  hooks.printEntry = [&](const ZXprintEntry& e, int) {
    printed.push_back(e.path.fileName);
    // A line the writer adds meanwhile to the list it holds.
    if (e.path.fileName == "A0000001.ZTH")
      tqv::testing::WriteFile(movan / "MVN-ZTX.002", "-p C:\\REC\\B0000002.ZTH\n-p C:\\REC\\C0000003.ZTH\n");
    return ZXprintOutcome::Printed;
  };
  ZXprintHooksSet(hooks);
  ReadArguments({"-p"});
  EXPECT_EQ(ZXmainChkPrint(0), 1);
  EXPECT_EQ(printed, std::vector<std::string>{"A0000001.ZTH"});
  EXPECT_FALSE(std::filesystem::exists(movan / "MVN-ZTX.001"));
  EXPECT_TRUE(std::filesystem::exists(movan / "MVN-ZTX.002"));
  EXPECT_NE(tqv::testing::ReadFile(start_ / "zentrix.log")
                .find("MVN-ZTX.002: another program holds it (the upload program writing it, or another print "
                      "run); it is left for a later print run"),
            std::string::npos);
  // Once the writer has closed it, the next run prints it whole.
  writer.Release();
  printed.clear();
  EXPECT_EQ(ZXmainChkPrint(0), 1);
  // After the release both lines of the rewritten list are printed, in descending key order, and
  // the list is deleted.
  EXPECT_EQ(printed, (std::vector<std::string>{"C0000003.ZTH", "B0000002.ZTH"}));
  EXPECT_FALSE(std::filesystem::exists(movan / "MVN-ZTX.002"));
}

TEST_F(AppTest, EachListIsHeldOnlyFromItsReadingUntilItIsDeleted) {
  std::filesystem::path movan = start_.parent_path() / "MOVAN";
  tqv::testing::WriteFile(movan / "MVN-ZTX.001", "-p C:\\REC\\A0000001.ZTH\n");
  tqv::testing::WriteFile(movan / "MVN-ZTX.002", "-p C:\\REC\\B0000002.ZTH\n");
  std::vector<std::string> printed;
  bool printingHeld = false;
  bool laterTaken = false;
  ZXprintHooks hooks;
  hooks.printEntry = [&](const ZXprintEntry& e, int) {
    printed.push_back(e.path.fileName);
    if (e.path.fileName == "B0000002.ZTH") {
      // The list being printed is the run's; the one after it is not yet:
      // the upload program takes it and adds a line meanwhile.
      tqv::fs::WorkFileHold writer;
      // During printing the run holds the list it is printing, so a second holder cannot take
      // MVN-ZTX.002.
      printingHeld = !writer.Take((movan / "MVN-ZTX.002").string());
      // The older list MVN-ZTX.001 is not yet held by the run, so another holder can take it and
      // add C0000003.
      laterTaken = writer.Take((movan / "MVN-ZTX.001").string());
      if (laterTaken)
        tqv::testing::WriteFile(movan / "MVN-ZTX.001", "-p C:\\REC\\A0000001.ZTH\n-p C:\\REC\\C0000003.ZTH\n");
    }
    return ZXprintOutcome::Printed;
  };
  ZXprintHooksSet(hooks);
  ReadArguments({"-p"});
  EXPECT_EQ(ZXmainChkPrint(0), 1);
  EXPECT_TRUE(printingHeld);
  EXPECT_TRUE(laterTaken);
  // MVN-ZTX.001 is read only after MVN-ZTX.002 is finished, so it is seen with both of its lines.
  EXPECT_EQ(printed, (std::vector<std::string>{"B0000002.ZTH", "C0000003.ZTH", "A0000001.ZTH"}));
  EXPECT_FALSE(std::filesystem::exists(movan / "MVN-ZTX.001"));
  EXPECT_FALSE(std::filesystem::exists(movan / "MVN-ZTX.002"));
}
