// Where the evaluator's windows and their parts sit on the screen: the
// disturbance windows beside the main window, labels inside their canvases
// and not under a neighbouring row, every entry of the browser's type list
// in view, and the curve canvases following the window's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "platform/ui/automation.h"
#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "zentrix/app/tests/zx_window_fixture.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_window.h"

namespace zxtest {
namespace {

RECT ScreenRect(HWND hwnd) {
  RECT r{};
  GetWindowRect(hwnd, &r);
  return r;
}

// The recording a person meets first: one current and the two binary
// channels TRIP and START.
TestRecording TripRecording() {
  TestRecording rec = SineRecording(200);
  rec.digital.push_back({"START", [](int s) { return s >= 5 ? 1 : 0; }});
  return rec;
}

// Width of a text in the stock font the curve drawing uses.
int TextWidth(const std::string& text) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  SelectObject(dc, GetStockObject(ANSI_VAR_FONT));
  SIZE size{};
  GetTextExtentPoint32A(dc, text.c_str(), static_cast<int>(text.size()), &size);
  DeleteDC(dc);
  return size.cx;
}

void KeepSnapshot(HWND window, const std::filesystem::path& folder) {
  const char* keep = std::getenv("TQV_KEEP_LAYOUT_SNAPSHOT");
  if (keep == nullptr) return;
  const std::string png = (folder / "layout.png").string();
  if (tqv::ui::SaveWindowPng(window, png))
    std::filesystem::copy_file(png, keep, std::filesystem::copy_options::overwrite_existing);
}

TEST_F(WindowTest, DisturbanceWindowsOpenBelowTheMainWindow) {
  const RECT main = ScreenRect(WindowOf(Id("WiZentrix")));
  for (int n = 1; n <= 3; ++n) {
    ASSERT_EQ(Open(n, "REC" + std::to_string(n), TripRecording()), 1) << n;
    const RECT dist = ScreenRect(WindowOf(ZXwinObject(n)));
    EXPECT_GE(dist.top, main.bottom) << "window " << n << " covers the main window's menu bar";
  }
}

TEST_F(WindowTest, TimeScaleLabelsLieWholeInsideTheCanvas) {
  ASSERT_EQ(Open(1, "REC", TripRecording()), 1);
  // The canvas as the window opens, and as a smaller window gives it.
  for (const int width : {688, 448}) {
    SCOPED_TRACE(width);
    bool sawFirst = false;
    double previousEnd = -1e9;
    for (const auto& r : OfKind(PaintTimeScale(1, width, 24), tqv::gdi::Op::Text)) {
      ASSERT_EQ(r.textAlign & (TA_CENTER | TA_RIGHT), static_cast<UINT>(TA_CENTER)) << r.text;
      const int textWidth = TextWidth(r.text);
      const double left = r.points[0].x - textWidth / 2.0;
      EXPECT_GE(left, 0) << r.text;
      EXPECT_LE(left + textWidth, width) << r.text;
      EXPECT_GE(left, previousEnd) << r.text << " runs into the label before it";
      previousEnd = left + textWidth;
      sawFirst = sawFirst || r.text == "-10";
    }
    EXPECT_TRUE(sawFirst) << "the view starts 10 ms before the trigger: its first label is -10";
  }
}

TEST_F(WindowTest, EveryRowLabelLiesInTheVisiblePartOfItsRow) {
  ASSERT_EQ(Open(1, "REC", TripRecording()), 1);
  KeepSnapshot(WindowOf(ZXwinObject(1)), start_);
  const ZXdistWin* w = ZXwinFind(1);
  ASSERT_NE(w, nullptr);
  ASSERT_EQ(w->digRows.size(), 2u);
  // The row below lies over the last line of the row above; the area's
  // first row has its first line above the area. Texts aligned by their
  // bottom (names, the unit) must lie in what is seen of the row.
  for (const int digital : {0, 1}) {
    const std::vector<int>& rows = digital ? w->digRows : w->anaRows;
    const RECT area = ScreenRect(WindowOf(ZXwinArea(1, digital)));
    for (size_t i = 0; i < rows.size(); ++i) {
      const ZXchannelRow* r = ZXrowFind(1, digital, rows[i]);
      ASSERT_NE(r, nullptr);
      const RECT row = ScreenRect(WindowOf(r->canvas));
      const int visibleTop = std::max(0, static_cast<int>(area.top - row.top));
      int visibleBottom = static_cast<int>(row.bottom - row.top);
      if (i + 1 < rows.size())
        visibleBottom = static_cast<int>(ScreenRect(WindowOf(ZXrowFind(1, digital, rows[i + 1])->canvas)).top - row.top);
      for (const auto& t : OfKind(PaintRow(1, digital, rows[i]), tqv::gdi::Op::Text)) {
        if (!(t.textAlign & TA_BOTTOM) || (t.textAlign & TA_BASELINE) == TA_BASELINE) continue;
        EXPECT_LE(t.points[0].y, visibleBottom) << t.text << " is cut by the row below";
        EXPECT_GE(t.points[0].y - t.font.height, visibleTop) << t.text << " is cut at the area's top";
      }
    }
  }
}

// Neighbouring rows share one line of pixels, whatever their heights, and
// the area's first row has only its first line above the area: a curve's
// whole range at the default scale and margin (a trough of 1/1.1 of the
// display range) is drawn where it is seen, in every row.
TEST_F(WindowTest, NeighbouringRowsShareOneLineAndEveryCurveIsSeenWhole) {
  TestRecording rec = TripRecording();
  rec.analogue[0].value = [](int s) { return s == 50 ? -1000 : s == 40 ? 1000 : 0; };
  for (int i = 2; i <= 3; ++i) rec.analogue.push_back({"IL" + std::to_string(i), "A", 1.0, rec.analogue[0].value});
  Write("ROWS.TPL",
        "\nSIGNAL=A1 CHANNEL=1 SCALE=100.000000 COLOUR=12 HANDLE=0 VISIBLE=Y CHHEIGHT=10 SEQNO=1"
        "\nSIGNAL=A2 CHANNEL=2 SCALE=100.000000 COLOUR=6 HANDLE=0 VISIBLE=Y CHHEIGHT=7 SEQNO=2"
        "\nSIGNAL=A3 CHANNEL=3 SCALE=100.000000 COLOUR=1 HANDLE=0 VISIBLE=Y CHHEIGHT=10 SEQNO=3"
        "\nSIGNAL=D1 CHANNEL=1 SCALE=100.000000 COLOUR=4 HANDLE=0 VISIBLE=Y CHHEIGHT=5 SEQNO=1"
        "\nSIGNAL=D2 CHANNEL=2 SCALE=100.000000 COLOUR=9 HANDLE=0 VISIBLE=Y CHHEIGHT=5 SEQNO=2");
  ASSERT_EQ(Open(1, "REC", rec, "ROWS.TPL"), 1);
  ZXdistWin* w = ZXwinFind(1);
  ASSERT_NE(w, nullptr);
  w->first = 1;
  w->width = 97;
  for (const int digital : {0, 1}) {
    const std::vector<int>& rows = digital ? w->digRows : w->anaRows;
    const RECT area = ScreenRect(WindowOf(ZXwinArea(1, digital)));
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(ScreenRect(WindowOf(ZXrowFind(1, digital, rows.front())->canvas)).top, area.top - 1) << digital;
    for (size_t i = 0; i + 1 < rows.size(); ++i) {
      const RECT upper = ScreenRect(WindowOf(ZXrowFind(1, digital, rows[i])->canvas));
      const RECT lower = ScreenRect(WindowOf(ZXrowFind(1, digital, rows[i + 1])->canvas));
      EXPECT_EQ(lower.top, upper.bottom - 1) << "rows " << rows[i] << " and " << rows[i + 1] << " share one line";
    }
    if (digital) continue;
    for (size_t i = 0; i < rows.size(); ++i) {
      const ZXchannelRow* r = ZXrowFind(1, 0, rows[i]);
      const int h = static_cast<int>(ZXkitGetInt(r->canvas, DM_Attr::realheight));
      const COLORREF curve = ZXcolourTable()[static_cast<size_t>(ZXsigFind(1, 0, r->signals.front())->colour)].rgb;
      int top = h, bottom = 0;
      for (const auto& l : OfKind(PaintRow(1, 0, rows[i]), tqv::gdi::Op::Line)) {
        if (l.pen.color != curve) continue;
        for (const auto& p : l.points) {
          top = std::min(top, static_cast<int>(p.y));
          bottom = std::max(bottom, static_cast<int>(p.y));
        }
      }
      // The peak and the trough of 1000 in a range of 1100.
      EXPECT_EQ(top, static_cast<int>((1 - 1 / 1.1) * 0.5 * h)) << "row " << rows[i];
      EXPECT_EQ(bottom, static_cast<int>((1 + 1 / 1.1) * 0.5 * h)) << "row " << rows[i];
      const int seenFrom = i == 0 ? 1 : 0;
      const int seenTo = i + 1 < rows.size() ? h - 2 : h - 1;
      EXPECT_GE(top, seenFrom) << "row " << rows[i];
      EXPECT_LE(bottom, seenTo) << "row " << rows[i];
    }
  }
}

TEST_F(WindowTest, TheOpenRecordingTypeListShowsAllItsEntries) {
  HWND list = WindowOf(Id("WiOpen.LbOpenType"));
  ASSERT_NE(list, nullptr);
  const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
  const LRESULT item = SendMessageA(list, LB_GETITEMHEIGHT, 0, 0);
  ASSERT_EQ(count, 4);
  RECT client{};
  GetClientRect(list, &client);
  EXPECT_GE(client.bottom - client.top, count * item);
}

// A person makes the window larger or smaller (the window manager's new
// size): the time scale, its scroll bar and every row take the new width,
// the areas and the bottom strip the new height, and the label area keeps
// its width.
TEST_F(WindowTest, CanvasesAndAxesFollowTheWindowsNewSize) {
  ASSERT_EQ(Open(1, "REC", TripRecording()), 1);
  HWND window = WindowOf(ZXwinObject(1));
  const ZXdistWin* w = ZXwinFind(1);
  ASSERT_NE(w, nullptr);
  const std::vector<DM_ID> canvases = {ZXwinObject(1, ".GrTimeScale.CaTimeScale"),
                                       ZXwinObject(1, ".GrTimeScale.SbTimeScroll"),
                                       ZXrowFind(1, 0, w->anaRows.front())->canvas,
                                       ZXrowFind(1, 1, w->digRows.front())->canvas,
                                       ZXrowFind(1, 1, w->digRows.back())->canvas};
  std::vector<long long> widths;
  for (DM_ID c : canvases) widths.push_back(ZXkitGetInt(c, DM_Attr::realwidth));
  const long long labelWidth = widths[2] - widths[0];
  const RECT before = ScreenRect(window);
  for (int delta : {160, -240}) {
    SCOPED_TRACE(delta);
    SetWindowPos(window, nullptr, 0, 0, before.right - before.left + delta, before.bottom - before.top + delta,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    tqv::ui::automation::Pump();
    for (size_t i = 0; i < canvases.size(); ++i)
      EXPECT_EQ(ZXkitGetInt(canvases[i], DM_Attr::realwidth), widths[i] + delta) << i;
    EXPECT_EQ(ZXkitGetInt(canvases[2], DM_Attr::realwidth) - ZXkitGetInt(canvases[0], DM_Attr::realwidth), labelWidth);
    // The rows' curves reach the new right edge.
    const ZXchannelRow* row = ZXrowFind(1, 0, w->anaRows.front());
    int rightmost = 0;
    for (const auto& r : PaintRow(1, 0, row->number))
      if (r.op == tqv::gdi::Op::Line) rightmost = std::max({rightmost, static_cast<int>(r.points[0].x), static_cast<int>(r.points[1].x)});
    EXPECT_GE(rightmost, widths[2] + delta - 8);
    const long long height = ZXkitGetInt(ZXwinObject(1), DM_Attr::height);
    EXPECT_EQ(ZXkitGetInt(ZXwinObject(1, ".GrDiverse"), DM_Attr::ytop), height - 4);
    const long long digTop = ZXkitGetInt(ZXwinObject(1, ".GrDigWin"), DM_Attr::ytop);
    EXPECT_EQ(digTop + ZXkitGetInt(ZXwinObject(1, ".GrDigWin"), DM_Attr::height), height - 3);
    // The few rows fit either area: no scroll room is left over.
    for (const char* area : {".GrAnaWin", ".GrDigWin"})
      EXPECT_EQ(ZXkitGetInt(ZXwinObject(1, area), DM_Attr::vheight), ZXkitGetInt(ZXwinObject(1, area), DM_Attr::height))
          << area;
    KeepSnapshot(window, start_);
  }
}

}  // namespace
}  // namespace zxtest
