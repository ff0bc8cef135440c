// A recording of a million samples shown whole, as a person zooms out until
// all of it is in view: every pixel column of a row shows the lowest and
// the highest sample it covers, on the screen as in print, and a digital
// channel that changes within a column is drawn changing there.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_print.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_columns.h"

namespace zxtest {
namespace {

using tqv::gdi::Op;
using tqv::gdi::Record;

constexpr int kSamples = 1000000;
constexpr int kRate = 10000;
constexpr int kBurstFrom = 500001;  // 100 ms of +-10 kA from here
constexpr int kBurst = kRate / 10;

int Burst(int s) {
  if (s < kBurstFrom || s >= kBurstFrom + kBurst) return 0;
  return static_cast<int>(std::lround(10000 * std::sin(2 * M_PI * 50 * (s - kBurstFrom) / kRate)));
}

// NORMAL.TPL's rows: IL1, IL2, UL1; TRIP, START. A burst of +-10 kA in
// IL1 and, turned over, in IL2; a steady 90 kV sine in UL1; TRIP changes
// at every sample.
TestRecording MillionSamples() {
  TestRecording rec;
  rec.segments = {{kRate, kSamples}};
  rec.analogue = {{"IL1", "kA", 0.001, [](int s) { return Burst(s); }},
                  {"IL2", "kA", 0.001, [](int s) { return -Burst(s); }},
                  {"UL1", "kV", 0.01, [](int s) {
                     return static_cast<int>(std::lround(9000 * std::sin(2 * M_PI * 50 * (s - 1) / kRate)));
                   }}};
  rec.digital = {{"TRIP", [](int s) { return s % 2; }}, {"START", [](int) { return 0; }}};
  return rec;
}

std::uint32_t PixelOf(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

class ExtremesTest : public WindowTest {
 protected:
  // The million samples in window 1, zoomed out step by step until all are in view.
  void OpenWhole() {
    ASSERT_EQ(Open(1, "MILLION", MillionSamples()), 1);
    for (int i = 0; i < 20 && ZXwinFind(1)->width < kSamples; ++i) DistWinZoomOut(1);
    ASSERT_EQ(ZXwinFind(1)->width, kSamples);
    ASSERT_GT(ZXwinFind(1)->step, 1);
  }
  COLORREF Colour(int digital, int signal) {
    const ZXdispSignal* sig = ZXsigFind(1, digital, signal);
    return sig ? ZXcolourTable()[static_cast<size_t>(sig->colour)].rgb : 0;
  }
  int Height(int digital, int row) { return static_cast<int>(ZXkitGetInt(ZXrowFind(1, digital, row)->canvas, DM_Attr::realheight)); }
  // The row as the screen shows it.
  tqv::gdi::Pixels RowPixels(int digital, int row) {
    return tqv::gdi::RenderScaledPage(PaintRow(1, digital, row), kW, Height(digital, row), 1.0, 1.0);
  }
  // The y of a raw value in an analogue row of height h (scale 100).
  static int ScreenY(int value, int rawRange, int h) {
    return static_cast<int>((1 - static_cast<double>(value) / rawRange) * 0.5 * h);
  }
  static int RawRange(int channel) {
    double range = 0;
    int raw = 0;
    ZXanaGetRange(1, channel, range, raw);
    return raw;
  }
};

// Whether the colour lies within a pixel of (x, y).
bool Near(const tqv::gdi::Pixels& p, int x, int y, std::uint32_t colour) {
  for (int yy = std::max(0, y - 1); yy <= std::min(p.height - 1, y + 1); ++yy)
    if ((p.at(x, yy) & 0xFFFFFF) == colour) return true;
  return false;
}

TEST_F(ExtremesTest, EveryColumnOfTheWholeViewShowsTheSamplesItCovers) {
  OpenWhole();
  // The burst on both sides, in IL1 (up first) and IL2 (down first).
  for (int signal : {1, 2}) {
    SCOPED_TRACE("IL" + std::to_string(signal));
    const tqv::gdi::Pixels p = RowPixels(0, signal);
    const int h = p.height, rr = RawRange(signal);
    const std::uint32_t colour = PixelOf(Colour(0, signal));
    for (int value : {10000, -10000}) {
      bool seen = false;
      for (int x = kL; x < kW && !seen; ++x) seen = Near(p, x, ScreenY(value, rr, h), colour);
      EXPECT_TRUE(seen) << value << " is not drawn (y " << ScreenY(value, rr, h) << ")";
    }
  }
  // The steady sine spans its whole height in every column.
  {
    const tqv::gdi::Pixels p = RowPixels(0, 3);
    const int h = p.height, rr = RawRange(3);
    const std::uint32_t colour = PixelOf(Colour(0, 3));
    int missing = 0;
    for (int x = kL + 1; x < kW - 1; ++x)
      if (!Near(p, x, ScreenY(9000, rr, h), colour) || !Near(p, x, ScreenY(-9000, rr, h), colour)) ++missing;
    EXPECT_EQ(missing, 0) << "columns of UL1 without the sine's peak and trough";
  }
  // TRIP changes at every sample: every column goes from one level to the other.
  {
    const tqv::gdi::Pixels p = RowPixels(1, 1);
    const int h = p.height;
    const std::uint32_t colour = PixelOf(Colour(1, 1));
    int flat = 0;
    for (int x = kL + 1; x < kW - 1; ++x)
      if (!Near(p, x, h / 4, colour) || !Near(p, x, h / 2, colour) || !Near(p, x, 3 * h / 4, colour)) ++flat;
    EXPECT_EQ(flat, 0) << "columns of TRIP drawn without its changes";
  }
}

// The highest and the lowest y of the lines of a colour right of x0.
std::pair<int, int> Extent(const std::vector<Record>& records, COLORREF colour, int x0) {
  int top = INT_MAX, bottom = INT_MIN;
  for (const Record& r : records) {
    if (r.op != Op::Line || r.pen.color != colour) continue;
    for (const POINT& pt : r.points) {
      if (pt.x < x0) continue;
      top = std::min<int>(top, pt.y);
      bottom = std::max<int>(bottom, pt.y);
    }
  }
  return {top, bottom};
}

TEST_F(ExtremesTest, PrintShowsTheExtremesTheScreenShows) {
  OpenWhole();
  for (int signal : {1, 2}) {
    SCOPED_TRACE("IL" + std::to_string(signal));
    const int rr = RawRange(signal);
    // The screen: the row's lines reach the y of +10 kA and of -10 kA.
    const int h = Height(0, signal);
    EXPECT_EQ(Extent(PaintRow(1, 0, signal), Colour(0, signal), kL),
              std::make_pair(ScreenY(10000, rr, h), ScreenY(-10000, rr, h)));
    // The print of the part shown, on a page of 1000 x 1000 device units
    // (so a logical unit is a device unit, y turned upside down): the row
    // of the signal's height doubled, in units of 10, from the top line
    // 930 down, 13 units between rows.
    tqv::gdi::DeviceInfo page = tqv::gdi::ScreenDevice();
    page.width = page.height = 1000;
    HDC dc = tqv::gdi::CreateRecordingDC(page);
    ASSERT_TRUE(ZXprintDrawPage(dc, 1, 0, 1, 0, 1));
    const std::vector<Record> printed = tqv::gdi::TakeRecords(dc);
    DeleteDC(dc);
    const int ph = static_cast<int>(ZXkitGetInt(ZXrowFind(1, 0, 1)->canvas, DM_Attr::height)) * 2 * 10;
    const int lower = 930 - ph - (signal - 1) * (ph + 13);
    auto printedY = [&](int value) {
      return 1000 - (lower + static_cast<int>(ph * (value + rr) / (2.0 * rr)));
    };
    EXPECT_EQ(Extent(printed, Colour(0, signal), 150), std::make_pair(printedY(10000), printedY(-10000)));
  }
}

// The reader of the columns itself: a stretch's extremes in the order they
// come, its first and last values, and a view that reaches past the end.
TEST_F(ExtremesTest, ColumnsHoldTheExtremesOfTheirStretchesInTheirOrder) {
  TestRecording rec = SineRecording(10);
  const int values[] = {0, 5, -9, 2, 7, 7, -3, 1, 0, 4};
  rec.analogue[0].value = [&](int s) { return values[s - 1]; };
  rec.digital[0].value = [](int s) { return s == 3 || s == 4 ? 1 : 0; };
  ASSERT_EQ(Open(1, "TEN", rec), 1);
  const int ends[] = {5, 8, 11, 20};
  ZXcolumn c[4];
  int delivered = 0;
  ASSERT_EQ(ZXanaGetColumns(1, 1, 1, ends, 4, delivered, c), 0);
  ASSERT_EQ(delivered, 3);  // the last stretch lies past the recording's end
  struct Want {
    int low, high, first, last;
    bool highFirst;
  };
  const Want want[] = {{-9, 5, 0, 2, true}, {-3, 7, 7, -3, true}, {0, 4, 1, 4, false}};
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(c[k].low, want[k].low);
    EXPECT_EQ(c[k].high, want[k].high);
    EXPECT_EQ(c[k].first, want[k].first);
    EXPECT_EQ(c[k].last, want[k].last);
    EXPECT_EQ(c[k].highFirst, want[k].highFirst);
  }
  ASSERT_EQ(ZXdigGetColumns(1, 1, 1, ends, 4, delivered, c), 0);
  ASSERT_EQ(delivered, 3);
  EXPECT_EQ(std::make_pair(c[0].low, c[0].high), std::make_pair(0, 1));  // changes within
  EXPECT_EQ(std::make_pair(c[0].first, c[0].last), std::make_pair(0, 1));
  EXPECT_EQ(std::make_pair(c[1].low, c[1].high), std::make_pair(0, 0));
}

}  // namespace
}  // namespace zxtest
