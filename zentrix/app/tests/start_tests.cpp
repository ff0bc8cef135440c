// The evaluator's start on its installed dialog file: clean-up of the start
// folder, binding, the start rules, texts and message boxes of the record
// library's host, and the log.
#include <gtest/gtest.h>


#include <algorithm>
#include <regex>

#include "platform/testing/test_files.h"
#include "platform/testing/planted_names.h"
#include "platform/ui/automation.h"
#include "zentrix/app/tests/zx_app_fixture.h"
#include "zentrix/app/zx_callbacks.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_main.h"
#include "zentrix/app/zx_start.h"
#include "zentrix/records/zx_str.h"
#include "zentrix/records/zx_text.h"

namespace {

using zxtest::AppTest;
namespace automation = tqv::ui::automation;

bool HasMessage(const std::string& text) {
  const auto& m = DM_Messages();
  return std::find(m.begin(), m.end(), text) != m.end();
}

HWND Hwnd(DM_ID id) {
  DM_ToolkitData d;
  DM_GetToolkitData(id, DM_ToolkitItem::Window, &d);
  return d.hwnd;
}

}  // namespace

TEST_F(AppTest, StartCleansOnlyTheStartFolderBindsAndShowsTheMainWindow) {
  for (const char* f : {"ztx.txt", "raw_ana.txt", "idmtrace.log", "idm2.log", "idm3.log", "idx.log", "sub/idm4.log"})
    Write(f, "old");
  Write("zentrix_nt.bin", "dialog Wrong\n");  // a dialog file in the current folder is not the program's
  DM_ID dialog = Start();
  ASSERT_NE(dialog, 0u);
  for (const char* gone : {"ztx.txt", "raw_ana.txt"}) EXPECT_FALSE(std::filesystem::exists(start_ / gone)) << gone;
  // Up to two kit logs of the start folder go (in name order); nothing
  // else, nothing below it.
  EXPECT_FALSE(std::filesystem::exists(start_ / "idm2.log"));
  EXPECT_FALSE(std::filesystem::exists(start_ / "idm3.log"));
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "idmtrace.log").substr(0, 3), "old");
  EXPECT_TRUE(std::filesystem::exists(start_ / "idx.log"));
  EXPECT_EQ(tqv::testing::ReadFile(start_ / "sub" / "idm4.log"), "old");
  // Every function the dialog declares has its callback.
  EXPECT_FALSE(HasMessage("There are some functions missing"));
  for (const std::string& m : DM_Messages()) EXPECT_EQ(m.find("DM error 5"), std::string::npos) << m;
  HWND main = Hwnd(Id("WiZentrix"));
  ASSERT_NE(main, nullptr);
  EXPECT_TRUE(IsWindowVisible(main));
  char title[64] = "";
  GetWindowTextA(main, title, sizeof title);
  EXPECT_STREQ(title, "Zentrix - Disturbance Evaluator");
}

TEST_F(AppTest, TheCallbackTableHoldsTheSeventyNineNamesInOrderThenItsOwnAdditions) {
  const std::vector<DM_FuncMap>& t = ZXcallbackTable();
  ASSERT_EQ(t.size(), 81u);
  EXPECT_STREQ(t[79].name, "DistWinFitAreas");
  EXPECT_STREQ(t[80].name, "DistWinTypedWhole");
  EXPECT_STREQ(t[0].name, "TaskWinDelete");
  EXPECT_STREQ(t[5].name, "TaskWinGetAutoOpen");
  EXPECT_STREQ(t[56].name, "ChannelEvent");
  EXPECT_STREQ(t[66].name, "ZXhelpInitiate");
  EXPECT_STREQ(t[69].name, "PbEvent");
  EXPECT_STREQ(t[70].name, "ZXmainChkPrint");
  EXPECT_STREQ(t[78].name, "ZXmainChkCommandLine");
  EXPECT_EQ(t[69].function(DM_Args({})), 1);
  ReadArguments({"C:\\data\\rec", "1\\A0000001.ZTH"});
  EXPECT_EQ(t[78].function(DM_Args({})), 1);
  // The dialog declares every name of the table (started without the
  // recording named above, which is not there).
  ZXstartReset();
  Start();
  for (const auto& entry : t) EXPECT_NE(Id(entry.name), 0u) << entry.name;
}

TEST_F(AppTest, AStartFileGoesToTheFirstWindowsFileAndTypeObjects) {
  struct Case {
    const char* arg;
    int item;
  };
  // The callback on its own (the start rule opens what it hands on, below).
  ASSERT_NE(Start(), 0u);
  for (const Case& c : {Case{"A0000001.ZTH", 2}, Case{"R9801231.001", 1}, Case{"rec.CFG", 3}}) {
    Write(c.arg, "");
    ZXstart().startFile = c.arg;
    EXPECT_EQ(TaskWinGetAutoOpenCallback(DM_Args({DM_Value::Obj(Id("EdOpenName")), DM_Value::Obj(Id("LbOpenType"))})), 1);
    EXPECT_EQ(ZXkitGetInt(Id("LbOpenType"), DM_Attr::activeitem), c.item);
    EXPECT_EQ(ZXkitGetText(Id("EdOpenName"), DM_Attr::content), c.arg);
  }
  // No start file: nothing is set.
  ZXstartReset();
  DM_ShutDown();
  Start();
  EXPECT_EQ(ZXkitGetText(Id("EdOpenName"), DM_Attr::content), "");
  EXPECT_EQ(ZXkitGetInt(Id("LbOpenType"), DM_Attr::activeitem), 2);
}

// A recording named on the command line that is not there is said as a
// failed open says it, naming the file; the main window shows no recording
// and no window opens. One that is there opens into the first window, which the main
// window names.
TEST_F(AppTest, AStartFileThatIsNotThereIsSaidAndNothingLooksOpened) {
  std::filesystem::copy_file(tqv::testing::BuildBin() / "NORMAL.TPL", start_ / "NORMAL.TPL");
  automation::AnswerMessageBox(IDOK);
  ASSERT_NE(Start({"C:\\REC\\NOPE.CFG"}), 0u);
  const auto boxes = automation::Transcript();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, ZXtext("StErrText3") + "\nC:\\REC\\NOPE.CFG: the file was not found");
  EXPECT_EQ(ZXkitGetText(Id("StMainInfo"), DM_Attr::text), "");
  EXPECT_FALSE(ZXkitGetBool(Id("WiDist1"), DM_Attr::visible));
  // A file that is there but is no recording: its open says why (a
  // configuration without its lines), and nothing looks opened either.
  ZXstartReset();
  DM_ShutDown();
  Write("BAD.CFG", "not a configuration\n");
  automation::AnswerMessageBox(IDOK);
  ASSERT_NE(Start({(start_ / "BAD.CFG").string()}), 0u);
  EXPECT_EQ(ZXkitGetText(Id("StMainInfo"), DM_Attr::text), "");
  EXPECT_FALSE(ZXkitGetBool(Id("WiDist1"), DM_Attr::visible));
  // A recording that is there opens, and the main window names it.
  ZXstartReset();
  DM_ShutDown();
  for (const char* f : {"FAULT.CFG", "FAULT.DAT"})
    std::filesystem::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / f, start_ / f);
  ASSERT_NE(Start({(start_ / "FAULT.CFG").string()}), 0u);
  EXPECT_TRUE(ZXkitGetBool(Id("WiDist1"), DM_Attr::visible));
  EXPECT_EQ(ZXkitGetText(Id("StMainInfo"), DM_Attr::text), (start_ / "FAULT.CFG").string());
}

TEST_F(AppTest, ADialogFileThatDoesNotLoadGivesTheKitsErrorsAndNoWindow) {
  Write("broken.bin", "dialog Zentrix\nwindow WiZentrix {\n  title StMissing\n}\n");
  std::vector<char*> argv;
  char name[] = "Zentrix";
  argv.push_back(name);
  argv.push_back(nullptr);
  EXPECT_EQ(ZXmainStart(1, argv.data(), (start_ / "broken.bin").string()), 0u);
  EXPECT_TRUE(HasMessage("unknown name in the dialog file: " + (start_ / "broken.bin").string() +
                         " line 3: no text \"StMissing\""));
  EXPECT_EQ(FindWindowA("DmWindow", nullptr), nullptr);
}

TEST_F(AppTest, EveryTextTheProgramNeedsIsInTheDialog) {
  Start();
  std::vector<std::string> names = {
      "StOpMessage", "StErrMsg", "StErrNoPath", "StNoHelpFile", "StContinueClose", "StDeleteFileOK", "StErrDeleteFile",
      "StErrSaveFile", "StErrLoadTmpl", "StErrSaveTmpl", "StErrOpenTmpl", "StErrNotNormal", "StErrOpenFile",
      "StNoSignals", "StNoChannel", "StIllegalChannel", "StSaveTmplFileOK", "StErrAddChannel", "StErrAddSignal",
      "StErrCreateCanvas", "StErrCreateEdittext", "StErrOpenChannel", "StErrOpenDispSignal", "StErrOpenDistWin",
      "StErrOpenLastDo", "StErrOpenMeasureAxis", "StNoHiddenSignals", "StSaveChanges", "StComment", "StHeader",
      "StTemplate", "StDisplayDisturbance", "StWholeDisturbance", "StStation", "StObject", "StGotoMs", "StAngle",
      "StTimeBetweenAxis", "StTextRMS", "StSide", "StNonePrinter", "StChannel", "StName", "StSignal", "StColour",
      "StHandle", "StHeight", "StVisible", "StYes", "StNo", "StSolid", "StDash", "StDot", "StDashDot",
      "StDashDotDot", "StMergeFromWin", "StClosed", "StError", "StExtSync", "StForward", "StForwardRange",
      "StHigh", "StLow", "StIn", "StNone", "StNormClosed", "StNormOpen", "StNotApp", "StNotInstall", "StNotValid",
      "StOpenStatus", "StOut", "StQRB", "StXno", "StXyes", "StHdStation", "StHdObject", "StHdAnaDt1",
      "StHdDigDt1", "StHdExtDt1", "StHdMutDt1", "StHdFreqDt1", "StHdEveDt1", "StFileExt", "StBlack", "StBlue",
      "StBrown", "StCyan", "StDarkblue", "StDarkcyan", "StDarkgreen", "StDarkgrey", "StDarkpink", "StDarkred",
      "StGreen", "StPink", "StRed", "StWhite", "StYellow"};
  for (int i = 1; i <= 12; ++i) names.push_back("StMon" + std::to_string(i));
  for (int i = 1; i <= 22; ++i) names.push_back("StHdUnitDt" + std::to_string(i));
  for (int i = 1; i <= 8; ++i) names.push_back("StHdAnaHd" + std::to_string(i));
  for (const char* h : {"StHdDigHd", "StHdExtHd", "StHdMutHd", "StHdFreqHd"})
    for (int i = 1; i <= 6; ++i) names.push_back(h + std::to_string(i));
  for (int i = 1; i <= 2; ++i) names.push_back("StHdEveHd" + std::to_string(i));
  // Every code the program can show.
  for (int code : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12, 13, 17, 19, 20, 21, 22, 23}) {
    names.push_back("StErrText" + std::to_string(code));
    EXPECT_FALSE(ZXtext("StErrText" + std::to_string(code)).empty()) << code;
  }
  for (const auto& n : names) {
    DM_ID id = Id(n.c_str());
    EXPECT_NE(id, 0u) << n;
    EXPECT_EQ(ZXkitGetInt(id, DM_Attr::objclass), DM_CL_TEXT) << n;
    EXPECT_LE(ZXtext(n).size(), 79u) << n;
  }
  for (const char* colour : {"BLACK", "BLUE", "BROWN", "CYAN", "DARKBLUE", "DARKCYAN", "DARKGREEN", "DARKGREY",
                             "DARKPINK", "DARKRED", "GREEN", "PINK", "RED", "WHITE", "YELLOW", "BACKGROUND"})
    EXPECT_EQ(ZXkitGetInt(Id(colour), DM_Attr::objclass), DM_CL_COLOR) << colour;
  // Texts used as formats take their arguments through the checked formatter.
  EXPECT_EQ(ZXformatText(ZXtext("StDeleteFileOK"), {std::string("A0000001.ZTH")}), "Delete the recording A0000001.ZTH?");
  EXPECT_EQ(ZXformatText(ZXtext("StHdStation"), {std::string("North")}), "Station: North\n");
}

TEST_F(AppTest, MessagesUseTheDialogsTextsInBoxesWithoutOwner) {
  Start();
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDOK);
  automation::AnswerMessageBox(IDNO);
  ZXmsgError(3);
  ZXmsgError(99);  // no text object: the caption and an empty text
  EXPECT_EQ(ZXmsgBox("StOpMessage", "StContinueClose", 3), IDNO);
  std::vector<automation::Shown> shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[0].caption, "Zentrix - Error");
  EXPECT_EQ(shown[0].text, "The file was not found or cannot be opened.");
  EXPECT_EQ(shown[1].caption, "Zentrix - Error");
  EXPECT_EQ(shown[1].text, "");
  EXPECT_EQ(shown[1].type & MB_ICONMASK, MB_ICONWARNING);
  EXPECT_EQ(shown[1].type & MB_TYPEMASK, MB_OK);
  EXPECT_EQ(shown[2].caption, "Zentrix - Operator Message");
  EXPECT_EQ(shown[2].type & MB_TYPEMASK, MB_YESNO);
  EXPECT_TRUE(ZXshownBoxes().empty());  // real boxes, not the library's default
  // Texts by name; a missing object reads empty; setting a text.
  EXPECT_EQ(ZXtext("StNoSuchText"), "");
  EXPECT_EQ(ZXtextSet("StMergeFromWin", "2"), 0);
  EXPECT_EQ(ZXtext("StMergeFromWin"), "2");
  EXPECT_EQ(ZXtextSet("StNoSuchText", "2"), 1);
}

// The log is Zentrix's own file in the start folder: a link or a pipe
// someone put under its name is neither written through nor waited on.
TEST_F(AppTest, TheLogIsNotWrittenThroughALinkOrIntoAPipe) {
  Start();
  const auto other = start_.parent_path() / "other.txt";
  const auto log = start_ / "zentrix.log";
  for (const auto& c : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(c.name);
    tqv::testing::WriteFile(other, "kept");
    std::filesystem::remove(log);
    ASSERT_TRUE(c.plant(log, other));
    EXPECT_TRUE(tqv::testing::WriteEndsByItself(log, [] { ZXlog("failed", 1); })) << "the log waits on the pipe";
    EXPECT_EQ(tqv::testing::ReadFile(other), "kept");
    EXPECT_EQ(std::filesystem::symlink_status(log).type(), c.stays);
  }
}

TEST_F(AppTest, LogLinesCarryDateTimeAndTheirKind) {
  Start();
  ZXlog("opened", 0);
  ZXlog("failed", 1);
  ZXlog("stopped", 2);
  ZXlog("other", 5);
  std::string log = tqv::testing::ReadFile(start_ / "zentrix.log");
  std::regex line(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d (TRACE|ERROR|FATAL|UNKNOWN): \w+)");
  std::vector<std::string> lines;
  size_t b = 0;
  for (size_t e; (e = log.find('\n', b)) != std::string::npos; b = e + 1) lines.push_back(log.substr(b, e - b));
  ASSERT_EQ(lines.size(), 4u) << log;
  for (const auto& l : lines) EXPECT_TRUE(std::regex_match(l, line)) << l;
  EXPECT_NE(lines[3].find(" UNKNOWN: other"), std::string::npos);
  EXPECT_NE(lines[0].find(" TRACE: opened"), std::string::npos);
}
