// Opening recordings into disturbance windows: the view, the title, the
// rows and their canvases, the border between the areas, a window too
// many, formats from the file type and failures shown by their code.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/fs/path.h"
#include "platform/testing/test_files.h"
#include "platform/ui/automation.h"
#include "platform/ui/snapshot.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window_fill.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace automation = tqv::ui::automation;

std::string LastBoxText() {
  std::string text;
  for (const auto& s : automation::Transcript())
    if (s.kind == "MessageBox") text = s.text;
  return text;
}

TEST_F(WindowTest, TheViewStartsAtSampleOneWithAtMostNinetySevenSamples) {
  struct Case {
    int samples;
    int width;
  };
  for (const Case& c : {Case{50, 50}, Case{5000, 97}}) {
    ASSERT_EQ(Open(1, "REC" + std::to_string(c.samples), SineRecording(c.samples)), 1) << c.samples;
    const ZXdistWin* w = ZXwinFind(1);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->width, c.width);
    EXPECT_EQ(w->first, 1);
    EXPECT_EQ(w->step, 1);
    EXPECT_EQ(w->mouseMode, ZX_MOUSE_IDLE);
    EXPECT_EQ(w->modified, 0);
    EXPECT_EQ(ZXkitGetInt(ZXwinObject(1, ".GrTimeScale.SbTimeScroll"), DM_Attr::maxvalue), c.samples - c.width);
    ASSERT_EQ(DistWinClose(1), 1);
  }
  ASSERT_EQ(Open(1, "REC", SineRecording(5000)), 1);
  const std::string png = (start_ / "window1.png").string();
  ASSERT_TRUE(tqv::ui::SaveWindowPng(WindowOf(ZXwinObject(1)), png));
  EXPECT_EQ(tqv::testing::ReadFile(png).substr(1, 3), "PNG");
  if (const char* keep = std::getenv("TQV_KEEP_WINDOW_SNAPSHOT")) std::filesystem::copy_file(png, keep,
                                                                                            std::filesystem::copy_options::overwrite_existing);
}

TEST_F(WindowTest, TheTitleNamesWindowStationBayAndTriggerTime) {
  TestRecording rec = SineRecording(100);
  rec.station = "NORTHERNMOST SUBSTATION";
  ASSERT_EQ(Open(2, "REC", rec), 1);
  // Station and bay are cut to 10 characters; without a bay the title has no bay part.
  EXPECT_EQ(ZXkitGetText(ZXwinObject(2), DM_Attr::title), "[2]   Station: NORTHERNMO   12 Mar 2004  10:05:07.250");
  ZXsetSetObject(2, "FEEDER BAY 12");
  ZXwinFree(2);
  ASSERT_EQ(ZXwinFill(2, "NORMAL.TPL"), 0);
  EXPECT_EQ(ZXkitGetText(ZXwinObject(2), DM_Attr::title),
            "[2]   Station: NORTHERNMO  Bay: FEEDER BAY   12 Mar 2004  10:05:07.250");
}

TEST_F(WindowTest, AFourthWindowFindsNoSlot) {
  for (int n = 1; n <= 3; ++n) ASSERT_EQ(Open(n, "REC" + std::to_string(n), SineRecording(100)), 1);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(ZXwinFill(4, "NORMAL.TPL"), 1);
  EXPECT_EQ(LastBoxText(), ZXtext("StErrOpenDistWin"));
  EXPECT_EQ(ZXwinFind(4), nullptr);
}

TEST_F(WindowTest, RowsHoldTheirCanvasesWithWindowAndRowInTheUserData) {
  TestRecording rec = SineRecording(100);
  for (int i = 2; i <= 3; ++i) {
    rec.analogue.push_back({"IL" + std::to_string(i), "A", 1.0, [](int) { return 5; }});
    rec.digital.push_back({"D" + std::to_string(i), [](int) { return 0; }});
  }
  ASSERT_EQ(Open(2, "REC", rec), 1);
  struct Case {
    int digital;
    int row;
    long long userdata;
  };
  for (const Case& c : {Case{0, 3, 2 * 65536 + 3}, Case{1, 3, 2 * 65536 + 300}, Case{0, 1, 2 * 65536 + 1}}) {
    const ZXchannelRow* row = ZXrowFind(2, c.digital, c.row);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(ZXkitGetInt(row->canvas, DM_Attr::userdata), c.userdata);
    EXPECT_EQ(row->edit != 0, c.digital == 0);
  }
  // Rows share their border unit: NORMAL.TPL's analogue rows are 10 high.
  EXPECT_EQ(RowTop(2, 0, 1), -1);
  EXPECT_EQ(RowTop(2, 0, 2), 8);
  EXPECT_EQ(RowTop(2, 0, 3), 17);
  EXPECT_EQ(ZXkitGetInt(ZXrowFind(2, 0, 2)->edit, DM_Attr::ytop), 8 + 10 / 4);
}

TEST_F(WindowTest, RowsOfHiddenSignalsOpenHidden) {
  TestRecording rec = SineRecording(100);
  rec.analogue.push_back({"IL2", "A", 1.0, [](int) { return 5; }});
  Write("HIDE.TPL",
        "\nSIGNAL=A1 CHANNEL=1 SCALE=100.000000 COLOUR=12 HANDLE=0 VISIBLE=N CHHEIGHT=6 SEQNO=1"
        "\nSIGNAL=A2 CHANNEL=2 SCALE=100.000000 COLOUR=1 HANDLE=0 VISIBLE=Y CHHEIGHT=6 SEQNO=2");
  ASSERT_EQ(Open(1, "REC", rec, "HIDE.TPL"), 1);
  const ZXchannelRow* hidden = ZXrowFind(1, 0, 1);
  ASSERT_NE(hidden, nullptr);
  EXPECT_FALSE(ZXkitGetBool(hidden->canvas, DM_Attr::visible));
  EXPECT_FALSE(ZXkitGetBool(hidden->edit, DM_Attr::visible));
  // The visible row closes the gap.
  EXPECT_EQ(RowTop(1, 0, 2), -1);
  EXPECT_TRUE(ZXkitGetBool(ZXrowFind(1, 0, 2)->canvas, DM_Attr::visible));
}

TEST_F(WindowTest, TheBorderBetweenTheAreasMovesBothWays) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  DM_ID ana = ZXwinArea(1, 0), dig = ZXwinArea(1, 1);
  const long long a = ZXkitGetInt(ana, DM_Attr::height), d = ZXkitGetInt(dig, DM_Attr::height);
  const long long t = ZXkitGetInt(ana, DM_Attr::ytop);
  DistWinResize(1, 1);
  EXPECT_EQ(ZXkitGetInt(ana, DM_Attr::height), a + 2);
  EXPECT_EQ(ZXkitGetInt(dig, DM_Attr::height), d - 2);
  EXPECT_EQ(ZXkitGetInt(dig, DM_Attr::ytop), t + a + 2 - 1);
  DistWinResize(1, 0);
  EXPECT_EQ(ZXkitGetInt(ana, DM_Attr::height), a + 1);
  EXPECT_EQ(ZXkitGetInt(dig, DM_Attr::height), d - 1);
  EXPECT_EQ(ZXkitGetInt(dig, DM_Attr::ytop), t + a + 1 - 1);
  // A digital area of 3 gives one unit at a time, of 1 nothing.
  ZXkitSetInt(dig, DM_Attr::height, 3);
  DistWinResize(1, 1);
  EXPECT_EQ(ZXkitGetInt(dig, DM_Attr::height), 2);
  ZXkitSetInt(dig, DM_Attr::height, 1);
  DistWinResize(1, 1);
  EXPECT_EQ(ZXkitGetInt(dig, DM_Attr::height), 1);
}

TEST_F(WindowTest, TheFileTypeChoosesTheFormatAndAHeaderWithTheRecorderTypeOpensNative) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ASSERT_EQ(ZXsetSaveAs(1, "NAT.ZTH", Folder(), ZX_FMT_NATIVE), 0);
  EXPECT_EQ(ZXwinFormatOfType("Pomra recorder files (R*.*)", "ZTH"), ZX_FMT_NATIVE);
  EXPECT_EQ(ZXwinFormatOfType("Pomra recorder files (R*.*)", "001"), ZX_FMT_BINREC);
  EXPECT_EQ(ZXwinFormatOfType("ZTX native files (*.ZTH)", ""), ZX_FMT_NATIVE);
  EXPECT_EQ(ZXwinFormatOfType("CFG COMTRADE files (*.CFG)", ""), ZX_FMT_COMTRADE);
  EXPECT_EQ(ZXwinFormatOfType("Text files", ""), -1);
  ASSERT_EQ(DistWinOpen(2, "NAT.ZTH [2] ", Folder(), "Pomra recorder files (R*.*)", "", 0), 1);
  ZXpath path;
  ASSERT_EQ(ZXsetGetPath(2, path), 0);
  EXPECT_EQ(path.format, ZX_FMT_NATIVE);
  EXPECT_EQ(path.fileName, "NAT.ZTH");
  EXPECT_EQ(ZXwinFind(2)->width, 97);
}

// A failed open shows the text of the store's code, then the file and why.
TEST_F(WindowTest, AFailedOpenShowsTheStoresCodeWithTheFileAndWhy) {
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(DistWinOpen(1, "MISSING.CFG", Folder(), "CFG COMTRADE files (*.CFG)", "", 0), 0);
  auto boxes = automation::Transcript();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().caption, ZXtext("StErrMsg"));
  EXPECT_EQ(boxes.back().text,
            ZXtext("StErrText3") + "\n" + tqv::fs::Join(Folder(), "MISSING.CFG") + ": the .CFG was not found");
  EXPECT_EQ(ZXwinFind(1), nullptr);
  ZXset* set = nullptr;
  EXPECT_EQ(ZXsetLookup(1, set), 0);
}

// A recording whose samples are not all there does not open, and its box
// says what is missing: a .DAT that is not there (before, the recording
// opened with flat lines and no word), a BINARY .DAT cut short (before:
// "Not enough memory, or the display set is in use.").
TEST_F(WindowTest, ARecordingWithoutAllItsSamplesIsSaidInItsBox) {
  TestRecording rec = SineRecording(10);
  rec.digital.clear();
  rec.analogue.resize(1);
  const std::string cfgPath = tqv::fs::Join(Folder(), "REC.CFG");
  const struct {
    const char* what;
    bool binary;
    int bytes;  // of the .DAT; -1: none
    std::string box;
  } cases[] = {
      {"no .DAT", false, -1,
       ZXtext("StErrText3") + "\n" + cfgPath + ": the .DAT (REC.DAT) is not there: without it the recording has no samples"},
      {"a BINARY .DAT cut short", true, 95,
       ZXtext("StErrText7") + "\n" + cfgPath +
           ": the BINARY .DAT holds 95 bytes: 9 samples of 10 bytes and 5 bytes of a sample cut short (the .CFG "
           "gives 10 samples, 100 bytes)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    WriteComtrade(start_, "REC", rec);
    std::filesystem::remove(start_ / "REC.DAT");
    if (c.binary) {
      std::string cfg = tqv::testing::ReadFile(start_ / "REC.CFG");
      cfg.replace(cfg.find("ASCII"), 5, "BINARY");
      tqv::testing::WriteFile(start_ / "REC.CFG", cfg);
    }
    if (c.bytes >= 0) tqv::testing::WriteFile(start_ / "REC.DAT", std::string(static_cast<size_t>(c.bytes), '\0'));
    automation::AnswerMessageBox(IDOK);
    EXPECT_EQ(DistWinOpen(1, "REC.CFG", Folder(), "CFG COMTRADE files (*.CFG)", "", 0), 0);
    const auto boxes = automation::Transcript();
    ASSERT_FALSE(boxes.empty());
    EXPECT_EQ(boxes.back().text, c.box);
    EXPECT_EQ(ZXwinFind(1), nullptr);
  }
}

// What the reading found the recording to say beside its samples (here a
// sample marked as missing) goes into the evaluator's log once, naming the
// file; the recording opens.
TEST_F(WindowTest, WhatTheReadingFoundGoesIntoTheLog) {
  TestRecording rec = SineRecording(10);
  rec.digital.clear();
  rec.analogue[0].value = [](int s) { return s == 3 ? 99999 : s; };
  ASSERT_EQ(Open(1, "MISS", rec), 1);
  const std::string log = tqv::testing::ReadFile(start_ / "zentrix.log");
  EXPECT_NE(log.find("TRACE: " + tqv::fs::Join(Folder(), "MISS.CFG") +
                     ": 1 sample of the .DAT holds the missing-data marker 99999: analogue channel 1 (IL1) 1, from "
                     "sample 3 to 3;"),
            std::string::npos)
      << log;
}

// A recording whose field that must be a number is none (here a sample
// value) does not open: the evaluator says the file has a format error.
TEST_F(WindowTest, ANumberFieldThatIsNoNumberIsSaidAsAFormatError) {
  TestRecording rec = SineRecording(50);
  rec.analogue[0].value = [](int) { return 5; };
  WriteComtrade(start_, "BAD", rec);
  std::string dat = tqv::testing::ReadFile(start_ / "BAD.DAT");
  dat.replace(dat.find(",5,"), 3, ",5x,");
  tqv::testing::WriteFile(start_ / "BAD.DAT", dat);
  automation::AnswerMessageBox(IDOK);
  EXPECT_EQ(DistWinOpen(1, "BAD.CFG", Folder(), "CFG COMTRADE files (*.CFG)", "", 0), 0);
  const auto boxes = automation::Transcript();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, ZXtext("StErrText7") + "\n" + tqv::fs::Join(Folder(), "BAD.CFG") +
                                    ": a sample 5x on data line 1 is no whole number");
  EXPECT_EQ(ZXtext("StErrText7"), "Format error in the file.");
  EXPECT_EQ(ZXwinFind(1), nullptr);
}

}  // namespace
}  // namespace zxtest
