#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <utility>
#include <vector>

#include "platform/fs/files.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/internal.h"
#include "platform/gdi/record.h"
#include "platform/testing/fresh_machine.h"
#include "platform/text/shown_text.h"

namespace {

using tqv::gdi::Op;
using tqv::gdi::Record;

class GdiTest : public tqv::testing::MachineTest {
 protected:
  // A memory context with a white bitmap of w x h, recording on.
  HDC MemoryDC(int w, int h) {
    HDC dc = CreateCompatibleDC(nullptr);
    bitmap_ = CreateCompatibleBitmap(dc, w, h);
    SelectObject(dc, bitmap_);
    RECT all{0, 0, w, h};
    FillRect(dc, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    tqv::gdi::SetRecording(dc, true);
    return dc;
  }
  std::string Path(const char* name) { return (machine_.root() / name).string(); }
  HBITMAP bitmap_ = nullptr;
};

void SetUpAnisotropic(HDC dc) {
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 1000, 1000, nullptr);
  SetViewportExtEx(dc, 200, -100, nullptr);
  SetViewportOrgEx(dc, 10, 150, nullptr);
}

TEST_F(GdiTest, AnisotropicMappingAndClipAreRecordedInDeviceUnits) {
  HDC dc = MemoryDC(220, 160);
  SetUpAnisotropic(dc);
  POINT p{500, 1000};
  ASSERT_TRUE(LPtoDP(dc, &p, 1));
  EXPECT_EQ(p.x, 110);
  EXPECT_EQ(p.y, 50);
  ASSERT_TRUE(DPtoLP(dc, &p, 1));
  EXPECT_EQ(p.x, 500);
  EXPECT_EQ(p.y, 1000);

  EXPECT_EQ(IntersectClipRect(dc, 0, 1000, 500, 0), SIMPLEREGION);
  HPEN red = CreatePen(PS_SOLID, 0, RGB(255, 0, 0));
  HGDIOBJ old = SelectObject(dc, red);
  MoveToEx(dc, 0, 0, nullptr);
  LineTo(dc, 1000, 1000);
  SelectObject(dc, old);
  DeleteObject(red);

  const auto& recs = tqv::gdi::Records(dc);
  ASSERT_EQ(recs.size(), 1u);
  const Record& line = recs[0];
  EXPECT_EQ(line.op, Op::Line);
  EXPECT_EQ(line.points[0].x, 10);
  EXPECT_EQ(line.points[0].y, 150);
  EXPECT_EQ(line.points[1].x, 210);
  EXPECT_EQ(line.points[1].y, 50);
  EXPECT_EQ(line.pen.color, RGB(255, 0, 0));
  ASSERT_TRUE(line.clipped);
  EXPECT_EQ(line.clip.left, 10);
  EXPECT_EQ(line.clip.top, 50);
  EXPECT_EQ(line.clip.right, 110);
  EXPECT_EQ(line.clip.bottom, 150);

  RECT box;
  EXPECT_EQ(GetClipBox(dc, &box), SIMPLEREGION);
  EXPECT_EQ(box.left, 0);
  EXPECT_EQ(box.right, 500);

  // The raster shows the line inside the clip and nothing beyond it.
  EXPECT_EQ(GetPixel(dc, 250, 250), RGB(255, 0, 0));  // device (60, 125)
  SetMapMode(dc, MM_TEXT);
  SetViewportOrgEx(dc, 0, 0, nullptr);
  EXPECT_EQ(GetPixel(dc, 160, 75), RGB(255, 255, 255));  // on the line but outside the clip

  // The same records render to a PNG file.
  std::string png = Path("aniso.png");
  ASSERT_TRUE(tqv::gdi::RenderPng(recs, 220, 160, png));
  std::string bytes;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(png, bytes));
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // Read back, the PNG gives the pixels drawn: the line inside the clip.
  tqv::gdi::Pixels back;
  ASSERT_TRUE(tqv::gdi::DecodePng(bytes, &back));
  EXPECT_EQ(back.width, 220);
  EXPECT_EQ(back.height, 160);
  auto pixels = tqv::gdi::BitmapPixels(bitmap_);
  auto again = tqv::gdi::EncodePixelsPng(*pixels);
  ASSERT_TRUE(again.has_value());
  ASSERT_TRUE(tqv::gdi::DecodePng(*again, &back));
  EXPECT_EQ(back.data, pixels->data);
  EXPECT_FALSE(tqv::gdi::DecodePng(bytes.substr(0, bytes.size() / 2), &back));
  EXPECT_FALSE(tqv::gdi::DecodePng("not a png", &back));
  DeleteDC(dc);
  DeleteObject(bitmap_);
}

TEST_F(GdiTest, FixedMapModesAndIsotropic) {
  HDC dc = CreateCompatibleDC(nullptr);
  SetMapMode(dc, MM_LOMETRIC);  // 0.1 mm, y up; the screen has 96 pixels per inch
  POINT p{254, -254};
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 96);
  EXPECT_EQ(p.y, 96);
  SetMapMode(dc, MM_ISOTROPIC);
  SetWindowExtEx(dc, 100, 100, nullptr);
  SetViewportExtEx(dc, 400, 200, nullptr);
  SIZE ext;
  GetViewportExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 200);  // shrunk to keep the aspect
  EXPECT_EQ(ext.cy, 200);
  // Extents are ignored outside the scalable modes.
  SetMapMode(dc, MM_TEXT);
  EXPECT_TRUE(SetWindowExtEx(dc, 5, 5, nullptr));
  GetWindowExtEx(dc, &ext);
  EXPECT_EQ(ext.cx, 1);
  DeleteDC(dc);
}

TEST_F(GdiTest, FontMetricsFollowTheFixedModel) {
  HDC dc = CreateCompatibleDC(nullptr);
  LOGFONTA lf;
  lf.lfHeight = 20;
  lf.lfWeight = FW_BOLD;
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, f);
  TEXTMETRICA tm;
  ASSERT_TRUE(GetTextMetricsA(dc, &tm));
  EXPECT_EQ(tm.tmHeight, 20);
  EXPECT_EQ(tm.tmAscent, 16);
  EXPECT_EQ(tm.tmDescent, 4);
  EXPECT_EQ(tm.tmAveCharWidth, 10);
  EXPECT_EQ(tm.tmWeight, FW_BOLD);
  SIZE size;
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "Hello", 5, &size));
  EXPECT_EQ(size.cx, 50);
  EXPECT_EQ(size.cy, 20);
  // Metrics are in logical units under a map mode.
  SetMapMode(dc, MM_ANISOTROPIC);
  SetWindowExtEx(dc, 2, 2, nullptr);
  SetViewportExtEx(dc, 1, 1, nullptr);
  ASSERT_TRUE(GetTextExtentPoint32A(dc, "Hello", 5, &size));
  EXPECT_EQ(size.cx, 50);  // font height 20 logical = 10 device, width 5 * 5 device = 25 = 50 logical
  SelectObject(dc, old);
  DeleteObject(f);
  DeleteDC(dc);
}

TEST_F(GdiTest, TextOutAlignmentAndEscapementAreRecorded) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  LOGFONTA lf;
  lf.lfHeight = 10;
  lf.lfEscapement = 900;
  lf.lfUnderline = 1;
  HFONT f = CreateFontIndirectA(&lf);
  SelectObject(dc, f);
  SetTextAlign(dc, TA_CENTER | TA_BASELINE);
  SetTextColor(dc, RGB(0, 0, 255));
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 100, 50, "Amps", 4);
  SetTextAlign(dc, TA_UPDATECP);
  MoveToEx(dc, 10, 10, nullptr);
  TextOutA(dc, 0, 0, "ab", 2);
  POINT cp;
  GetCurrentPositionEx(dc, &cp);
  EXPECT_EQ(cp.x, 20);
  auto recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].op, Op::Text);
  EXPECT_EQ(recs[0].text, "Amps");
  EXPECT_EQ(recs[0].points[0].x, 100);
  EXPECT_EQ(recs[0].font.escapement, 900);
  EXPECT_TRUE(recs[0].font.underline);
  EXPECT_EQ(recs[0].textAlign, TA_CENTER | TA_BASELINE);
  EXPECT_EQ(recs[0].textColor, RGB(0, 0, 255));
  EXPECT_EQ(recs[0].bkMode, TRANSPARENT);
  EXPECT_EQ(recs[1].points[0].x, 10);
  DeleteDC(dc);
  DeleteObject(f);
}

TEST_F(GdiTest, DrawTextWrapsAlignsAndCalculates) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());  // system font: 16 high, 8 wide
  RECT r{0, 0, 80, 0};
  int h = DrawTextA(dc, "one two three four", -1, &r, DT_WORDBREAK | DT_CALCRECT);
  EXPECT_EQ(h, 32);  // "one two" (56) / "three four" (80)
  EXPECT_EQ(r.right, 80);
  EXPECT_EQ(r.bottom, 32);
  EXPECT_TRUE(tqv::gdi::Records(dc).empty());

  RECT box{0, 0, 100, 40};
  DrawTextA(dc, "&OK", -1, &box, DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  RECT right{0, 0, 100, 40};
  DrawTextA(dc, "line1\r\nline2", -1, &right, DT_RIGHT);
  auto recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 3u);
  EXPECT_EQ(recs[0].text, "OK");
  EXPECT_EQ(recs[0].points[0].x, 42);  // the measured box
  EXPECT_EQ(recs[0].points[0].y, 12);
  EXPECT_EQ(recs[0].runAlign, static_cast<UINT>(TA_CENTER));  // the drawn run centred in it
  EXPECT_TRUE(recs[0].clipped);
  // The mnemonic "O" is underlined under its glyph by the renderer.
  EXPECT_EQ(recs[0].mnemonic, 0);
  EXPECT_EQ(recs[1].text, "line1");
  EXPECT_EQ(recs[1].points[0].x, 60);
  EXPECT_EQ(recs[1].runAlign, static_cast<UINT>(TA_RIGHT));
  EXPECT_EQ(recs[1].mnemonic, -1);
  EXPECT_EQ(recs[2].points[0].y, 16);
  DeleteDC(dc);
}

// The columns of a rendered bitmap holding any non-white pixel in [x0, x1):
// the first and one past the last (equal when none).
std::pair<int, int> InkColumns(const tqv::gdi::Pixels& px, int x0, int x1) {
  int first = x1, last = x0;
  for (int x = x0; x < x1; ++x)
    for (int y = 0; y < px.height; ++y)
      if ((px.at(x, y) & 0xFFFFFF) != 0xFFFFFF) {
        first = std::min(first, x);
        last = std::max(last, x + 1);
        break;
      }
  return {first, std::max(first, last)};
}

TEST_F(GdiTest, TextIsDrawnWithTheFontsOwnAdvances) {
  HDC dc = MemoryDC(600, 40);
  LOGFONTA lf{};
  lf.lfHeight = 20;  // measured 10 per character
  std::strcpy(lf.lfFaceName, "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  struct Case {
    const char* text;
    int x;
  };
  // Three narrow letters, three wide ones, a word of each kind and a run
  // the font makes wider than the model measures it: never condensed.
  const Case cases[] = {{"ill", 10}, {"mom", 100}, {"File", 200}, {"Show", 300}, {"WWWWW", 400}};
  for (const auto& c : cases) TextOutA(dc, c.x, 10, c.text, static_cast<int>(std::strlen(c.text)));
  auto px = tqv::gdi::BitmapPixels(bitmap_);
  ASSERT_TRUE(px);
  std::vector<int> ink;
  for (const auto& c : cases) {
    int drawn = tqv::gdi::DrawnTextExtent(dc, c.text);
    auto [first, last] = InkColumns(*px, c.x, c.x + (c.x == 400 ? 190 : 90));
    SCOPED_TRACE(c.text);
    EXPECT_GE(first, c.x);
    EXPECT_LE(last, c.x + drawn + 1);  // as wide as drawn, no wider
    EXPECT_GE(last, c.x + drawn - 3);
    ink.push_back(last - first);
  }
  // Same number of characters, widths as the font has them: a nominal
  // width per character would make each pair nearly equal.
  EXPECT_LT(ink[0] * 2, ink[1]);
  EXPECT_LT(ink[2] + 4, ink[3]);
  EXPECT_LT(ink[0], 20);  // "ill" keeps its own narrow advances in a 30-wide box
  SIZE measured{};
  GetTextExtentPoint32A(dc, "WWWWW", 5, &measured);
  EXPECT_GT(ink[4], measured.cx + 5) << "five W are wider than the model measures them, and so drawn";
  DeleteDC(dc);
  DeleteObject(font);
  DeleteObject(bitmap_);
}

TEST_F(GdiTest, CentredAndRightAlignedRunsSitInTheirBoxAndUnderlineTheirMnemonic) {
  HDC dc = MemoryDC(200, 60);
  RECT centred{0, 0, 200, 30};
  DrawTextA(dc, "&ill", -1, &centred, DT_SINGLELINE | DT_CENTER | DT_TOP);
  RECT right{0, 30, 200, 60};
  DrawTextA(dc, "ill", -1, &right, DT_SINGLELINE | DT_RIGHT | DT_TOP);
  auto px = tqv::gdi::BitmapPixels(bitmap_);
  ASSERT_TRUE(px);
  tqv::gdi::Pixels top = *px, bottom = *px;
  top.height = 30;
  bottom.data.erase(bottom.data.begin(), bottom.data.begin() + 30 * 200);
  bottom.height = 30;
  auto [c0, c1] = InkColumns(top, 0, 200);
  EXPECT_LE(std::abs((c0 + c1) - 200), 4);  // centred on the box's middle
  auto [r0, r1] = InkColumns(bottom, 0, 200);
  EXPECT_GE(r1, 196);  // ends at the right edge
  // The underline of "i": a row below the base line (system font: ascent 13)
  // with ink only under the first glyph.
  int row = 13 + 1, under = 0;
  for (int x = 0; x < 200; ++x)
    if ((px->at(x, row) & 0xFFFFFF) != 0xFFFFFF) ++under;
  EXPECT_GE(under, 2);
  EXPECT_LE(under, 8);
  DeleteDC(dc);
  DeleteObject(bitmap_);
}

// An ellipsis cuts only text that does not fit as drawn: a status pane's
// "Installation level:  3" (measured 176 by the model) is drawn whole in
// 153 pixels; text too long even as drawn ends in "..." inside the rectangle.
TEST_F(GdiTest, EllipsesFollowTheDrawnWidth) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());  // system font: 16 high, 8 wide
  struct Case {
    const char* text;
    int width;
    bool whole;
  };
  const Case cases[] = {
      {"Installation level:  3", 153, true},
      {"Setting Group 1", 110, true},
      {"Installation level:  3 of the relay in the substation", 153, false},
      {"Installation level:  3", 40, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    RECT r{0, 0, c.width, 20};
    DrawTextA(dc, c.text, -1, &r, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS);
    auto recs = tqv::gdi::TakeRecords(dc);
    ASSERT_EQ(recs.size(), 1u);
    if (c.whole) {
      EXPECT_EQ(recs[0].text, c.text);
    } else {
      ASSERT_GT(recs[0].text.size(), 3u);
      EXPECT_EQ(recs[0].text.substr(recs[0].text.size() - 3), "...");
      EXPECT_EQ(std::string(c.text).rfind(recs[0].text.substr(0, recs[0].text.size() - 3), 0), 0u);
      EXPECT_LE(tqv::gdi::detail::DrawnTextWidth(recs[0].font, recs[0].text), c.width);
      // The longest start that fits: one character more does not.
      std::string more = std::string(c.text).substr(0, recs[0].text.size() - 2) + "...";
      EXPECT_GT(tqv::gdi::detail::DrawnTextWidth(recs[0].font, more), c.width);
    }
  }
  DeleteDC(dc);
}

// A text wider than its rectangle is clipped at the rectangle's edge and
// keeps its glyphs: the narrow rectangle shows the same pixels as a wide one
// up to its edge, and nothing past it. It is never condensed to fit, also
// where the model measures it narrower than the rectangle ("WINDOWS": 56 by
// the model, about 70 as drawn, in 62).
TEST_F(GdiTest, TextWiderThanItsRectangleIsClippedNotCondensed) {
  HDC dc = MemoryDC(300, 60);  // system font: 16 high, 8 wide
  SetBkMode(dc, TRANSPARENT);
  const char* text = "WINDOWS";
  int drawn = tqv::gdi::DrawnTextExtent(dc, text);
  ASSERT_GT(drawn, 62) << "the test needs a text drawn wider than the narrow rectangle";
  RECT wide{0, 0, 200, 20}, narrow{0, 30, 62, 50};
  DrawTextA(dc, text, -1, &wide, DT_SINGLELINE | DT_NOPREFIX);
  DrawTextA(dc, text, -1, &narrow, DT_SINGLELINE | DT_NOPREFIX);
  auto px = tqv::gdi::BitmapPixels(bitmap_);
  ASSERT_TRUE(px);
  int differ = 0, past = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 62; ++x) differ += (px->at(x, y) & 0xFFFFFF) != (px->at(x, y + 30) & 0xFFFFFF);
    for (int x = 62; x < 300; ++x) past += (px->at(x, y + 30) & 0xFFFFFF) != 0xFFFFFF;
  }
  EXPECT_EQ(differ, 0) << "the narrow rectangle shows the text's own glyphs";
  EXPECT_EQ(past, 0) << "nothing past the rectangle";
  DeleteDC(dc);
  DeleteObject(bitmap_);
}

// TABs expand to tab stops (DT_EXPANDTABS: every 8 average characters, or
// the count DT_TABSTOP gives): each run between TABs is drawn at its stop,
// measured, aligned and underlined with the line; TabbedTextOut takes the
// caller's stops.
TEST_F(GdiTest, TabsExpandToTabStops) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());  // system font: 16 high, 8 wide
  struct Run {
    std::string text;
    int x;
  };
  struct Case {
    const char* text;
    UINT format;
    std::vector<Run> runs;
    int width;  // DT_CALCRECT
  };
  const UINT line = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;
  const Case cases[] = {
      {"2\tPHS", line, {{"2", 10}, {"PHS", 10 + 64}}, 64 + 24},
      {"abcdefghij\tk", line, {{"abcdefghij", 10}, {"k", 10 + 128}}, 128 + 8},
      {"a\t\tb", line, {{"a", 10}, {"b", 10 + 128}}, 128 + 8},
      {"2\tPHS", DT_SINGLELINE | DT_EXPANDTABS | DT_TABSTOP | (4 << 8), {{"2", 10}, {"PHS", 10 + 32}}, 32 + 24},
      {"2\tPHS", line | DT_RIGHT, {{"2", 210 - 88}, {"PHS", 210 - 88 + 64}}, 88},
      {"2\tPHS\r\nab\tc", DT_NOPREFIX | DT_EXPANDTABS, {{"2", 10}, {"PHS", 74}, {"ab", 10}, {"c", 74}}, 88},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text) + " format " + std::to_string(c.format));
    RECT r{10, 0, 210, 40};
    DrawTextA(dc, c.text, -1, &r, c.format);
    auto recs = tqv::gdi::TakeRecords(dc);
    ASSERT_EQ(recs.size(), c.runs.size());
    for (size_t i = 0; i < recs.size(); ++i) {
      EXPECT_EQ(recs[i].text, c.runs[i].text);
      EXPECT_EQ(recs[i].points[0].x, c.runs[i].x) << i;
      EXPECT_EQ(recs[i].text.find('\t'), std::string::npos);
    }
    if (c.format & DT_TABSTOP) continue;  // its count takes the bits of DT_CALCRECT and DT_NOPREFIX
    RECT calc{10, 0, 210, 0};
    DrawTextA(dc, c.text, -1, &calc, c.format | DT_CALCRECT);
    EXPECT_EQ(calc.right - calc.left, c.width);
  }
  // The mnemonic of a run after a TAB is underlined in that run.
  RECT r{0, 0, 200, 20};
  DrawTextA(dc, "Save\t&Now", -1, &r, DT_SINGLELINE | DT_EXPANDTABS);
  auto recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].mnemonic, -1);
  EXPECT_EQ(recs[1].text, "Now");
  EXPECT_EQ(recs[1].mnemonic, 0);
  // TabbedTextOut: the caller's stops from the tab origin, then the
  // default ones; GetTabbedTextExtent measures the same.
  const int stops[] = {40, 100};
  DWORD size = TabbedTextOutA(dc, 10, 5, "2\tPHS\tZ\tQ", 9, 2, stops, 10);
  recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 4u);
  EXPECT_EQ(recs[1].points[0].x, 50);
  EXPECT_EQ(recs[2].points[0].x, 110);
  EXPECT_EQ(recs[3].points[0].x, 10 + 100 + 64);
  EXPECT_EQ(LOWORD(size), 100 + 64 + 8);
  EXPECT_EQ(HIWORD(size), 16);
  EXPECT_EQ(GetTabbedTextExtentA(dc, "2\tPHS\tZ\tQ", 9, 2, stops), size);
  const int every[] = {20};
  EXPECT_EQ(LOWORD(GetTabbedTextExtentA(dc, "a\tb\tc", 5, 1, every)), 48);
  EXPECT_EQ(LOWORD(GetTabbedTextExtentA(dc, "a\tb", 3, 0, nullptr)), 72);
  DeleteDC(dc);
}

// DT_PATH_ELLIPSIS keeps a path's start and its last part with "..." between
// them; DT_END_ELLIPSIS cuts a tabbed line's last run that does not fit.
TEST_F(GdiTest, PathAndEndEllipsesKeepWhatFits) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  const std::string path = "C:\\WINDOWS\\SYSTEM32\\drivers\\etc\\hosts.txt";
  RECT r{0, 0, 150, 20};
  DrawTextA(dc, path.c_str(), -1, &r, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  auto recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 1u);
  const std::string& shown = recs[0].text;
  EXPECT_NE(shown.find("...\\hosts.txt"), std::string::npos) << shown;
  EXPECT_EQ(shown.rfind("C:\\", 0), 0u) << shown;
  EXPECT_LE(tqv::gdi::detail::DrawnTextWidth(recs[0].font, shown), 150);
  // A path that fits is drawn whole.
  RECT wide{0, 0, 600, 20};
  DrawTextA(dc, path.c_str(), -1, &wide, DT_SINGLELINE | DT_NOPREFIX | DT_PATH_ELLIPSIS);
  recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].text, path);
  // A tabbed line: the run that crosses the edge ends in "...".
  RECT tabbed{0, 0, 120, 20};
  DrawTextA(dc, "Station\tSubstation north", -1, &tabbed, DT_SINGLELINE | DT_EXPANDTABS | DT_END_ELLIPSIS);
  recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 2u);
  EXPECT_EQ(recs[0].text, "Station");
  EXPECT_EQ(recs[1].points[0].x, 64);
  ASSERT_GT(recs[1].text.size(), 3u);
  EXPECT_EQ(recs[1].text.substr(recs[1].text.size() - 3), "...");
  EXPECT_LE(64 + tqv::gdi::detail::DrawnTextWidth(recs[1].font, recs[1].text), 120);
  DeleteDC(dc);
}

TEST_F(GdiTest, SaveAndRestoreBringBackObjectsAndModes) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  HPEN blue = CreatePen(PS_DASH, 1, RGB(0, 0, 255));
  int level = SaveDC(dc);
  EXPECT_EQ(level, 1);
  SelectObject(dc, blue);
  SetMapMode(dc, MM_LOMETRIC);
  IntersectClipRect(dc, 0, 0, 10, -10);
  SaveDC(dc);
  SetBkColor(dc, RGB(1, 2, 3));
  EXPECT_TRUE(RestoreDC(dc, -1));
  EXPECT_EQ(GetBkColor(dc), RGB(255, 255, 255));
  EXPECT_EQ(GetMapMode(dc), MM_LOMETRIC);
  EXPECT_TRUE(RestoreDC(dc, level));
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_EQ(GetCurrentObject(dc, OBJ_PEN), GetStockObject(BLACK_PEN));
  EXPECT_FALSE(RestoreDC(dc, 1));  // nothing saved any more
  // A pen deleted while selected keeps drawing until it is replaced.
  SelectObject(dc, blue);
  EXPECT_TRUE(DeleteObject(blue));
  LineTo(dc, 5, 5);
  auto recs = tqv::gdi::TakeRecords(dc);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].pen.style, PS_DASH);
  EXPECT_FALSE(recs[0].clipped);
  EXPECT_EQ(GetObjectType(blue), 0u);
  DeleteDC(dc);
}

TEST_F(GdiTest, ShapesFillAndOutlineOnTheRaster) {
  HDC dc = MemoryDC(60, 40);
  HBRUSH green = CreateSolidBrush(RGB(0, 255, 0));
  HPEN black = static_cast<HPEN>(GetStockObject(BLACK_PEN));
  SelectObject(dc, green);
  SelectObject(dc, black);
  Rectangle(dc, 10, 10, 30, 30);
  EXPECT_EQ(GetPixel(dc, 10, 10), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 29, 29), RGB(0, 0, 0));
  EXPECT_EQ(GetPixel(dc, 20, 20), RGB(0, 255, 0));
  EXPECT_EQ(GetPixel(dc, 30, 30), RGB(255, 255, 255));
  SetPixel(dc, 50, 5, RGB(9, 8, 7));
  EXPECT_EQ(GetPixel(dc, 50, 5), RGB(9, 8, 7));
  HBRUSH hatch = CreateHatchBrush(HS_CROSS, RGB(255, 0, 0));
  SelectObject(dc, hatch);
  Ellipse(dc, 35, 10, 55, 30);
  POINT tri[3] = {{0, 39}, {5, 32}, {9, 39}};
  Polygon(dc, tri, 3);
  EXPECT_EQ(tqv::gdi::Records(dc).back().op, Op::Polygon);
  EXPECT_EQ(tqv::gdi::Records(dc).back().brush.hatch, HS_CROSS);
  SelectObject(dc, GetStockObject(WHITE_BRUSH));
  DeleteObject(green);
  DeleteObject(hatch);
  DeleteDC(dc);
  DeleteObject(bitmap_);
}

TEST_F(GdiTest, BitmapsLoadFromBmpAndTransfer) {
  tqv::gdi::Pixels src;
  src.width = 4;
  src.height = 2;
  src.data = {0xFFFF0000, 0xFF00FF00, 0xFF0000FF, 0xFFFFFFFF, 0xFF000000, 0xFF808080, 0xFF010203, 0xFFFFFF00};
  std::string file = Path("pic.bmp");
  ASSERT_TRUE(tqv::fs::WriteFileAtomic(file, tqv::gdi::EncodeBmp(src)));
  HBITMAP bmp = static_cast<HBITMAP>(LoadImageA(nullptr, file.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE));
  ASSERT_NE(bmp, nullptr);
  BITMAP info;
  ASSERT_EQ(GetObjectA(bmp, sizeof(info), &info), static_cast<int>(sizeof(BITMAP)));
  EXPECT_EQ(info.bmWidth, 4);
  EXPECT_EQ(info.bmHeight, 2);
  HDC srcDc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldBmp = SelectObject(srcDc, bmp);
  EXPECT_EQ(GetPixel(srcDc, 0, 0), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(srcDc, 2, 1), RGB(1, 2, 3));

  HDC dst = MemoryDC(20, 10);
  ASSERT_TRUE(BitBlt(dst, 1, 1, 4, 2, srcDc, 0, 0, SRCCOPY));
  EXPECT_EQ(GetPixel(dst, 2, 1), RGB(0, 255, 0));
  ASSERT_TRUE(StretchBlt(dst, 10, 0, 8, 4, srcDc, 0, 0, 4, 2, SRCCOPY));
  EXPECT_EQ(GetPixel(dst, 11, 1), RGB(255, 0, 0));
  EXPECT_EQ(GetPixel(dst, 17, 3), RGB(255, 255, 0));
  const Record& img = tqv::gdi::Records(dst).back();
  EXPECT_EQ(img.op, Op::Image);
  EXPECT_EQ(img.rect.right - img.rect.left, 8);

  // A DIB given in memory (bottom-up, 24 bits) through CreateDIBitmap.
  BITMAPINFO bi{};
  bi.bmiHeader.biWidth = 2;
  bi.bmiHeader.biHeight = 2;
  bi.bmiHeader.biBitCount = 24;
  const BYTE bits[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  HBITMAP dib = CreateDIBitmap(dst, &bi.bmiHeader, CBM_INIT, bits, &bi, DIB_RGB_COLORS);
  ASSERT_NE(dib, nullptr);
  auto px = tqv::gdi::BitmapPixels(dib);
  EXPECT_EQ(px->at(0, 1), 0xFF0000FFu);  // first row in memory is the bottom one: blue
  EXPECT_EQ(px->at(0, 0), 0xFFFF0000u);

  // Truncated files are refused.
  std::string bytes = tqv::gdi::EncodeBmp(src);
  tqv::gdi::Pixels out;
  EXPECT_FALSE(tqv::gdi::DecodeBmp(bytes.substr(0, bytes.size() - 3), &out));

  SelectObject(srcDc, oldBmp);
  DeleteDC(srcDc);
  DeleteDC(dst);
  DeleteObject(bmp);
  DeleteObject(dib);
  DeleteObject(bitmap_);
}

TEST_F(GdiTest, LineDdaVisitsEveryPointButTheLast) {
  // Along the longer axis, either way round, in every direction.
  struct Case {
    int x1, y1, x2, y2;
    std::vector<std::pair<int, int>> points;
  } cases[] = {
      {0, 0, 4, 2, {{0, 0}, {1, 0}, {2, 1}, {3, 1}}},
      {0, 0, 2, 5, {{0, 0}, {0, 1}, {1, 2}, {1, 3}, {2, 4}}},
      {3, 3, -1, 1, {{3, 3}, {2, 3}, {1, 2}, {0, 2}}},
      {5, 0, 4, -4, {{5, 0}, {5, -1}, {5, -2}, {4, -3}}},
      {2, 2, 2, 2, {}},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int, int>> seen;
    EXPECT_TRUE(LineDDA(
        c.x1, c.y1, c.x2, c.y2,
        [](int x, int y, LPARAM d) { reinterpret_cast<std::vector<std::pair<int, int>>*>(d)->emplace_back(x, y); },
        reinterpret_cast<LPARAM>(&seen)));
    EXPECT_EQ(seen, c.points) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
  }
}

TEST_F(GdiTest, EveryPrimitiveRenders) {
  HDC dc = MemoryDC(320, 200);
  int styles[] = {PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT};
  for (int i = 0; i < 5; ++i) {
    HPEN p = CreatePen(styles[i], 1, RGB(0, 0, 160));
    HGDIOBJ old = SelectObject(dc, p);
    MoveToEx(dc, 10, 10 + i * 6, nullptr);
    LineTo(dc, 150, 10 + i * 6);
    SelectObject(dc, old);
    DeleteObject(p);
  }
  HPEN wide = CreatePen(PS_SOLID, 5, RGB(200, 0, 0));
  SelectObject(dc, wide);
  POINT zigzag[4] = {{10, 60}, {40, 45}, {70, 60}, {100, 45}};
  Polyline(dc, zigzag, 4);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  DeleteObject(wide);
  for (int h = HS_HORIZONTAL; h <= HS_DIAGCROSS; ++h) {
    HBRUSH b = CreateHatchBrush(h, RGB(0, 120, 0));
    HGDIOBJ old = SelectObject(dc, b);
    RoundRect(dc, 160 + (h % 3) * 50, 10 + (h / 3) * 40, 200 + (h % 3) * 50, 45 + (h / 3) * 40, 10, 10);
    SelectObject(dc, old);
    DeleteObject(b);
  }
  LOGFONTA lf;
  lf.lfHeight = 18;
  lf.lfWeight = FW_BOLD;
  std::strcpy(lf.lfFaceName, "Times New Roman");
  HFONT f = CreateFontIndirectA(&lf);
  HGDIOBJ oldFont = SelectObject(dc, f);
  SetBkColor(dc, RGB(255, 255, 0));
  RECT band{10, 80, 150, 100};
  ExtTextOutA(dc, 12, 81, ETO_OPAQUE | ETO_CLIPPED, &band, "Opaque band", 11, nullptr);
  EXPECT_EQ(GetPixel(dc, 148, 98), RGB(255, 255, 0));
  lf.lfEscapement = 900;
  lf.lfHeight = 14;
  lf.lfWeight = FW_NORMAL;
  HFONT up = CreateFontIndirectA(&lf);
  SelectObject(dc, up);
  SetBkMode(dc, TRANSPARENT);
  TextOutA(dc, 290, 190, "Rotated", 7);
  SelectObject(dc, oldFont);
  DeleteObject(f);
  DeleteObject(up);
  RECT inv{10, 110, 60, 130};
  InvertRect(dc, &inv);
  EXPECT_EQ(GetPixel(dc, 20, 120), RGB(0, 0, 0));
  PatBlt(dc, 70, 110, 20, 20, BLACKNESS);
  EXPECT_EQ(GetPixel(dc, 75, 115), RGB(0, 0, 0));
  RECT wrap{10, 140, 150, 195};
  SetTextColor(dc, RGB(128, 0, 128));
  DrawTextA(dc, "Word wrapped text in a box, centred", -1, &wrap, DT_WORDBREAK | DT_CENTER);
  if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) tqv::gdi::SaveBitmapPng(bitmap_, keep);
  DeleteDC(dc);
  DeleteObject(bitmap_);
}

TEST_F(GdiTest, DeviceCapsAndBadHandles) {
  HDC dc = CreateCompatibleDC(nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASDISPLAY);
  EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSX), 96);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 1280);
  DeleteDC(dc);
  EXPECT_FALSE(DeleteDC(dc));
  EXPECT_FALSE(LineTo(dc, 1, 1));
  EXPECT_EQ(SelectObject(dc, GetStockObject(BLACK_PEN)), nullptr);
  EXPECT_EQ(CreateHatchBrush(17, 0), nullptr);
}

// A page drawn with DrawPage: pieces that join end to start with the same
// solid pen and clip are one stroke; a gap, another pen or a dotted pen
// starts another. The strokes are counted by a cairo observer.
TEST(PainterPage, JoinedSolidPiecesAreOneStroke) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0)), blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255)),
       dots = CreatePen(PS_DOT, 1, RGB(0, 0, 0));
  HGDIOBJ old = SelectObject(dc, red);
  MoveToEx(dc, 0, 0, nullptr);
  for (int x = 1; x <= 50; ++x) LineTo(dc, x * 2, x % 7);  // one stroke
  MoveToEx(dc, 0, 20, nullptr);                          // a gap: another
  LineTo(dc, 10, 20);
  LineTo(dc, 20, 25);
  SelectObject(dc, blue);                                 // another pen: another
  LineTo(dc, 30, 25);
  SelectObject(dc, dots);                                 // dotted: one per piece
  LineTo(dc, 40, 25);
  LineTo(dc, 50, 25);
  SelectObject(dc, old);
  const std::vector<Record> records = tqv::gdi::TakeRecords(dc);
  DeleteObject(red);
  DeleteObject(blue);
  DeleteObject(dots);
  DeleteDC(dc);
  ASSERT_EQ(records.size(), 50u + 2 + 1 + 2);

  cairo_surface_t* target = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 120, 60);
  cairo_surface_t* observer = cairo_surface_create_observer(target, CAIRO_SURFACE_OBSERVER_NORMAL);
  int strokes = 0;
  cairo_surface_observer_add_stroke_callback(
      observer, [](cairo_surface_t*, cairo_surface_t*, void* n) { ++*static_cast<int*>(n); }, &strokes);
  {
    tqv::gdi::detail::Painter painter(cairo_surface_reference(observer));
    painter.DrawPage(records);
    painter.Flush();
  }
  EXPECT_EQ(strokes, 1 + 1 + 1 + 2);
  cairo_surface_destroy(observer);
  cairo_surface_destroy(target);
}

}  // namespace

namespace {

// The rows y0 .. y0 + h of the pixels, as one block.
std::vector<std::uint32_t> Band(const tqv::gdi::Pixels& px, int y0, int h) {
  return {px.data.begin() + static_cast<std::ptrdiff_t>(y0) * px.width,
          px.data.begin() + static_cast<std::ptrdiff_t>(y0 + h) * px.width};
}

}  // namespace

// A process that shows texts of other systems' files (a recording's names)
// draws a text that is UTF-8 in its letters, those of other scripts with a
// face that has them; Windows-1252 texts stay as they were.
TEST_F(GdiTest, ATextShownAsUtf8DrawsItsOwnLetters) {
  const std::string stoerung8 = "St\xC3\xB6rung", stoerung1252 = "St\xF6rung";
  const std::string mother = "\xE6\xAF\x8D", line = "\xE7\xB7\x9A";  // the two letters of 母線
  auto draw = [&](const std::vector<std::string>& texts) {
    HDC dc = MemoryDC(200, 40 * static_cast<int>(texts.size()));
    LOGFONTA lf{};
    lf.lfHeight = 20;
    HFONT font = CreateFontIndirectA(&lf);
    SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    for (size_t i = 0; i < texts.size(); ++i)
      TextOutA(dc, 10, 10 + 40 * static_cast<int>(i), texts[i].data(), static_cast<int>(texts[i].size()));
    SIZE size{};
    GetTextExtentPoint32A(dc, (mother + line).data(), 6, &size);
    auto px = tqv::gdi::BitmapPixels(bitmap_);
    DeleteDC(dc);
    DeleteObject(font);
    DeleteObject(bitmap_);
    return std::make_pair(*px, size.cx);
  };
  const auto [before, bytesWide] = draw({stoerung8, stoerung1252, mother, line});
  tqv::text::ShowUtf8Texts(true);
  const auto [after, lettersWide] = draw({stoerung8, stoerung1252, mother, line});
  tqv::text::ShowUtf8Texts(false);
  // Störung in UTF-8 is drawn as Störung in Windows-1252 is, which is drawn as before.
  EXPECT_EQ(Band(after, 0, 40), Band(after, 40, 40));
  EXPECT_EQ(Band(after, 40, 40), Band(before, 40, 40));
  EXPECT_NE(Band(after, 0, 40), Band(before, 0, 40));
  // The two letters of another script are two glyphs of their own (a face
  // without them would draw the same empty box twice), not their bytes.
  const auto band = Band(after, 80, 40);
  EXPECT_TRUE(std::any_of(band.begin(), band.end(), [](std::uint32_t p) { return (p & 0xFFFFFF) != 0xFFFFFF; }));
  EXPECT_NE(Band(after, 80, 40), Band(after, 120, 40));
  EXPECT_NE(Band(after, 80, 40), Band(before, 80, 40));
  EXPECT_EQ(lettersWide, 2 * 10) << "two characters measured";
  EXPECT_EQ(bytesWide, 6 * 10) << "six bytes, six characters, where the process shows none as UTF-8";
}
