#pragma once
// What the rulers' labels look like in a picture (the screen's or a
// composed page's), for the tests that look at them: the minus signs shown,
// the labels below zero a ruler draws for the plot's view, and the room the
// labels drawn take along their ruler.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "hexmire/VD.h"
#include "platform/gdi/record.h"

namespace hexmire::testing {

// How dark a picture's pixels are: the least of each pixel's colour channels.
struct DarkPixels {
  int width = 0, height = 0;
  std::vector<std::uint8_t> least;
  // Dark: a letter's stroke; inked: a stroke or its smoothed edge.
  bool dark(int x, int y) const { return Least(x, y) < 128; }
  bool inked(int x, int y) const { return Least(x, y) < 200; }
  int Least(int x, int y) const {
    return x >= 0 && y >= 0 && x < width && y < height ? least[static_cast<size_t>(y) * width + x] : 255;
  }
};

// The part x, y, width, height of a picture of 0xRRGGBB pixels `stride` wide.
inline DarkPixels DarkPart(const std::vector<std::uint32_t>& px, int stride, int x, int y, int width, int height) {
  DarkPixels out{width, height, std::vector<std::uint8_t>(static_cast<size_t>(width) * height, 255)};
  for (int row = 0; row < height; ++row) {
    for (int col = 0; col < width; ++col) {
      const size_t at = static_cast<size_t>(y + row) * stride + x + col;
      if (at >= px.size()) continue;
      const std::uint32_t v = px[at];
      out.least[static_cast<size_t>(row) * width + col] =
          static_cast<std::uint8_t>(std::min({(v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF}));
    }
  }
  return out;
}

// The minus signs in a ruler's picture: a dark bar of 2 to 8 pixels along
// the text with nothing inked within two pixels across it on either side
// and no stroke going on across from its ends (a digit's bars always join
// a stroke across them). Along the horizontal ruler's rows, or the turned
// labels' columns.
inline int MinusSigns(const DarkPixels& ink, bool horizontal) {
  const int along = horizontal ? ink.width : ink.height, across = horizontal ? ink.height : ink.width;
  auto dark = [&](int a, int c) { return horizontal ? ink.dark(a, c) : ink.dark(c, a); };
  auto inked = [&](int a, int c) { return horizontal ? ink.inked(a, c) : ink.inked(c, a); };
  int signs = 0;
  for (int c = 2; c < across - 2; ++c) {
    for (int a = 0; a < along;) {
      if (!dark(a, c)) {
        ++a;
        continue;
      }
      int end = a;
      while (end < along && dark(end, c)) ++end;
      bool alone = end - a >= 2 && end - a <= 8 && !dark(a - 1, c) && !dark(end, c);
      for (int k = a; k < end && alone; ++k) {
        for (int d : {-2, -1, 1, 2}) alone = alone && !inked(k, c + d);
      }
      // Nor does a stroke go on across from its ends (the middle bar of a 3).
      for (int k : {a - 1, end}) {
        for (int d : {-1, 1}) alone = alone && !dark(k, c + d);
      }
      signs += alone ? 1 : 0;
      a = end;
    }
  }
  return signs;
}

// The labels below zero the ruler draws: ticks of the grid step inside the
// axis's range, as the ruler walks them.
inline int NegativeLabels(const CVD& plot, bool horizontal) {
  const double scale = plot.m_scale, step = plot.m_gridStep;
  const int W = plot.m_viewWidth, H = plot.m_viewHeight;
  const double minimum = horizontal ? -plot.m_originX / scale : (plot.m_originY - H) / scale;
  const double maximum = horizontal ? (W - plot.m_originX) / scale : plot.m_originY / scale;
  int n = 0;
  const double t0 = step * std::trunc(minimum / step);
  for (int i = 0; t0 + i * step <= maximum && i < 100000; ++i) {
    const double t = t0 + i * step;
    if (t >= minimum && t < 0 && std::fabs(t) > step / 1e6) ++n;
  }
  return n;
}

// A label drawn on a ruler: its text and the pixels its letters take along
// the ruler (x on the horizontal one, y on the turned labels of the
// vertical one), measured as they are drawn.
struct LabelSpan {
  std::string text;
  int from = 0, to = 0;
};

// The ruler labels among drawn texts: horizontal ones are drawn level, the
// vertical ruler's turned by 90 degrees; both end at their reference point
// (right aligned), the turned ones running upwards from below it.
inline std::vector<LabelSpan> LabelSpans(const std::vector<tqv::gdi::Record>& drawn, bool horizontal) {
  std::vector<LabelSpan> out;
  HDC measure = CreateCompatibleDC(nullptr);
  for (const tqv::gdi::Record& r : drawn) {
    if (r.op != tqv::gdi::Op::Text || (r.font.escapement == 900) == horizontal || r.points.empty()) continue;
    HFONT font = CreateFontA(r.font.height, 0, 0, 0, r.font.weight, 0, 0, 0, 0, 0, 0, 0, 0, r.font.face.c_str());
    HGDIOBJ old = SelectObject(measure, font);
    const int room = tqv::gdi::DrawnTextExtent(measure, r.text);
    SelectObject(measure, old);
    DeleteObject(font);
    const POINT at = r.points[0];
    out.push_back(horizontal ? LabelSpan{r.text, at.x - room, at.x} : LabelSpan{r.text, at.y, at.y + room});
  }
  DeleteDC(measure);
  std::sort(out.begin(), out.end(), [](const LabelSpan& a, const LabelSpan& b) { return a.from < b.from; });
  return out;
}

// The first pair of labels that touch or run into each other ("" for none).
inline std::string Overlapping(const std::vector<LabelSpan>& spans) {
  for (size_t i = 1; i < spans.size(); ++i) {
    if (spans[i].from <= spans[i - 1].to) return "\"" + spans[i - 1].text + "\" and \"" + spans[i].text + "\"";
  }
  return "";
}

// Of the labels, those below zero.
inline int Negative(const std::vector<LabelSpan>& spans) {
  return static_cast<int>(std::count_if(spans.begin(), spans.end(), [](const LabelSpan& s) { return s.text[0] == '-'; }));
}

}  // namespace hexmire::testing
