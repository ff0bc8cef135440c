// The file browser, the task window commands (delete, arrange, merge), the
// start folder of the browser, the merge dialog's rows and closing.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/machine/machine.h"
#include "platform/text/codepage.h"
#include "platform/fs/path.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_browser.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;
namespace fs = std::filesystem;

class BrowserTest : public WindowTest {
 protected:
  DM_ID files_ = 0, name_ = 0, folders_ = 0, folder_ = 0, drives_ = 0;
  void SetUp() override {
    WindowTest::SetUp();
    files_ = Id("LbOpenFiles");
    name_ = Id("EdOpenName");
    folders_ = Id("LbOpenDirs");
    folder_ = Id("StOpenDir");
    drives_ = Id("LbOpenDrives");
  }
  // One browser step with this name typed.
  long Step(const std::string& typed, const char* filter = "CFG COMTRADE files (*.CFG)", bool merge = false) {
    ZXkitSetText(name_, DM_Attr::content, typed);
    return merge ? ZXXdirMerge(files_, name_, folders_, 0, filter, folder_, drives_)
                 : ZXXdirOpen(files_, name_, folders_, 0, filter, folder_, drives_);
  }
  std::vector<std::string> Items(DM_ID list) const {
    std::vector<std::string> out;
    for (long long i = 1; i <= ZXkitGetInt(list, DM_Attr::itemcount); ++i)
      out.push_back(ZXkitGetText(list, DM_Attr::content, static_cast<int>(i)));
    return out;
  }
  std::string Shown() const { return ZXkitGetText(folder_, DM_Attr::text); }
};

TEST_F(BrowserTest, StepsGoIntoFoldersUpToTheParentAndKeepAPattern) {
  fs::create_directories(start_ / "rec" / "old");
  WriteComtrade(start_ / "rec", "B", SineRecording(10));
  WriteComtrade(start_ / "rec", "A", SineRecording(10));
  tqv::testing::WriteFile(start_ / "rec" / "notes.txt", "x");
  ASSERT_EQ(Step(start_.string()), 0);
  EXPECT_EQ(Shown(), start_.string());
  EXPECT_EQ(Step("rec"), 0);
  EXPECT_EQ(Shown(), (start_ / "rec").string());
  EXPECT_EQ(Items(files_), (std::vector<std::string>{"B.CFG", "A.CFG"}));  // descending
  EXPECT_EQ(Items(folders_), (std::vector<std::string>{"..", "old"}));
  EXPECT_EQ(ZXkitGetText(name_, DM_Attr::content), "");
  // A typed pattern lists by it and stays in the field for the next step.
  EXPECT_EQ(Step("*.txt"), 0);
  EXPECT_EQ(Items(files_), (std::vector<std::string>{"notes.txt"}));
  EXPECT_EQ(ZXkitGetText(name_, DM_Attr::content), "*.txt");
  // An existing file is a choice; a missing one is dropped.
  EXPECT_EQ(Step("A.CFG"), 1);
  EXPECT_EQ(ZXkitGetText(name_, DM_Attr::content), "A.CFG");
  EXPECT_EQ(Step("Z.CFG"), 0);
  EXPECT_EQ(ZXkitGetText(name_, DM_Attr::content), "");
  EXPECT_EQ(Step(".."), 0);
  EXPECT_EQ(Shown(), start_.string());
  EXPECT_EQ(ZXbrowserLastFolder(), start_.string());
  // In a drive's root the root stays.
  ASSERT_EQ(Step("C:"), 0);
  EXPECT_EQ(Shown(), "C:\\");
  EXPECT_EQ(Step(".."), 0);
  EXPECT_EQ(Shown(), "C:\\");
  EXPECT_NE(Items(drives_).size(), 0u);
  EXPECT_EQ(ZXkitGetText(drives_, DM_Attr::content), "C:");  // the active item
  // A full path (as the command line names a recording) is taken as it is.
  fs::path drive = *tqv::machine::DriveRoot('C');
  fs::create_directories(drive / "ZX");
  WriteComtrade(drive / "ZX", "A", SineRecording(10));
  ASSERT_EQ(Step("C:\\ZX\\A.CFG"), 1);
  EXPECT_EQ(Shown(), "C:\\ZX");
  EXPECT_EQ(ZXkitGetText(name_, DM_Attr::content), "A.CFG");
  ZXdirToStart();
}

TEST_F(BrowserTest, MergeStepsListRepeatedNamesOnceWithTheirCount) {
  for (const char* sub : {"s1", "s2", "s2/deeper"}) {
    fs::create_directories(start_ / "rec" / sub);
    WriteComtrade(start_ / "rec" / sub, "FAULT", SineRecording(10));
  }
  WriteComtrade(start_ / "rec", "OTHER", SineRecording(10));
  // A symbolic link to a folder is not walked into.
  fs::create_directory_symlink(start_ / "rec", start_ / "rec" / "s1" / "loop");
  ASSERT_EQ(Step((start_ / "rec").string(), "CFG COMTRADE files (*.CFG)", true), 0);
  EXPECT_EQ(Items(files_), (std::vector<std::string>{"OTHER.CFG", "FAULT.CFG [3]"}));
  EXPECT_EQ(ZXbrowserFiles((start_ / "rec").string(), "*.CFG", false), (std::vector<std::string>{"OTHER.CFG"}));
}

// The template list of ZXXdirFillPtTmpl is in the order of the names
// without regard to case (the system's folders gave them so).
TEST_F(BrowserTest, TheTemplateListIsInTheOrderOfItsNames) {
  const fs::path folder = *tqv::fs::ToNative(ZXtmplFolder());
  fs::create_directories(folder);
  for (const char* name : {"b.tpl", "C.tpl", "A.tpl", "a2.tpl"}) tqv::testing::WriteFile(folder / name, "");
  const DM_ID list = Id("LbTmplLoad");
  ASSERT_EQ(ZXXdirFillPtTmpl(list, "*.tpl"), 1);
  std::vector<std::string> shown = Items(list);
  shown.erase(std::remove_if(shown.begin(), shown.end(),
                             [](const std::string& n) { return !tqv::text::EqualsNoCase(n.substr(n.size() - 4), ".tpl") || n == "NORMAL.TPL"; }),
              shown.end());
  EXPECT_EQ(shown, (std::vector<std::string>{"A.tpl", "a2.tpl", "b.tpl", "C.tpl"}));
}

TEST_F(BrowserTest, FoldersShowTheirDescriptionsMappedByKitLanguage) {
  fs::create_directories(start_ / "prj" / "S001");
  fs::create_directories(start_ / "prj" / "S002");
  tqv::testing::WriteFile(start_ / "prj" / "choices.dsc", "Project\nS001,Nord\x8E\x99,x\nS00,no folder\nS002\n");
  EXPECT_EQ(ZXbrowserFolders((start_ / "prj").string(), 1),
            (std::vector<std::string>{"..", "S001[Nord\x8E\x99]", "S002"}));
  EXPECT_EQ(ZXbrowserFolders((start_ / "prj").string(), 2),
            (std::vector<std::string>{"..", "S001[Nord\xC4\xD6]", "S002"}));
  EXPECT_EQ(ZXbrowserMapText("\x80\xAF\xB0\xE0\xEF\xF0", 6), "\xC0\xEF\xB0\xF0\xFF\xF0");
  // A folder chosen with its description goes into the folder.
  ZXstart().kitLanguage = 2;
  ASSERT_EQ(Step((start_ / "prj").string()), 0);
  EXPECT_EQ(Items(folders_)[1], "S001[Nord\xC4\xD6]");
  ASSERT_EQ(Step("S001[Nord\xC4\xD6]"), 0);
  EXPECT_EQ(Shown(), (start_ / "prj" / "S001").string());
}

TEST_F(BrowserTest, DeletingAsksAndRemovesEveryFileOfTheRecording) {
  WriteComtrade(start_, "GONE", SineRecording(10));
  automation::AnswerMessageBox(IDNO);
  EXPECT_EQ(TaskWinDelete(Folder(), "GONE.CFG", "CFG COMTRADE files (*.CFG)"), 1);
  EXPECT_TRUE(fs::exists(start_ / "GONE.DAT"));
  automation::AnswerMessageBox(IDYES);
  EXPECT_EQ(TaskWinDelete(Folder(), "GONE.CFG", "CFG COMTRADE files (*.CFG)"), 1);
  auto shown = automation::Transcript();
  EXPECT_EQ(shown.back().text, ZXformatText(ZXtext("StDeleteFileOK"), {std::string("GONE.CFG")}));
  EXPECT_EQ(automation::DescribeMessageBoxType(shown.back().type).find("YesNo"), 0u);
  EXPECT_FALSE(fs::exists(start_ / "GONE.CFG"));
  EXPECT_FALSE(fs::exists(start_ / "GONE.DAT"));
  // A loaded recording is not deleted: its code is shown.
  ASSERT_EQ(Open(1, "OPEN", SineRecording(10)), 1);
  automation::AnswerMessageBox(IDYES);
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(TaskWinDelete(Folder(), "OPEN.CFG", "CFG COMTRADE files (*.CFG)"), 0);
  EXPECT_EQ(automation::Transcript().back().text, ZXtext("StErrText4"));
  EXPECT_TRUE(fs::exists(start_ / "OPEN.DAT"));
}

// Arranging stacks the open windows from the first one's place down, each
// the same size, in the room the dialog gives (100 x 168 units: more than
// the screen holds), each whole window (frame and menu bar too) inside the
// screen and below the one before.
TEST_F(BrowserTest, ArrangingStacksTheOpenWindowsInsideTheScreen) {
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(Open(n, "REC" + std::to_string(n), SineRecording(100)), 1);
  const long long left = ZXkitGetInt(ZXwinObject(1), DM_Attr::xorigin) - 1;
  const long long top = ZXkitGetInt(ZXwinObject(1), DM_Attr::yorigin) - 1;
  const RECT screen{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  ASSERT_EQ(TaskWinArrange(100, 168, 3), 1);
  const long long height = ZXkitGetInt(ZXwinObject(1), DM_Attr::height);
  EXPECT_GT(height, 30);
  RECT previous{};
  for (int n = 1; n <= 3; ++n) {
    DM_ID w = ZXwinObject(n);
    EXPECT_EQ(ZXkitGetInt(w, DM_Attr::height), height) << n;
    EXPECT_EQ(ZXkitGetInt(w, DM_Attr::width), 98) << n;
    EXPECT_EQ(ZXkitGetInt(w, DM_Attr::xleft), left) << n;
    if (n == 1) {
      EXPECT_EQ(ZXkitGetInt(w, DM_Attr::ytop), top);
    }
    RECT r{};
    ASSERT_TRUE(GetWindowRect(WindowOf(w), &r));
    EXPECT_TRUE(r.left >= screen.left && r.top >= screen.top && r.right <= screen.right && r.bottom <= screen.bottom)
        << n << ": " << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
    if (n > 1) {
      EXPECT_GE(r.top, previous.bottom) << n;
    }
    previous = r;
    // RuResizeDist<n> gave the areas the new height.
    EXPECT_EQ(ZXkitGetInt(ZXwinObject(n, ".GrDiverse"), DM_Attr::ytop), height - 4) << n;
  }
  // A room that the screen holds is kept: one window alone ends inside the
  // 90 units below its top, two units short of them (one unit between
  // windows, and one more for a window alone).
  ASSERT_EQ(DistWinClose(2), 1);
  ASSERT_EQ(DistWinClose(3), 1);
  ASSERT_EQ(TaskWinArrange(100, 90, 1), 1);
  RECT one{};
  ASSERT_TRUE(GetWindowRect(WindowOf(ZXwinObject(1)), &one));
  const long long unit = ZXkitGetInt(ZXwinObject(1), DM_Attr::realheight) / ZXkitGetInt(ZXwinObject(1), DM_Attr::height);
  EXPECT_EQ(one.top, top * unit);
  EXPECT_LE(one.bottom, (top + 88) * unit);
  EXPECT_GT(one.bottom, (top + 87) * unit);
}

TEST_F(BrowserTest, AMergeRebuildsTheTargetWindowAndMarksItModified) {
  ASSERT_EQ(Open(1, "ONE", SineRecording(100)), 1);
  TestRecording other = SineRecording(100);
  other.analogue[0].name = "UL1";
  other.analogue[0].unit = "kV";
  ASSERT_EQ(Open(2, "TWO", other), 1);
  // The merge dialog offers the other windows.
  EXPECT_EQ(ZXmergeInit(1, 1, 1, 0), 1);
  EXPECT_EQ(ZXkitGetText(Id("StMergeRow1"), DM_Attr::text), "2");
  EXPECT_EQ(ZXkitGetText(Id("StMergeRow2"), DM_Attr::text), " ");
  EXPECT_TRUE(ZXkitGetBool(Id("CbMergeRow1"), DM_Attr::active));
  EXPECT_FALSE(ZXkitGetBool(Id("EdMergeRow2"), DM_Attr::sensitive));
  ASSERT_EQ(TaskWinMerge(1, 1, 2, 0, 0, 0, 0), 1);
  const ZXdistWin* w = ZXwinFind(1);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->anaSignals.size(), 2u);
  EXPECT_EQ(ZXsigFind(1, 0, 2)->name, "UL1");
  EXPECT_EQ(w->modified, 1);
  // Closing a modified window asks; No keeps it.
  automation::AnswerMessageBox(IDNO);
  EXPECT_EQ(DistWinClose(1), 0);
  EXPECT_NE(ZXwinFind(1), nullptr);
  EXPECT_EQ(automation::Transcript().back().text, ZXtext("StContinueClose"));
  automation::AnswerMessageBox(IDYES);
  EXPECT_EQ(DistWinClose(1), 1);
  EXPECT_EQ(ZXwinFind(1), nullptr);
  ASSERT_EQ(DistWinClose(2), 1);  // not modified: no question
}

// The merge dialog as a person uses it: an offset typed beyond what a
// recording can be moved by (-32768 to 32767 ms) is said in a box and
// nothing is merged (it was cut to 16 bits: 40000 ms moved the other
// recording 25536 ms the other way); the window keeps its changes
// unsaved; an offset within the bounds merges at the offset typed.
TEST_F(BrowserTest, AMergeOffsetTypedBeyondItsBoundsIsSaidAndNothingIsMerged) {
  ASSERT_EQ(Open(1, "ONE", SineRecording(100)), 1);
  ASSERT_EQ(Open(2, "TWO", SineRecording(100)), 1);
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  auto merge = [&](const char* offset) {
    EXPECT_TRUE(automation::PickMenuPath(hwnd("WiDist1"), "Window|Merge windows..."));
    EXPECT_TRUE(IsWindowVisible(hwnd("WiMergeWin")));
    SetWindowTextA(hwnd("EdMergeRow1"), "");
    automation::TypeText(hwnd("EdMergeRow1"), offset);
    automation::Click(hwnd("PbMergeOK"));
    automation::Pump();
  };
  for (const char* offset : {"40000", "-32769", "3000000000"}) {
    SCOPED_TRACE(offset);
    ZXwinSetModified(1, 1);  // changes of its own, not saved
    automation::AnswerByText(ZXtext("StContinueClose"), IDYES);
    const std::string said = ZXformatText(ZXtext("StErrMergeOffset"), {std::string(offset)});
    automation::AnswerByText(said, IDOK);
    merge(offset);
    ASSERT_FALSE(automation::Transcript().empty());
    EXPECT_EQ(automation::Transcript().back().text, said);
    EXPECT_EQ(ZXnavTotal(1), 100) << "nothing merged";
    ASSERT_NE(ZXwinFind(2), nullptr);
    EXPECT_EQ(ZXnavTotal(2), 100);
    EXPECT_EQ(ZXwinFind(1)->modified, 1) << "its changes are still unsaved";
  }
  // A text that is no whole number ("1,5" with a decimal comma) is said
  // before anything is asked; nothing is merged (it merged at 1 ms).
  for (const char* offset : {"1,5", "abc"}) {
    SCOPED_TRACE(offset);
    const std::string said = ZXformatText(ZXtext("StErrNotWhole"), {std::string(offset)});
    automation::AnswerByText(said, IDOK);
    merge(offset);
    const auto shown = automation::Transcript();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().text, said);
    EXPECT_TRUE(IsWindowVisible(hwnd("WiMergeWin"))) << "the dialog stays";
    EXPECT_EQ(ZXkitGetText(Id("EdMergeRow1"), DM_Attr::content), offset) << "what was typed stays";
    EXPECT_EQ(ZXnavTotal(1), 100) << "nothing merged";
    ASSERT_NE(ZXwinFind(2), nullptr);
    automation::Click(hwnd("PbMergeCancel"));
  }
  ZXwinSetModified(1, 0);
  merge("32767");
  EXPECT_EQ(ZXnavTotal(1), 32767 + 100) << "the other recording starts 32767 ms later";
}

// The Open Recording window as a person uses it: a recording's name typed
// into the file field and then a click on Cancel opens (or merges) nothing
// (leaving the field took the name as OK does); OK opens it.
TEST_F(BrowserTest, ARecordingTypedIntoTheBrowserAndCancelledIsNotOpened) {
  WriteComtrade(start_, "REC", SineRecording(100));
  auto hwnd = [&](const char* path) { return WindowOf(Id(path)); };
  auto type = [&](const char* menu) {
    ASSERT_TRUE(automation::PickMenuPath(hwnd("WiZentrix"), menu));
    ASSERT_TRUE(IsWindowVisible(hwnd("WiOpen")));
    automation::Click(hwnd("EdOpenName"));
    automation::TypeText(hwnd("EdOpenName"), "REC.CFG");
  };
  for (const char* menu : {"File|Open...", "File|Merge..."}) {
    SCOPED_TRACE(menu);
    type(menu);
    automation::Click(hwnd("PbOpenCancel"));
    EXPECT_FALSE(IsWindowVisible(hwnd("WiOpen")));
    EXPECT_EQ(ZXwinFind(1), nullptr) << "nothing opened";
    EXPECT_FALSE(IsWindowVisible(hwnd("WiDist1")));
  }
  type("File|Open...");
  automation::Click(hwnd("PbOpenOK"));
  EXPECT_NE(ZXwinFind(1), nullptr) << "OK opens it";
}

TEST_F(BrowserTest, TheMergeDialogOffersTheOtherWindows) {
  EXPECT_EQ(ZXmergeInit(2, 1, 1, 1), 1);
  EXPECT_EQ(ZXkitGetText(Id("StMergeRow1"), DM_Attr::text), "1");
  EXPECT_EQ(ZXkitGetText(Id("StMergeRow2"), DM_Attr::text), "3");
  EXPECT_EQ(ZXtext("StMergeFromWin"), "2");
  ZXkitSetText(Id("StMergeRow1"), DM_Attr::text, "x");
  EXPECT_EQ(ZXmergeInit(2, 0, 1, 0), 0);
  EXPECT_EQ(ZXkitGetText(Id("StMergeRow1"), DM_Attr::text), "x");  // nothing set
}

TEST_F(BrowserTest, TheStartFolderIsTheUploadProgramsSelectionThenTheLastBrowsedFolder) {
  fs::create_directories(start_ / "movan");
  fs::create_directories(start_ / "uploads" / "unit1");
  fs::create_directories(start_ / "elsewhere");
  ZXiniSet("MOVAN_DIR", (start_ / "movan").string());
  tqv::testing::WriteFile(start_ / "movan" / "MVN-SEL.DAT", (start_ / "uploads" / "unit1").string());
  ASSERT_EQ(DistWinSetStartDir(), 1);
  EXPECT_EQ(ZXdirCurrent(), (start_ / "uploads" / "unit1").string() + "/");
  ASSERT_EQ(Step((start_ / "elsewhere").string()), 0);
  ZXdirToStart();
  ASSERT_EQ(DistWinSetStartDir(), 1);
  EXPECT_EQ(ZXdirCurrent(), (start_ / "elsewhere").string() + "/");
  // Without the selection file: the folder last opened (DEF_DIR).
  fs::remove(start_ / "movan" / "MVN-SEL.DAT");
  ZXwincmdReset();
  ZXiniSet("DEF_DIR", (start_ / "uploads").string() + "/");
  ZXiniSet("DEF_DRIVE", "0");
  ASSERT_EQ(DistWinSetStartDir(), 1);
  EXPECT_EQ(ZXdirCurrent(), (start_ / "uploads").string() + "/");
  ZXdirToStart();
}

TEST_F(BrowserTest, OpeningRemembersTheFolderAndSavingNeedsAKnownType) {
  fs::create_directories(start_ / "data");
  WriteComtrade(start_ / "data", "REC", SineRecording(50));
  ASSERT_EQ(Step((start_ / "data").string()), 0);
  ASSERT_EQ(DistWinOpen(1, "REC.CFG", Shown(), "CFG COMTRADE files (*.CFG)", "", 0), 1);
  std::string dir;
  ZXiniGet("DEF_DIR", dir, "");
  EXPECT_EQ(dir, (start_ / "data").string() + "\\");
  EXPECT_EQ(ZXdirCurrent(), ZXdirStart());  // back in the start folder
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(DistWinSaveAs(1, Folder(), "X.TXT", "Text files"), 0);
  EXPECT_EQ(automation::Transcript().back().text, ZXtext("StErrSaveFile"));
  ZXwinSetModified(1, 1);
  ASSERT_EQ(DistWinSaveAs(1, Folder(), "COPY.ZTH", "ZTX native files (*.ZTH)"), 1);
  EXPECT_TRUE(fs::exists(start_ / "COPY.ZTX"));
  EXPECT_EQ(ZXwinFind(1)->modified, 0);
}

// Save As takes the name typed with its folder from a root where it says
// ("C:\REC\EVAL\ASCEV.CFG"), and a name with a folder part below the
// folder shown; nothing is said in a box.
TEST_F(BrowserTest, SaveAsSavesToTheFullPathTyped) {
  ASSERT_EQ(Open(1, "REC", SineRecording(50)), 1);
  const fs::path c = *tqv::machine::DriveRoot('C');
  fs::create_directories(c / "REC" / "EVAL");
  fs::create_directories(start_ / "sub");
  const size_t boxes = automation::Transcript().size();
  EXPECT_EQ(DistWinSaveAs(1, Folder(), "C:\\REC\\EVAL\\ASCEV.CFG", "CFG COMTRADE files (*.CFG)"), 1);
  EXPECT_TRUE(fs::exists(c / "REC" / "EVAL" / "ASCEV.CFG"));
  EXPECT_TRUE(fs::exists(c / "REC" / "EVAL" / "ASCEV.DAT"));
  EXPECT_EQ(DistWinSaveAs(1, Folder(), "sub\\NAT.ZTH", "ZTX native files (*.ZTH)"), 1);
  EXPECT_TRUE(fs::exists(start_ / "sub" / "NAT.ZTH"));
  EXPECT_TRUE(fs::exists(start_ / "sub" / "NAT.ZTX"));
  EXPECT_EQ(automation::Transcript().size(), boxes);
  EXPECT_EQ(ZXdirCurrent(), ZXdirStart());
}

// Saved as native files, a channel the format holds otherwise than the
// recording (a unit it has not, values beyond 16 bits) is said in one box
// after the save, each such channel on a line of its own; a save that
// changes nothing says nothing.
TEST_F(BrowserTest, SaveAsSaysOnceWhatTheFormatHoldsOtherwise) {
  TestRecording rec = SineRecording(50);
  rec.analogue.push_back({"F", "Hz", 0.1, [](int) { return 500; }});
  rec.analogue.push_back({"UL1", "kV", 0.01, [](int s) { return s % 2 ? 70000 : -3; }});
  ASSERT_EQ(Open(1, "REC", rec), 1);
  automation::AnswerMessageBox(IDOK);
  const size_t before = automation::Transcript().size();
  ASSERT_EQ(DistWinSaveAs(1, Folder(), "NAT.ZTH", "ZTX native files (*.ZTH)"), 1);
  const auto boxes = automation::Transcript();
  ASSERT_EQ(boxes.size(), before + 1);
  EXPECT_EQ(boxes.back().caption, ZXtext("StOpMessage"));
  EXPECT_EQ(boxes.back().text,
            "The recording was saved. Its format holds some channels otherwise:\n"
            "Channel 2 \"F\": its unit \"Hz\" is none of the native format's (A, kV); written as A, its values as they are\n"
            "Channel 3 \"UL1\": its values need more than 16 bits; written in steps of 3 of its raw units (0.03 kV), each "
            "value rounded to the nearest step");
  EXPECT_TRUE(fs::exists(start_ / "NAT.ZTX"));
  ASSERT_EQ(DistWinSaveAs(1, Folder(), "REC2.CFG", "CFG COMTRADE files (*.CFG)"), 1);
  EXPECT_EQ(automation::Transcript().size(), before + 1);
}

// A path typed into the browser whose folder is not there is said in a
// box, as the file box says it; the field keeps what was typed and the
// browser stays where it was.
TEST_F(BrowserTest, APathInAMissingFolderIsSaid) {
  WriteComtrade(start_, "A", SineRecording(10));
  ASSERT_EQ(Step(start_.string()), 0);
  for (const std::string& typed : {std::string("C:\\NOFOLDER\\X.CFG"), std::string("NOFOLDER\\X.CFG")}) {
    SCOPED_TRACE(typed);
    automation::AnswerMessageBox(IDOK);
    EXPECT_EQ(Step(typed), 0);
    const auto boxes = automation::Transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().caption, ZXtext("StOpMessage"));
    EXPECT_NE(boxes.back().text.find("NOFOLDER\\X.CFG\nPath does not exist."), std::string::npos)
        << boxes.back().text;
    EXPECT_EQ(ZXkitGetText(name_, DM_Attr::content), typed);
    EXPECT_EQ(Shown(), start_.string());
    EXPECT_EQ(Items(files_), std::vector<std::string>{"A.CFG"});
  }
  ZXdirToStart();
}

}  // namespace
}  // namespace zxtest
