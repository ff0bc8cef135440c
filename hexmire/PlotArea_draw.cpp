// The plot view's drawing: background, axes, dot grid, ticks, figures as
// clipped polylines, fault points and the measuring cursors; the grid step.
#include <cmath>
#include <vector>

#include "hexmire/Numbers.h"
#include "hexmire/PlotArea.h"
#include "hexmire/PlotDrawing.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

// True when both coordinates lie within plus or minus kClipLimit, the edges included.
bool Inside(double x, double y) {
  return std::fabs(x) <= kClipLimit && std::fabs(y) <= kClipLimit;
}

void Line(HDC hdc, int x1, int y1, int x2, int y2) {
  MoveToEx(hdc, x1, y1, nullptr);
  LineTo(hdc, x2, y2);
}

}  // namespace

// Works out where the segment's line crosses the four edges of the square. Only crossings that are
// inside the square and within the segment's extent are kept. Example: a = (0, 0) is inside, and b
// = (10000, 0) is outside. With dy 0, only x edges are tried. The crossing at x = -8192 lies
// outside the segment's extent, so the one at (8192, 0) is kept, giving (0, 0) to (8192, 0).
std::optional<std::pair<POINT, POINT>> ClipSegment(POINT a, POINT b) {
  bool aIn = Inside(a.x, a.y), bIn = Inside(b.x, b.y);
  if (aIn && bIn) return std::make_pair(a, b);
  double ax = a.x, ay = a.y, dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
  double loX = std::min<double>(a.x, b.x), hiX = std::max<double>(a.x, b.x);
  double loY = std::min<double>(a.y, b.y), hiY = std::max<double>(a.y, b.y);
  std::vector<std::pair<double, double>> crossings;
  auto add = [&](double x, double y) {
    // The half-pixel slack keeps crossings that land on an end of the segment after rounding.
    if (!Inside(x, y) || x < loX - 0.5 || x > hiX + 0.5 || y < loY - 0.5 || y > hiY + 0.5) return;
    for (const auto& c : crossings)
      if (std::fabs(c.first - x) < 1 && std::fabs(c.second - y) < 1) return;  // the same point
    crossings.emplace_back(x, y);
  };
  for (double edge : {-static_cast<double>(kClipLimit), static_cast<double>(kClipLimit)}) {
    if (dx != 0) add(edge, ay + (edge - ax) * dy / dx);
    if (dy != 0) add(ax + (edge - ay) * dx / dy, edge);
  }
  auto rounded = [](const std::pair<double, double>& c) {
    return POINT{static_cast<LONG>(std::lround(c.first)), static_cast<LONG>(std::lround(c.second))};
  };
  if (crossings.empty()) return std::nullopt;
  // With one end inside, the first crossing kept is the point where the segment leaves the square.
  if (aIn) return std::make_pair(a, rounded(crossings.front()));
  if (bIn) return std::make_pair(rounded(crossings.front()), b);
  // A segment with both ends outside that touches the square at only one point draws nothing.
  if (crossings.size() < 2) return std::nullopt;
  // Both ends outside: between the two crossings, in the segment's direction.
  auto along = [&](const std::pair<double, double>& c) { return (c.first - ax) * dx + (c.second - ay) * dy; };
  // Ordering the crossings by their projection on b - a makes the result run in the direction from
  // a toward b.
  const auto& first = along(crossings[0]) <= along(crossings[1]) ? crossings[0] : crossings[1];
  const auto& second = &first == &crossings[0] ? crossings[1] : crossings[0];
  return std::make_pair(rounded(first), rounded(second));
}

// The raw step is width / scale / n ohms, raised until a cell is at least 60 pixels. It is then
// multiplied or divided by 10 into [10, 100), at most 10 times. Next it is cut down to 75, 50, 40,
// 25, 20, 15 or 10, and scaled back. Example: width 1000, scale 10 and n 20 give g = 5, which is
// raised to 6. One step by 0.1 gives 60, which is cut to 50, so the result is 0.1 × 50 = 5.
double NiceStep(double width, double scale, int n) {
  double g = width / scale / n;
  // A zero raw step would never reach [10, 100), so it is replaced by a tiny positive one.
  if (g == 0) g = 0.000001;
  if (g * scale < 60) g = 60 / scale;
  double b = g > 10 ? 10 : 0.1;
  int i = 0;
  while (i < 10 && (g < 10 || g >= 100)) {
    g /= b;
    ++i;
  }
  // If ten scalings did not bring g into [10, 100), g itself is kept and only truncated.
  double m = g >= 75 ? 75 : g >= 50 ? 50 : g >= 40 ? 40 : g >= 25 ? 25 : g >= 20 ? 20 : g >= 15 ? 15 : g >= 10 ? 10 : g;
  return std::pow(b, i) * std::trunc(m);
}

// The grid step is computed with the default 20 cells; an image width of zero or less falls back
// to the client width.
void CPlotArea::MakeNiceStep(int imageWidth) {
  RECT c;
  GetClientRect(m_hWnd, &c);
  // The cells are counted across the plot's width (the rulers pass it).
  Plot().m_gridStep = NiceStep(imageWidth > 0 ? imageWidth : c.right, Plot().m_scale);
}

// Paints in layers: the background, the grey axes through the origin, the dot grid, the ticks, the
// figures, the fault points and the cursors. Last, the frame rebuilds the legend. The origin is in
// client pixels, and the scale is in pixels per ohm.
void CPlotArea::OnDraw(HDC hdc) {
  CVD& plot = Plot();
  RECT c;
  GetClientRect(m_hWnd, &c);
  const int W = c.right, H = c.bottom;
  const double scale = plot.m_scale;
  const int ox = plot.m_originX, oy = plot.m_originY;
  // An unset grid step is computed here from the client width before the grid needs it.
  if (plot.m_gridStep <= 0) MakeNiceStep(W);

  HBRUSH background = CreateSolidBrush(plot.m_background);
  FillRect(hdc, &c, background);
  DeleteObject(background);

  HPEN grey = CreatePen(PS_SOLID, 1, RGB(127, 127, 127));
  HGDIOBJ oldPen = SelectObject(hdc, grey);
  Line(hdc, ox, 0, ox, H);
  Line(hdc, 0, oy, W, oy);

  const double step = plot.m_gridStep;
  if (step > 0 && std::isfinite(step)) {
    // r0 and x0 are the first grid values, in ohms, at the left and bottom edges, truncated to
    // multiples of the step. Example: with ox 250, scale 10 and step 5, -250 / 10 / 5 = -5, so r0
    // = -25, and the first column falls at x = -25 × 10 + 250 = 0.
    const double r0 = step * std::trunc(-ox / scale / step);
    const double x0 = step * std::trunc((oy - H) / scale / step);
    // Columns run left to right until x reaches the width; within each column, dots run bottom to
    // top until y drops below 1. Both loops are capped at 100.
    for (int i = 0; i < 100; ++i) {
      int x = RoundPixel((i * step + r0) * scale + ox);
      for (int j = 0; j < 100; ++j) {
        int y = RoundPixel(oy - (j * step + x0) * scale);
        if (y >= 0) SetPixel(hdc, x, y, RGB(0, 0, 0));
        if (y < 1) break;
      }
      if (x >= W) break;
    }
    // Ticks reach 3 pixels to each side of the axes, across the whole width and height; the count
    // of 100000 only bounds the loops.
    for (int i = 0; i < 100000; ++i) {
      int x = RoundPixel((i * step + r0) * scale + ox);
      Line(hdc, x, oy - 3, x, oy + 3);
      if (x >= W) break;
    }
    for (int j = 0; j < 100000; ++j) {
      int y = RoundPixel(oy - (j * step + x0) * scale);
      Line(hdc, ox - 3, y, ox + 3, y);
      if (y <= 0) break;
    }
  }
  SelectObject(hdc, oldPen);
  DeleteObject(grey);

  for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
    CFigure* f = plot.m_figures.GetAt(i);
    if (!f->m_visible || !plot.IsFigureShown(f)) continue;
    std::vector<POINT> points = f->SetArea(ox, oy, scale, 0);
    if (points.size() < 2) continue;
    // A figure selected in the legend is drawn 3 wide; when printing, the others are drawn one
    // pixel thinner than their own width.
    int width = Frame().IsFigureSelectedInLegend(i) ? 3 : (m_printing ? f->m_width - 1 : f->m_width);
    HPEN pen = CreatePen(f->m_style, width, f->m_colour);
    HGDIOBJ old = SelectObject(hdc, pen);
    for (size_t k = 0; k + 1 < points.size(); ++k) {
      // Each segment is clipped on its own, so segments wholly outside the square are skipped
      // while the rest of the polyline is still drawn.
      if (auto part = ClipSegment(points[k], points[k + 1])) Line(hdc, part->first.x, part->first.y, part->second.x, part->second.y);
    }
    SelectObject(hdc, old);
    DeleteObject(pen);
  }

  if (plot.m_faultsShown) {
    HPEN outline = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(hdc, outline);
    for (int i = 0; i < plot.m_faults.GetSize(); ++i) {
      const CFault* fault = plot.m_faults.GetAt(i);
      HBRUSH brush = CreateSolidBrush(fault->m_colour);
      HGDIOBJ oldBrush = SelectObject(hdc, brush);
      for (int loop = 0; loop < kLoops; ++loop) {
        if (!plot.IsLoopShown(fault, loop)) continue;
        // LoopToDevice gives the point relative to the origin. Each shown loop is drawn as a
        // circle of radius 5 in the fault's colour, outlined in black.
        POINT p = fault->LoopToDevice(loop, scale, plot.m_displayFlags);
        int x = p.x + ox, y = p.y + oy;
        Ellipse(hdc, x - 5, y - 5, x + 5, y + 5);
      }
      SelectObject(hdc, oldBrush);
      DeleteObject(brush);
    }
    SelectObject(hdc, old);
    DeleteObject(outline);
  }

  DrawCursors(hdc, c);
  Frame().RebuildLegend();
}

// Draws the pair of vertical R cursors, the pair of horizontal X cursors, or both, each with its
// own pen and labelled with its signed value; the distance between a pair is written at its
// midpoint. The context's font, pen, text colour, background mode and alignment are put back at
// the end.
void CPlotArea::DrawCursors(HDC hdc, const RECT& client) {
  CVD& plot = Plot();
  if (!plot.m_rCursorsOn && !plot.m_xCursorsOn) return;
  HFONT font = CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  HGDIOBJ oldFont = SelectObject(hdc, font);
  HGDIOBJ oldPen = GetCurrentObject(hdc, OBJ_PEN);
  COLORREF oldColour = SetTextColor(hdc, RGB(0, 0, 0));
  int oldBk = SetBkMode(hdc, TRANSPARENT);
  UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  auto text = [&](int x, int y, const std::string& t) { TextOutA(hdc, x, y, t.c_str(), static_cast<int>(t.size())); };
  const int W = client.right, H = client.bottom;
  if (plot.m_rCursorsOn) {
    int xs[2];
    for (int k = 0; k < 2; ++k) {
      SelectObject(hdc, plot.m_cursorPens[k]);
      xs[k] = plot.ToDevice(plot.m_rCursor[k], 0).x;
      // A cursor is drawn only when its position falls inside the client area, tested on the top
      // edge (or, for X, on the left edge).
      if (PtInRect(&client, POINT{xs[k], 0})) {
        Line(hdc, xs[k], 0, xs[k], H);
        text(xs[k] + 5, 5, tqv::text::Format("%+.2f", plot.m_rCursor[k]));
      }
    }
    // The midpoint uses both positions, even when a cursor lies off screen. Example: R cursors at
    // 1.00 and 3.50 give the label 2.50.
    int mid = (xs[0] + xs[1]) / 2;
    if (PtInRect(&client, POINT{mid, 15}))
      text(mid + 2, 17, tqv::text::Format("%.2f", std::fabs(plot.m_rCursor[1] - plot.m_rCursor[0])));
  }
  if (plot.m_xCursorsOn) {
    int ys[2];
    for (int k = 0; k < 2; ++k) {
      SelectObject(hdc, plot.m_cursorPens[k]);
      ys[k] = plot.ToDevice(0, plot.m_xCursor[k]).y;
      if (PtInRect(&client, POINT{0, ys[k]})) {
        Line(hdc, 0, ys[k], W, ys[k]);
        text(5, ys[k] + 5, tqv::text::Format("%+.2f", plot.m_xCursor[k]));
      }
    }
    int mid = (ys[0] + ys[1]) / 2;
    if (PtInRect(&client, POINT{50, mid}))
      text(52, mid + 2, tqv::text::Format("%.2f", std::fabs(plot.m_xCursor[1] - plot.m_xCursor[0])));
  }
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldFont);
  SetTextColor(hdc, oldColour);
  SetBkMode(hdc, oldBk);
  SetTextAlign(hdc, oldAlign);
  DeleteObject(font);
}

}  // namespace hexmire
