// Printing a disturbance: samples per page, the pages of a print read back
// from the PDF, continuous pages, scale bars and legends, the template
// list, unattended prints and a refused document.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/print/print.h"
#include "platform/testing/test_files.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_print.h"
#include "zentrix/app/zx_printer.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"
#include "zentrix/records/zx_text.h"

namespace zxtest {
namespace {

namespace fs = std::filesystem;

// Whether the page's text holds the text, blanks between words taken as one.
bool Has(const std::string& page, const std::string& text) {
  std::string flat;
  for (char c : page) {
    const bool blank = c == ' ' || c == '\n';
    if (blank && !flat.empty() && flat.back() == ' ') continue;
    flat += blank ? ' ' : c;
  }
  return flat.find(text) != std::string::npos;
}

int Count(const std::vector<std::string>& texts, const std::string& text) {
  return static_cast<int>(std::count(texts.begin(), texts.end(), text));
}

TEST(PrintPlan, SamplesPerPage) {
  struct Case {
    int first, width, total;
    bool whole, interactive;
    int step, points;
    long long start, end;
    double spacing;
  };
  for (const Case& c : {Case{1, 97, 5000, false, true, 1, 97, 1, 98, 850.0 / 96},
                        Case{101, 2000, 5000, false, true, 3, 666, 101, 2101, 850.0 / 665},
                        Case{1, 2000, 5000, true, true, 3, 666, 1, 5001, 850.0 / 665},
                        Case{1, 97, 1000, true, false, 1, 450, 1, 1001, 850.0 / 450},
                        Case{1, 1, 1, false, true, 1, 1, 1, 2, 0.0}}) {
    ZXpagePlan p = ZXprintPlan(c.first, c.width, c.total, c.whole, c.interactive, 450);
    EXPECT_EQ(p.step, c.step) << c.width;
    EXPECT_EQ(p.points, c.points) << c.width;
    EXPECT_EQ(p.start, c.start) << c.width;
    EXPECT_EQ(p.end, c.end) << c.width;
    EXPECT_DOUBLE_EQ(p.spacing, c.spacing) << c.width;
  }
  EXPECT_EQ(ZXprintPlan(1, 97, 1000, true, false, 0).points, 450);  // below 1 means 450
  EXPECT_EQ(ZXprintPointsWithoutMargin(450), 450);
  EXPECT_EQ(ZXprintPointsWithoutMargin(1700), 2000);
}

class CurvePrintTest : public PrintTest {
 protected:
  // The texts of each page of the last PDF.
  std::vector<std::string> Pages() { return PdfPageTexts(LastPdf()); }
  // The documents finished since MarkJobs, oldest first.
  std::vector<tqv::print::FinishedJob> NewJobs() const {
    const auto jobs = tqv::print::FinishedJobs();
    return {jobs.begin() + static_cast<std::ptrdiff_t>(std::min(JobsBefore(), jobs.size())), jobs.end()};
  }
  // A whole disturbance printed since MarkJobs: the comment, the header and
  // the curves, each a document of its own; an empty comment is a document
  // without pages (no file); no page of any file is blank; the text pages
  // are upright, the curve pages across.
  void ExpectWholeDisturbance(const std::string& comment, size_t curvePages) {
    const auto jobs = NewJobs();
    ASSERT_EQ(jobs.size(), 3u) << "the comment's, the header's and the curves' documents";
    if (comment.empty()) {
      EXPECT_EQ(jobs[0].pages, 0) << "an empty comment prints no page";
      EXPECT_EQ(jobs[0].file, "") << "and writes no file";
    } else {
      const auto pages = PdfPageTexts(jobs[0].file);
      ASSERT_FALSE(pages.empty());
      EXPECT_TRUE(Has(pages[0], comment)) << pages[0];
    }
    const auto header = PdfPageTexts(jobs[1].file);
    ASSERT_FALSE(header.empty());
    EXPECT_TRUE(Has(header[0], "Pre-fault time")) << header[0];
    const auto curves = PdfPageTexts(jobs[2].file);
    ASSERT_EQ(curves.size(), curvePages);
    EXPECT_TRUE(Has(curves[0], "Page 1")) << curves[0];
    for (size_t i = 0; i < jobs.size(); ++i) {
      if (jobs[i].file.empty()) continue;
      EXPECT_EQ(tqv::testing::PdfBlankPages(jobs[i].file), std::vector<int>{}) << "blank pages in document " << i + 1;
      for (const auto& size : tqv::testing::PdfPageSizes(jobs[i].file))
        EXPECT_EQ(size.across(), i == 2) << "document " << i + 1 << ": text upright, curves across";
    }
  }
};

TEST_F(CurvePrintTest, TheShownPartPrintsOnOnePage) {
  ASSERT_EQ(Open(1, "REC", SineRecording(5000)), 1);
  ASSERT_EQ(ZXpriOutDist(1, 0, 1), 0);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_TRUE(Has(pages[0], "Page 1")) << pages[0];
  EXPECT_TRUE(Has(pages[0], "Station: NORTH"));
  EXPECT_TRUE(Has(pages[0], "IL1"));
  EXPECT_TRUE(Has(pages[0], "TRIP"));
  EXPECT_EQ(ZXprintPageCount(1, 0, 1), 1);
}

TEST_F(CurvePrintTest, AWholeRecordingPrintsUnattendedOnPagesOfFourHundredFiftySamples) {
  WriteComtrade(start_, "LONG", SineRecording(1000));
  Write("zentrix.ini", "EQUAL_SCALE=y\n");
  ASSERT_EQ(ZXprintOnAutoPrinters("LONG.CFG", Folder(), 2, 0, 0), 0);
  EXPECT_EQ(ZXprintLastResult(), ZXprintResult::Printed);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 3u);
  // The trigger is sample 11: pages start at -10, 440 and 890 ms; their
  // first labels (every 50 ms) are 0, 450 and 900.
  EXPECT_TRUE(Has(pages[0], "Page 1")) << pages[0];
  EXPECT_TRUE(Has(pages[1], "Page 2"));
  EXPECT_TRUE(Has(pages[1], "450"));
  EXPECT_FALSE(Has(pages[1], "400"));
  EXPECT_TRUE(Has(pages[2], "900"));
  EXPECT_FALSE(Has(pages[2], "850"));
  // The comment (none yet: asking for it made it, empty) and the header
  // were printed before, each a document of its own.
  ExpectWholeDisturbance("", 3);
  ASSERT_TRUE(fs::exists(start_ / "LONG.HDR"));
  EXPECT_EQ(fs::file_size(start_ / "LONG.HDR"), 0u);
}

// "Whole disturbance" from a window: the comment's document (pages only when
// it holds text), the header's and the curves'; a recording without a
// comment gets an empty one, as asking for its comment makes it.
TEST_F(CurvePrintTest, AWholeDisturbancePrintsTheCommentTheHeaderAndTheCurvesAsDocuments) {
  ASSERT_EQ(Open(1, "REC", SineRecording(3000)), 1);
  struct Case {
    const char* what;
    bool file;            // a comment file before printing
    std::string comment;  // its bytes (as the comment window saves them)
    std::string printed;  // the comment's text on its page; "" for none
  };
  for (const Case& c : {Case{"no comment file", false, "", ""}, Case{"an empty comment file", true, "", ""},
                        Case{"an empty comment saved", true, std::string("\0", 1), ""},
                        Case{"a comment", true, std::string("checked after the fault\0", 24), "checked after the fault"}}) {
    SCOPED_TRACE(c.what);
    fs::remove(start_ / "REC.HDR");
    if (c.file) Write("REC.HDR", c.comment);
    MarkJobs();
    EXPECT_EQ(DistWinPrint(1, ZXtext("StWholeDisturbance")), 1);
    ExpectWholeDisturbance(c.printed, static_cast<size_t>(ZXprintPageCount(1, 1, 1)));
    ASSERT_TRUE(fs::exists(start_ / "REC.HDR"));
    EXPECT_EQ(tqv::testing::ReadFile(start_ / "REC.HDR"), c.comment);
  }
}

// The printed header shows a COMTRADE channel's ratio and unit apart, as
// the header window does ("0.0100 A", not "0.0100032 A").
TEST_F(CurvePrintTest, ThePrintedHeaderShowsTheRatioAndTheUnitApart) {
  TestRecording rec = SineRecording(300);
  rec.analogue[0].multiplier = 0.01;
  ASSERT_EQ(Open(1, "RATIO", rec), 1);
  MarkJobs();
  EXPECT_EQ(DistWinPrint(1, ZXtext("StHeader")), 1);
  const auto pages = Pages();
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(Has(pages[0], "1 IL1 0.0100 A")) << pages[0];
  EXPECT_FALSE(Has(pages[0], "0.010032")) << pages[0];
}

// Only asking for the comment makes a comment file: printing the shown part,
// the header or the template of a recording without one leaves none;
// printing the comment makes it, empty, and prints no page.
TEST_F(CurvePrintTest, OnlyPrintingTheCommentMakesAnEmptyCommentFile) {
  ASSERT_EQ(Open(1, "REC", SineRecording(300)), 1);
  for (const char* choice : {"StDisplayDisturbance", "StHeader", "StTemplate"}) {
    EXPECT_EQ(DistWinPrint(1, ZXtext(choice)), 1);
    EXPECT_FALSE(fs::exists(start_ / "REC.HDR")) << choice;
  }
  MarkJobs();
  EXPECT_EQ(DistWinPrint(1, ZXtext("StComment")), 1);
  ASSERT_TRUE(fs::exists(start_ / "REC.HDR"));
  EXPECT_EQ(fs::file_size(start_ / "REC.HDR"), 0u);
  const auto jobs = NewJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].pages, 0);
  EXPECT_EQ(jobs[0].file, "");
}

TEST_F(CurvePrintTest, ContinuousPagesAfterTheFirstHaveNoMarginLegendOrScaleBar) {
  WriteComtrade(start_, "LONG", SineRecording(1000));
  ASSERT_EQ(DistWinOpen(1, "LONG.CFG", Folder(), "CFG COMTRADE files (*.CFG)", "", 0), 1);
  ZXiniSet("PRINT_CONTINUOUS", "Y");
  ASSERT_EQ(ZXpriOpen(ZX_PRI_DEFAULT, 1), 0);
  tqv::print::KeepPageRecords(true);
  ASSERT_EQ(ZXprintCurves(1, 1, 0), 0);
  ZXpriClose();
  auto kept = tqv::print::KeptPages();
  tqv::print::KeepPageRecords(false);
  ASSERT_EQ(kept.size(), 3u);
  const std::vector<std::string> one = Texts(kept[0]), two = Texts(kept[1]);
  EXPECT_EQ(Count(one, "IL1"), 1);
  EXPECT_EQ(Count(two, "IL1"), 0);
  EXPECT_EQ(Count(one, "TRIP"), 1);
  EXPECT_EQ(Count(two, "TRIP"), 0);
  // The second page starts where the first 450 points ended and takes 450 more.
  EXPECT_TRUE(std::find(two.begin(), two.end(), "450") != two.end());
}

TEST_F(CurvePrintTest, ARowOfThreeSignalsHasOneScaleBarAndThreeLegendLines) {
  TestRecording rec = SineRecording(100);
  rec.digital.clear();
  rec.analogue.push_back({"IL2", "A", 1.0, [](int) { return 500; }});
  rec.analogue.push_back({"IL3", "A", 1.0, [](int) { return 250; }});
  Write("ONEROW.TPL",
        "\nSIGNAL=A1 CHANNEL=1 COLOUR=12 SEQNO=1 CHHEIGHT=10\nSIGNAL=A2 CHANNEL=2 COLOUR=1 SEQNO=1 CHHEIGHT=10"
        "\nSIGNAL=A3 CHANNEL=3 COLOUR=6 SEQNO=1 CHHEIGHT=10");
  ASSERT_EQ(Open(1, "REC", rec, "ONEROW.TPL"), 1);
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  ASSERT_TRUE(ZXprintDrawPage(dc, 1, 0, 1, 0, 1));
  const std::vector<tqv::gdi::Record> records = tqv::gdi::TakeRecords(dc);
  DeleteDC(dc);
  const std::vector<std::string> texts = Texts(records);
  for (const char* name : {"IL1", "IL2", "IL3"}) EXPECT_EQ(Count(texts, name), 1) << name;
  // Equal scaling drew all three against the largest range (1100 A): each
  // legend line gives 1000 A; one offset (right-aligned "0") beside the one bar.
  EXPECT_EQ(Count(texts, "1000 A"), 3);
  int offsets = 0;
  for (const tqv::gdi::Record& r : records)
    if (r.op == tqv::gdi::Op::Text && r.text == "0" && (r.textAlign & TA_CENTER) == TA_RIGHT) ++offsets;
  EXPECT_EQ(offsets, 1);
}

// A legend line gives the value at the scale bar's end of its own signal
// with the digits its magnitude needs: a signal whose range lies decades
// below the row's first signal's (in kA beside one in A) keeps its
// significant digits, where the first signal's decimals gave "0 kA".
TEST_F(CurvePrintTest, ALegendLineKeepsTheDigitsOfItsOwnSignal) {
  struct Case {
    const char* unit;
    double multiplier;
    int amplitude;
    const char* shown;
  };
  // The first signal, IL1, ranges over 1100 A (its largest value and the
  // margin): its line gives 1000 A, four significant digits. The second's
  // range is its largest raw value and the margin (x 1.1) times its
  // multiplier; its line gives 1000 / 1100 of that.
  const Case cases[] = {
      {"kA", 0.001, 1234, "1.234 kA"},    // 1.357 kA: 1.2336 (was "1 kA")
      {"kV", 0.0001, 800, "0.08000 kV"},  // 0.088 kV, five decades below (was "0 kV")
      {"V", 1.0, 1000, "1000 V"},         // the same decade: as before
  };
  for (const Case& c : cases) {
    TestRecording rec = SineRecording(100);
    rec.digital.clear();
    const int amplitude = c.amplitude;
    rec.analogue.push_back({"I0", c.unit, c.multiplier, [amplitude](int) { return amplitude; }});
    Write("TWOROW.TPL",
          "\nSIGNAL=A1 CHANNEL=2 COLOUR=12 SEQNO=1 CHHEIGHT=10\nSIGNAL=A2 CHANNEL=1 COLOUR=1 SEQNO=1 CHHEIGHT=10");
    ASSERT_EQ(Open(1, "TWO", rec, "TWOROW.TPL"), 1) << c.shown;
    HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
    ASSERT_TRUE(ZXprintDrawPage(dc, 1, 0, 1, 0, 1));
    const std::vector<std::string> texts = Texts(tqv::gdi::TakeRecords(dc));
    DeleteDC(dc);
    EXPECT_EQ(Count(texts, "1000 A"), 1) << c.shown << testing::PrintToString(texts);
    EXPECT_EQ(Count(texts, c.shown), 1) << c.shown << testing::PrintToString(texts);
    ASSERT_EQ(DistWinClose(1), 1);
  }
}

// A channel recorded with a negative multiplier (its polarity turned): its
// legend gives the physical value at the scale bar's end, below zero, as
// the same channel's as recorded gives it above; before, the legend gave 0.
TEST_F(CurvePrintTest, AChannelWithANegativeMultiplierGivesItsScaleBarsValue) {
  TestRecording rec = SineRecording(100);
  rec.digital.clear();
  rec.analogue[0].multiplier = -1.0;
  ASSERT_EQ(Open(1, "TURNED", rec), 1);
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  ASSERT_TRUE(ZXprintDrawPage(dc, 1, 0, 1, 0, 1));
  const std::vector<tqv::gdi::Record> records = tqv::gdi::TakeRecords(dc);
  DeleteDC(dc);
  const std::vector<std::string> texts = Texts(records);
  EXPECT_EQ(Count(texts, "-1000 A"), 1);
  EXPECT_EQ(Count(texts, "0 A"), 0);
}

TEST_F(CurvePrintTest, APageOfOnePointDrawsItAtTheLeftMargin) {
  TestRecording rec = SineRecording(1);
  rec.digital.clear();
  ASSERT_EQ(Open(1, "ONE", rec), 1);
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  ASSERT_TRUE(ZXprintDrawPage(dc, 1, 0, 1, 0, 1));
  const std::vector<tqv::gdi::Record> records = tqv::gdi::TakeRecords(dc);
  DeleteDC(dc);
  // The frame's lines start at the margin; the curve's pieces in the
  // signal's colour right of it must lie there too, not at a division by 0.
  int margin = 1 << 30;
  for (const tqv::gdi::Record& r : records)
    if (r.op == tqv::gdi::Op::Line && r.pen.color == RGB(0, 0, 0) && r.points[0].y == r.points[1].y)
      margin = std::min(margin, static_cast<int>(r.points[0].x));
  ASSERT_LT(margin, 1 << 30);
  const COLORREF colour = ZXcolourTable()[static_cast<size_t>(ZXsigFind(1, 0, 1)->colour)].rgb;
  int pieces = 0;
  for (const tqv::gdi::Record& r : records) {
    if (r.op != tqv::gdi::Op::Line || r.pen.color != colour || r.points[1].x < margin) continue;
    ++pieces;
    for (const POINT& p : r.points) EXPECT_LE(std::abs(p.x - margin), 2) << p.x;
  }
  EXPECT_GT(pieces, 0);
}

TEST_F(CurvePrintTest, TheTemplateListNamesEverySignal) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ASSERT_EQ(ZXprintTemplate(1, 1), 0);
  auto pages = Pages();
  ASSERT_EQ(pages.size(), 1u);
  for (const char* text : {"Signal", "Name", "Channel", "Colour", "Line", "Visible", "Height", "A1", "IL1", "Red", "D1",
                           "TRIP", "Dark blue", "Yes", "100"})
    EXPECT_TRUE(Has(pages[0], text)) << text << "\n" << pages[0];
}

TEST_F(CurvePrintTest, ARefusedDocumentIsLoggedAndGivesTwenty) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ASSERT_EQ(ZXpriOpen(ZX_PRI_DEFAULT, 1), 0);
  tqv::print::FailNext(tqv::print::Step::StartDoc);
  EXPECT_EQ(ZXprintCurves(1, 0, 1), 20);
  ZXpriClose();
  EXPECT_NE(tqv::testing::ReadFile(start_ / "zentrix.log").find("TRACE: Error from start doc"), std::string::npos);
  EXPECT_EQ(Jobs(), JobsBefore());
}

TEST_F(CurvePrintTest, WithoutAnAutomaticPrinterTheRunKeepsItsEntry) {
  WriteComtrade(start_, "REC", SineRecording(100));
  Write("zentrix.ini", "AUTOPRI1_NAME=< none >\nAUTOPRI1_PORT=< none >\n");
  EXPECT_EQ(ZXprintOnAutoPrinters("REC.CFG", Folder(), 2, 0, 0), 9);  // printer 2: "NONE" is no device
  EXPECT_EQ(ZXprintLastResult(), ZXprintResult::NotPrinted);
  ZXiniSet("AUTOPRI2_NAME", "PDF");
  ZXiniSet("AUTOPRI2_PORT", "FILE:");
  EXPECT_NE(ZXprintOnAutoPrinters("GONE.CFG", Folder(), 2, 0, 0), 0);
  EXPECT_EQ(ZXprintLastResult(), ZXprintResult::NotOpened);
  // A header entry prints the header text only.
  MarkJobs();
  ASSERT_EQ(ZXprintOnAutoPrinters("REC.CFG", Folder(), 2, 1, 0), 0);
  EXPECT_EQ(Jobs() - JobsBefore(), 1u);
}


// The time axis of a page and the samples drawn on it agree: the trigger's
// line (time 0) and a time label stand where the curve draws the sample of
// that time, on a page with the label margin and on a continuous page
// without it (whose 450 points keep the first page's spacing and so span
// 850 of its 1000 units). The digital channel rises at the trigger's sample
// (801) and a second one at sample 601 (-200 ms); their rising edges are
// where those samples are drawn.
TEST_F(CurvePrintTest, TheTimeAxisStandsWhereItsSamplesAreDrawn) {
  struct Case {
    const char* continuous;
    int page;  // of the unattended print: samples 1-450, 451-900, ...
  };
  for (const Case& c : {Case{"Y", 2}, Case{"N", 2}}) {
    SCOPED_TRACE(std::string("continuous ") + c.continuous);
    TestRecording rec = SineRecording(1000);
    rec.triggerMs = 800;  // sample 801, on page 2
    rec.digital = {{"TRIP", [](int s) { return s >= 801 ? 1 : 0; }}, {"START", [](int s) { return s >= 601 ? 1 : 0; }}};
    WriteComtrade(start_, "AXIS", rec);
    ASSERT_EQ(DistWinOpen(1, "AXIS.CFG", Folder(), "CFG COMTRADE files (*.CFG)", "", 0), 1);
    ZXiniSet("PRINT_CONTINUOUS", c.continuous);
    HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
    const double unit = GetDeviceCaps(dc, HORZRES) / 1000.0, unitY = GetDeviceCaps(dc, VERTRES) / 1000.0;
    ASSERT_TRUE(ZXprintDrawPage(dc, 1, 1, 0, 0, c.page));
    const std::vector<tqv::gdi::Record> records = tqv::gdi::TakeRecords(dc);
    DeleteDC(dc);
    ASSERT_EQ(DistWinClose(1), 1);
    // Where a sample is drawn, worked out here: points 850 / 450 units
    // apart from the margin (none on a continuous page after the first).
    const int margin = std::string(c.continuous) == "Y" ? 0 : 150;
    auto xOfSample = [&](int sample) { return margin + (sample - 451) * 850.0 / 450; };
    // The trigger's line: black, solid, from 80 to 930, right of the margin.
    std::vector<double> full;
    for (const tqv::gdi::Record& r : records)
      if (r.op == tqv::gdi::Op::Line && r.points.size() == 2 && r.points[0].x == r.points[1].x &&
          r.pen.color == RGB(0, 0, 0) && r.pen.style == PS_SOLID &&
          std::abs(std::abs(r.points[0].y - r.points[1].y) - 850 * unitY) <= 2 && r.points[0].x > margin * unit + 2)
        full.push_back(r.points[0].x / unit);
    ASSERT_EQ(full.size(), 1u) << "one trigger line on the page";
    EXPECT_NEAR(full[0], xOfSample(801), 1.5);
    // The labels 0 and -200 above the axis.
    for (const auto& [label, sample] : {std::pair<std::string, int>{"0", 801}, {"-200", 601}}) {
      auto at = std::find_if(records.begin(), records.end(), [&](const tqv::gdi::Record& r) {
        return r.op == tqv::gdi::Op::Text && r.text == label && (r.textAlign & TA_BASELINE) == TA_BASELINE &&
               r.points[0].y < 500 * unitY;
      });
      ASSERT_NE(at, records.end()) << label;
      EXPECT_NEAR(at->points[0].x / unit, xOfSample(sample), 1.5) << label;
    }
    // The digital rising edges: short vertical lines in the rows' colours.
    std::vector<double> edges;
    for (const tqv::gdi::Record& r : records)
      if (r.op == tqv::gdi::Op::Line && r.points.size() == 2 && r.points[0].x == r.points[1].x &&
          r.pen.color != RGB(0, 0, 0) && std::abs(r.points[0].y - r.points[1].y) <= 6 * unitY + 1 &&
          std::abs(r.points[0].y - r.points[1].y) >= 4 * unitY - 1)
        edges.push_back(r.points[0].x / unit);
    std::sort(edges.begin(), edges.end());
    ASSERT_EQ(edges.size(), 2u);
    EXPECT_NEAR(edges[0], xOfSample(601), 1.5);
    EXPECT_NEAR(edges[1], xOfSample(801), 1.5);
  }
}


// A recording at two rates printed whole from a window that shows all its
// 3000 positions: a point stands for 4 samples, and the line where the rate
// changes stands where the samples of that position are drawn, not 4 times
// as far from the margin (beyond the page).
TEST_F(CurvePrintTest, TheRateChangeLineStandsWhereItsSamplesAreDrawnWhenAPointHoldsSeveral) {
  TestRecording rec = SineRecording(2000);
  rec.digital.clear();
  rec.segments = {{2000, 1000}, {1000, 2000}};
  ASSERT_EQ(Open(1, "TWO", rec), 1);
  int ends[10], full[10], count = 0;
  ASSERT_EQ(ZXsetGetSegments(1, 10, ends, full, count), 0);
  ASSERT_GE(count, 2);
  ZXdistWin* w = ZXwinFind(1);
  ASSERT_NE(w, nullptr);
  w->first = 1;
  w->width = 3000;
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  const double unit = GetDeviceCaps(dc, HORZRES) / 1000.0, unitY = GetDeviceCaps(dc, VERTRES) / 1000.0;
  ASSERT_TRUE(ZXprintDrawPage(dc, 1, 1, 1, 0, 1));
  const std::vector<tqv::gdi::Record> records = tqv::gdi::TakeRecords(dc);
  DeleteDC(dc);
  // 3000 positions: a step of 4 samples, 750 points 850 / 749 units apart
  // from the margin at 150; the change after position ends[0].
  const double expected = 150 + ends[0] * (850.0 / 749) / 4;
  std::vector<double> full_height;
  for (const tqv::gdi::Record& r : records)
    if (r.op == tqv::gdi::Op::Line && r.points.size() == 2 && r.points[0].x == r.points[1].x &&
        r.pen.color == RGB(0, 0, 0) && r.pen.style == PS_SOLID &&
        std::abs(std::abs(r.points[0].y - r.points[1].y) - 850 * unitY) <= 2)
      full_height.push_back(r.points[0].x / unit);
  // The recording's end (position 3000) stands at the page's right edge.
  for (double x : full_height) EXPECT_LE(x, 1002.0) << "a line beyond the page";
  EXPECT_NE(std::find_if(full_height.begin(), full_height.end(), [&](double x) { return std::abs(x - expected) <= 1.5; }),
            full_height.end())
      << expected;
}

}  // namespace
}  // namespace zxtest
