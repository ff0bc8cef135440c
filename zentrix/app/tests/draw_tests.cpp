// Curve drawing, checked on the recorded drawing calls: tick spacing, the
// time scale, grid, curve mapping, digital curves, line patterns, trigger
// and segment lines, the label area's texts and the measuring values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_draw.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_measure.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_str.h"

namespace zxtest {
namespace {

using tqv::gdi::Op;
using tqv::gdi::Record;

TEST(TickSpacing, FollowsTheSpanAndTheLimit) {
  struct Case {
    double span;
    int factor;
    int major, middle, minor;
  };
  for (const Case& c : {Case{100, 5, 5, 0, 1}, Case{1000, 5, 100, 50, 10}, Case{200, 5, 10, 5, 1},
                        Case{100, 10, 10, 5, 1}, Case{20000, 5, 5000, 0, 1000}, Case{0, 5, 0, 0, 0}}) {
    ZXticks t = ZXtickSpacing(c.span, 100, c.factor);
    EXPECT_EQ(t.major, c.major) << c.span << "/" << c.factor;
    EXPECT_EQ(t.middle, c.middle) << c.span << "/" << c.factor;
    EXPECT_EQ(t.minor, c.minor) << c.span << "/" << c.factor;
  }
}

TEST(LinePatterns, DotsAreTwoPixelsLongAndTheCounterRunsOnOverSegments) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  ZXdrawLine(dc, 1, 0, 0, 2);
  ZXdrawLine(dc, 0, 22, 0, 2);
  ZXdrawLine(dc, 0, 30, 0, 2);
  std::vector<std::pair<int, int>> dashes;
  for (const Record& r : tqv::gdi::TakeRecords(dc))
    if (r.op == Op::Line && r.points[1].x - r.points[0].x == 2) dashes.emplace_back(r.points[0].x, r.points[1].x);
  // Counter values 7 and 1 fall on neighbouring pixels: 5-6, 12-13, 19-20,
  // and the second segment goes on counting: 26-27.
  EXPECT_EQ(dashes, (std::vector<std::pair<int, int>>{{5, 7}, {12, 14}, {19, 21}, {26, 28}}));
  // A plain line and an unknown handle (which only moves).
  ZXdrawLine(dc, 1, 0, 5, 0);
  ZXdrawLine(dc, 0, 40, 5, 0);
  ZXdrawLine(dc, 0, 80, 5, 9);
  auto lines = OfKind(tqv::gdi::TakeRecords(dc), Op::Line);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].points[1].x, 40);
  DeleteDC(dc);
}

class DrawTest : public WindowTest {
 protected:
  // A window of 500 samples at 1000/s, trigger at sample 11, showing
  // `width` samples from the trigger.
  ZXdistWin& ShowFromTrigger(int width) {
    EXPECT_EQ(Open(1, "REC", SineRecording(500)), 1);
    ZXdistWin* w = ZXwinFind(1);
    w->first = 11;
    w->width = width;
    return *w;
  }
};

TEST_F(DrawTest, TheTimeScaleOfOneHundredMillisecondsCountsInFives) {
  ShowFromTrigger(101);
  auto records = PaintTimeScale(1, 800, 40);
  std::vector<std::string> labels = Texts(records);
  std::vector<std::string> expected;
  for (int t = 0; t <= 100; t += 5) expected.push_back(std::to_string(t));
  EXPECT_EQ(labels, expected);
  int longTicks = 0, shortTicks = 0;
  for (const Record& r : OfKind(records, Op::Line)) {
    if (r.points[0].x != r.points[1].x) {
      EXPECT_EQ(r.points[0].y, 30);  // the base line
      continue;
    }
    EXPECT_EQ(r.points[0].x % 8, 0);
    if (std::min(r.points[0].y, r.points[1].y) == 20) ++longTicks;
    if (std::min(r.points[0].y, r.points[1].y) == 25) ++shortTicks;
  }
  EXPECT_EQ(longTicks, 21);
  EXPECT_EQ(shortTicks, 80);
}

TEST_F(DrawTest, TheTimeScaleOfOneSecondHasMiddleTicks) {
  TestRecording rec = SineRecording(2000);
  ASSERT_EQ(Open(1, "LONG", rec), 1);
  ZXdistWin* w = ZXwinFind(1);
  w->first = 11;
  w->width = 1001;
  auto records = PaintTimeScale(1, 1000, 40);
  std::vector<std::string> expected;
  for (int t = 0; t <= 1000; t += 100) expected.push_back(std::to_string(t));
  EXPECT_EQ(Texts(records), expected);
  int tall = 0, low = 0;
  for (const Record& r : OfKind(records, Op::Line)) {
    if (r.points[0].x != r.points[1].x) continue;
    (std::min(r.points[0].y, r.points[1].y) == 20 ? tall : low)++;
  }
  EXPECT_EQ(tall, 21);  // 11 labelled, 10 middle
  EXPECT_EQ(low, 80);
}

TEST_F(DrawTest, GridLinesLieEveryTenMillisecondsFromTen) {
  ZXdistWin& w = ShowFromTrigger(101);
  w.grid = 1;
  const int h = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::realheight));
  std::vector<int> xs = FullHeightLines(PaintRow(1, 0, 1), h);
  const double p = (kW - kL - 1) / 100.0;
  std::vector<int> expected;
  for (int k = 1; k <= 10; ++k) expected.push_back(static_cast<int>(kL + 10 * k * p + 1e-9));
  EXPECT_EQ(xs, expected);  // and no trigger line: the trigger is the first sample
  // One sample earlier the trigger line appears.
  w.grid = 0;
  w.first = 10;
  xs = FullHeightLines(PaintRow(1, 0, 1), h);
  EXPECT_EQ(xs, (std::vector<int>{kL + (kW - kL) / 100}));
}

TEST_F(DrawTest, CurvesMapRawValuesThroughScaleAndRange) {
  TestRecording rec = SineRecording(100);
  rec.analogue[0].value = [](int s) { return s % 2 ? 500 : -250; };
  ASSERT_EQ(Open(1, "REC", rec), 1);
  const ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  ASSERT_NE(sig, nullptr);
  const COLORREF colour = ZXcolourTable()[static_cast<size_t>(sig->colour)].rgb;
  const int h = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::realheight));
  // Raw range 550 (500 with 10 % margin); scale 100.
  const int high = static_cast<int>((1 - 500.0 / 550) * 0.5 * h), low = static_cast<int>((1 + 250.0 / 550) * 0.5 * h);
  int curveLines = 0;
  for (const Record& r : OfKind(PaintRow(1, 0, 1), Op::Line)) {
    if (r.pen.color != colour) continue;
    ++curveLines;
    for (const POINT& p : r.points) EXPECT_TRUE(p.y == high || p.y == low) << p.y;
    EXPECT_GE(r.points[0].x, kL);
    EXPECT_LE(r.points[1].x, kW);
  }
  EXPECT_EQ(curveLines, 2 * 96);  // drawn once under everything and once on top
  // At scale 50 the curve is half as high.
  ZXsigFind(1, 0, 1)->scale = 50;
  const int high50 = static_cast<int>((1 - 250.0 / 550) * 0.5 * h), low50 = static_cast<int>((1 + 125.0 / 550) * 0.5 * h);
  for (const Record& r : OfKind(PaintRow(1, 0, 1), Op::Line)) {
    if (r.pen.color != colour) continue;
    for (const POINT& p : r.points) {
      EXPECT_TRUE(p.y == high50 || p.y == low50) << p.y;
    }
  }
}

TEST_F(DrawTest, ADigitalSignalThatIsOneThroughoutIsOneLineAtAQuarterHeight) {
  TestRecording rec = SineRecording(200);
  rec.digital[0].value = [](int) { return 1; };
  ASSERT_EQ(Open(1, "REC", rec), 1);
  const ZXdispSignal* sig = ZXsigFind(1, 1, 1);
  const COLORREF colour = ZXcolourTable()[static_cast<size_t>(sig->colour)].rgb;
  const int h = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 1, 1)->canvas, DM_Attr::realheight));
  std::vector<Record> curve;
  for (const Record& r : OfKind(PaintRow(1, 1, 1), Op::Line))
    if (r.pen.color == colour) curve.push_back(r);
  ASSERT_EQ(curve.size(), 1u);
  EXPECT_EQ(curve[0].points[0].x, kL);
  EXPECT_GE(curve[0].points[1].x, kW - 1);  // the summed steps may stop a hair short of W
  EXPECT_EQ(curve[0].points[0].y, h / 4);
  EXPECT_EQ(curve[0].points[1].y, h / 4);
}

TEST_F(DrawTest, SegmentLinesLieWhereTheRateChanges) {
  TestRecording rec = SineRecording(200);
  rec.segments = {{2000, 100}, {1000, 200}};
  ASSERT_EQ(Open(1, "TWO", rec), 1);
  ZXdistWin* w = ZXwinFind(1);
  int ends[10], full[10], count = 0;
  ASSERT_EQ(ZXsetGetSegments(1, 10, ends, full, count), 0);
  ASSERT_GE(count, 2);
  w->width = 201;
  const int h = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::realheight));
  std::vector<int> xs = FullHeightLines(PaintRow(1, 0, 1), h);
  const int change = kL + static_cast<int>(static_cast<double>(ends[0] - 1 + 1) * (kW - kL) / 200);
  EXPECT_NE(std::find(xs.begin(), xs.end(), change), xs.end()) << change;
}

TEST_F(DrawTest, TheLabelAreaShowsFullScaleValuesUnlessTheScaleIsZero) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  const ZXchannelRow* row = ZXrowFind(1, 0, 1);
  std::vector<std::string> texts = Texts(PaintRow(1, 0, 1));
  // Raw range 1100, scale 100: full scale 550.
  EXPECT_EQ(texts, (std::vector<std::string>{"IL1", "A", "550"}));
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "550");
  ZXsigFind(1, 0, 1)->scale = 0;
  EXPECT_EQ(Texts(PaintRow(1, 0, 1)), (std::vector<std::string>{"IL1", "A"}));
  EXPECT_EQ(ZXkitGetText(row->edit, DM_Attr::content), "");
}

// The full-scale value near the bottom of the label area is right-aligned
// left of the axis; a value wider than that room starts at the row's left
// edge instead of being cut there.
TEST_F(DrawTest, AWideFullScaleValueIsDrawnWholeInTheLabelArea) {
  ASSERT_EQ(Open(1, "REC", SineRecording(100)), 1);
  ZXdispSignal* sig = ZXsigFind(1, 0, 1);
  ASSERT_NE(sig, nullptr);
  const int axis = static_cast<int>(0.7 * kL);
  HDC measure = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  SelectObject(measure, GetStockObject(ANSI_VAR_FONT));
  for (double value : {550.0, 3000000.0}) {
    SCOPED_TRACE(value);
    sig->rescale = 0;
    sig->scaleValue = value;
    std::vector<tqv::gdi::Record> texts;
    for (const Record& r : OfKind(PaintRow(1, 0, 1), Op::Text))
      if (r.text == ZXkitGetText(ZXrowFind(1, 0, 1)->edit, DM_Attr::content)) texts.push_back(r);
    ASSERT_EQ(texts.size(), 1u);
    const Record& drawn = texts[0];
    ASSERT_EQ(drawn.textAlign & TA_RIGHT, static_cast<UINT>(TA_RIGHT));
    const int left = drawn.points[0].x - tqv::gdi::DrawnTextExtent(measure, drawn.text);
    EXPECT_GE(left, 0) << drawn.text << " is cut at the left edge";
    EXPECT_LT(drawn.points[0].x, axis) << drawn.text << " reaches the axis";
    // A value that fits keeps its place.
    if (value == 550.0) {
      EXPECT_EQ(drawn.points[0].x, static_cast<int>(0.7 * axis));
    }
  }
  DeleteDC(measure);
}

TEST_F(DrawTest, MeasuringAxesCarryValuesAndAQuestionMarkForAnInvalidRms) {
  ASSERT_EQ(Open(1, "REC", SineRecording(300)), 1);
  ASSERT_EQ(DistWinMeasure(1), 1);
  const int h = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::realheight));
  auto valueText = [](int position, int digits) {
    double v = 0;
    std::string unit;
    ZXanaGetValueAt(1, 1, position, v, unit);
    return ZXnumFormatSig(v, digits);
  };
  auto records = PaintRow(1, 0, 1);
  std::vector<std::string> texts = Texts(records);
  int enabled = 0, valid = 0;
  double rms = 0;
  ZXanaGetRms(1, 1, 25, enabled, rms, valid);
  ASSERT_EQ(valid, 1);
  EXPECT_NE(std::find(texts.begin(), texts.end(), valueText(73, 4)), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), valueText(25, 4) + ", RMS=" + ZXnumFormatSig(rms, 4)), texts.end());
  // Red axes: axis 2 dotted, axis 1 solid.
  int dotted = 0, solid = 0;
  for (const Record& r : OfKind(records, Op::Line)) {
    if (r.pen.color != RGB(255, 0, 0) || r.points[0].x != r.points[1].x) continue;
    (r.pen.style == PS_DOT ? dotted : solid)++;
  }
  EXPECT_GT(dotted, 0);
  EXPECT_GT(solid, 0);
  // Axis 1 at sample 5: the RMS period of 20 samples would start before the recording.
  ZXmeasureDrag(1, 1, kW, kL + 29);
  ASSERT_EQ(ZXmeasureOf(1)->axis1, 5);
  texts = Texts(PaintRow(1, 0, 1));
  EXPECT_NE(std::find(texts.begin(), texts.end(), valueText(5, 4) + ", RMS=?"), texts.end());
  (void)h;
}

// A channel recorded with a negative multiplier (its polarity turned) reads
// negative values at the axes, but its RMS value is a magnitude: raw 10 x
// sample at -0.5, axis 1 at sample 25 (-125), the RMS over samples 15..34
// (one period of 50 Hz at 1000/s) is 0.5 x sqrt(100 x (15^2 + ... + 34^2) / 20).
TEST_F(DrawTest, TheRmsOfAChannelWithANegativeMultiplierIsPositive) {
  TestRecording rec = SineRecording(200);
  rec.analogue[0].multiplier = -0.5;
  rec.analogue[0].value = [](int s) { return 10 * s; };
  ASSERT_EQ(Open(1, "NEG", rec), 1);
  ASSERT_EQ(DistWinMeasure(1), 1);
  ASSERT_EQ(ZXmeasureOf(1)->axis1, 25);
  ASSERT_EQ(ZXmeasureOf(1)->axis2, 73);
  double squares = 0;
  for (int s = 15; s <= 34; ++s) squares += (10.0 * s) * (10.0 * s);
  const double rms = 0.5 * std::sqrt(squares / 20);
  ASSERT_NEAR(rms, 125.847, 0.001);
  const std::vector<std::string> texts = Texts(PaintRow(1, 0, 1));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-365.0"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "-125.0, RMS=125.8"), texts.end())
      << testing::PrintToString(texts);
}

TEST_F(DrawTest, AOneSampleRecordingDrawsItsPointAtTheLeftEdge) {
  TestRecording rec = SineRecording(1);
  rec.analogue[0].value = [](int) { return 100; };
  ASSERT_EQ(Open(1, "ONE", rec), 1);
  ASSERT_EQ(ZXwinFind(1)->width, 1);
  ASSERT_EQ(DistWinMeasure(1), 1);
  const COLORREF colour = ZXcolourTable()[static_cast<size_t>(ZXsigFind(1, 0, 1)->colour)].rgb;
  std::vector<Record> curve;
  auto records = PaintRow(1, 0, 1);
  for (const Record& r : OfKind(records, Op::Line))
    if (r.pen.color == colour) curve.push_back(r);
  ASSERT_FALSE(curve.empty());
  EXPECT_EQ(curve[0].points[0].x, kL);
  EXPECT_EQ(curve[0].points[1].x, kL + 1);
  // The axes of a one-sample view lie at the left edge as well.
  const int h = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::realheight));
  for (int x : FullHeightLines(records, h)) EXPECT_EQ(x, kL);
}

TEST_F(DrawTest, AnAnalogueRowNumberedHundredIsToldByItsArea) {
  Write("ROW100.TPL", "\nSIGNAL=A1 CHANNEL=1 SCALE=100.000000 COLOUR=12 HANDLE=0 VISIBLE=Y CHHEIGHT=10 SEQNO=100");
  ASSERT_EQ(Open(1, "REC", SineRecording(100), "ROW100.TPL"), 1);
  const ZXchannelRow* row = ZXrowFind(1, 0, 100);
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(ZXkitGetInt(row->canvas, DM_Attr::userdata), 65536 + 100);  // the value a digital row 1 would have
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  DM_Event ev;
  ev.object = row->canvas;
  ev.type = DM_EV_PAINT;
  ev.hdc = dc;
  ZXpaintEvent(ev);
  std::vector<std::string> texts = Texts(tqv::gdi::TakeRecords(dc));
  DeleteDC(dc);
  EXPECT_EQ(texts, (std::vector<std::string>{"IL1", "A", "550"}));
}

}  // namespace
}  // namespace zxtest
