// Lines, shapes and pixels: each call becomes a record in device units.
#include <algorithm>
#include <cstdlib>

#include "platform/base/win_errors.h"
#include "platform/gdi/internal.h"

using namespace tqv::gdi;
using namespace tqv::gdi::detail;

namespace {

// Both corners are converted and then ordered, because a negative y scale swaps them. For example,
// in MM_LOMETRIC at 96 dpi, (0, 0, 254, -254) becomes {0, 0, 96, 96}.
RECT DeviceRect(const DcState& st, int l, int t, int r, int b) {
  POINT a = ToDevice(st, l, t), c = ToDevice(st, r, b);
  return RECT{std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)};
}

}  // namespace

// Emits nothing. It only sets the logical position that LineTo and PolylineTo start from.
BOOL MoveToEx(HDC hdc, int x, int y, POINT* old) { return MoveDcPoint(hdc, &DcState::pos, POINT{x, y}, false, old); }

BOOL GetCurrentPositionEx(HDC hdc, POINT* out) { return GetDcField(hdc, &DcState::pos, out); }

BOOL LineTo(HDC hdc, int x, int y) {
  LockedDc l(hdc);
  if (!l) return FALSE;
  Dc& dc = *l.dc;
  Record rec = MakeRecord(dc, Op::Line);
  rec.points.reserve(2);
  // The start point is converted before pos is overwritten. The position itself stays in logical
  // units.
  rec.points.push_back(ToDevice(dc.st, dc.st.pos.x, dc.st.pos.y));
  rec.points.push_back(ToDevice(dc.st, x, y));
  dc.st.pos = POINT{x, y};
  Emit(dc, std::move(rec));
  return TRUE;
}

static BOOL PointsOp(HDC hdc, const POINT* points, int count, Op op, bool fromCurrent) {
  LockedDc l(hdc);
  if (!l) return FALSE;
  // Polyline and Polygon need two points. PolylineTo needs one, because the current position
  // supplies the start.
  if (!points || count < (op == Op::Polygon ? 2 : (fromCurrent ? 1 : 2))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Dc& dc = *l.dc;
  Record rec = MakeRecord(dc, op);
  rec.points.reserve(static_cast<size_t>(count) + 1);
  if (fromCurrent) rec.points.push_back(ToDevice(dc.st, dc.st.pos.x, dc.st.pos.y));
  for (int i = 0; i < count; ++i) rec.points.push_back(ToDevice(dc.st, points[i].x, points[i].y));
  // Only the "To" form moves the current position, and it moves it to the last point given, in
  // logical units.
  if (fromCurrent) dc.st.pos = points[count - 1];
  Emit(dc, std::move(rec));
  return TRUE;
}

BOOL Polyline(HDC hdc, const POINT* points, int count) { return PointsOp(hdc, points, count, Op::Polyline, false); }
BOOL PolylineTo(HDC hdc, const POINT* points, int count) { return PointsOp(hdc, points, count, Op::Polyline, true); }
BOOL Polygon(HDC hdc, const POINT* points, int count) { return PointsOp(hdc, points, count, Op::Polygon, false); }

static BOOL Shape(HDC hdc, Op op, int l_, int t, int r, int b, int cw = 0, int ch = 0) {
  LockedDc l(hdc);
  if (!l) return FALSE;
  Dc& dc = *l.dc;
  Record rec = MakeRecord(dc, op);
  rec.rect = DeviceRect(dc.st, l_, t, r, b);
  if (op == Op::RoundRect) {
    // The corner ellipse size travels as the record's only point. It is scaled by magnitude and
    // truncated, so with a scale of 0.378 a width of 20 gives 7.
    rec.points.push_back(POINT{static_cast<LONG>(std::abs(cw * ScaleX(dc.st))),
                               static_cast<LONG>(std::abs(ch * ScaleY(dc.st)))});
  }
  Emit(dc, std::move(rec));
  return TRUE;
}

BOOL Rectangle(HDC hdc, int left, int top, int right, int bottom) {
  return Shape(hdc, Op::Rectangle, left, top, right, bottom);
}
BOOL RoundRect(HDC hdc, int left, int top, int right, int bottom, int width, int height) {
  return Shape(hdc, Op::RoundRect, left, top, right, bottom, width, height);
}
BOOL Ellipse(HDC hdc, int left, int top, int right, int bottom) {
  return Shape(hdc, Op::Ellipse, left, top, right, bottom);
}

// The top byte is dropped, and the value returned is the requested colour, not what landed on the
// surface.
COLORREF SetPixel(HDC hdc, int x, int y, COLORREF color) {
  LockedDc l(hdc);
  if (!l) return CLR_INVALID;
  Dc& dc = *l.dc;
  Record rec = MakeRecord(dc, Op::Pixel);
  rec.points.push_back(ToDevice(dc.st, x, y));
  rec.color = color & 0xFFFFFF;
  Emit(dc, std::move(rec));
  return color & 0xFFFFFF;
}

COLORREF GetPixel(HDC hdc, int x, int y) {
  LockedDc l(hdc);
  if (!l) return CLR_INVALID;
  Dc& dc = *l.dc;
  if (!dc.st.bitmap || !dc.st.bitmap->pixels) return CLR_INVALID;
  // Flushing first makes drawing still pending in the painter visible to this read.
  if (dc.painter) dc.painter->Flush();
  const Pixels& px = *dc.st.bitmap->pixels;
  POINT p = ToDevice(dc.st, x, y);
  if (p.x < 0 || p.y < 0 || p.x >= px.width || p.y >= px.height) return CLR_INVALID;
  std::uint32_t v = px.at(p.x, p.y);
  // Stored pixels keep red in bits 16-23, while RGB puts red in the low byte, so the channels are
  // repacked.
  return RGB((v >> 16) & 0xFF, (v >> 8) & 0xFF, v & 0xFF);
}

int FillRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  LockedDc l(hdc);
  if (!l) return 0;
  Dc& dc = *l.dc;
  ObjectPtr b;
  // A small number is a system colour index + 1.
  auto n = reinterpret_cast<std::uintptr_t>(brush);
  // For example, a value of 6 reads system colour 5. The brush built here never enters the object
  // table and lives only for this call.
  if (n > 0 && n <= 64) {
    b = std::make_shared<Object>();
    b->kind = Kind::Brush;
    b->brush.lbStyle = BS_SOLID;
    b->brush.lbColor = GetSysColor(static_cast<int>(n - 1));
  } else {
    b = FindObjectLocked(brush);
  }
  if (!b || b->kind != Kind::Brush) return 0;
  Record rec = MakeRecord(dc, Op::FillRect);
  // The given brush replaces the DC's brush for this record only; the selected brush is untouched.
  rec.brush = BrushOf(b.get());
  rec.rect = DeviceRect(dc.st, rect->left, rect->top, rect->right, rect->bottom);
  Emit(dc, std::move(rec));
  return 1;
}

int FrameRect(HDC hdc, const RECT* rect, HBRUSH brush) {
  if (!rect) return 0;
  LockedDc l(hdc);
  if (!l) return 0;
  Dc& dc = *l.dc;
  ObjectPtr b = FindObjectLocked(brush);
  if (!b || b->kind != Kind::Brush) return 0;
  // Drawn as an outline: a one-pixel solid pen in the brush's colour with a null brush. Unlike
  // FillRect, this has no small-number system-colour form.
  Record rec = MakeRecord(dc, Op::Rectangle);
  rec.pen = PenSpec{PS_SOLID, 1, b->brush.lbColor};
  rec.brush = BrushSpec{static_cast<int>(BS_NULL), 0, 0};
  rec.rect = DeviceRect(dc.st, rect->left, rect->top, rect->right, rect->bottom);
  Emit(dc, std::move(rec));
  return 1;
}

BOOL InvertRect(HDC hdc, const RECT* rect) {
  if (!rect) return FALSE;
  LockedDc l(hdc);
  if (!l) return FALSE;
  Record rec = MakeRecord(*l.dc, Op::Invert);
  rec.rect = DeviceRect(l.dc->st, rect->left, rect->top, rect->right, rect->bottom);
  Emit(*l.dc, std::move(rec));
  return TRUE;
}

BOOL PatBlt(HDC hdc, int x, int y, int width, int height, DWORD rop) {
  LockedDc l(hdc);
  if (!l) return FALSE;
  Dc& dc = *l.dc;
  RECT r = DeviceRect(dc.st, x, y, x + width, y + height);
  if (rop == DSTINVERT) {
    Record rec = MakeRecord(dc, Op::Invert);
    rec.rect = r;
    Emit(dc, std::move(rec));
    return TRUE;
  }
  // Raster operations other than these three fill with the DC's current brush.
  Record rec = MakeRecord(dc, Op::FillRect);
  rec.rect = r;
  if (rop == BLACKNESS) rec.brush = BrushSpec{static_cast<int>(BS_SOLID), 0, RGB(0, 0, 0)};
  if (rop == WHITENESS) rec.brush = BrushSpec{static_cast<int>(BS_SOLID), 0, RGB(255, 255, 255)};
  Emit(dc, std::move(rec));
  return TRUE;
}

// proc is called once for each point from the start up to, but not including, the end point. A
// zero-length line calls it no times.
BOOL LineDDA(int x1, int y1, int x2, int y2, LINEDDAPROC proc, LPARAM data) {
  if (!proc) return FALSE;
  int dx = std::abs(x2 - x1), dy = std::abs(y2 - y1);
  int sx = x1 < x2 ? 1 : -1, sy = y1 < y2 ? 1 : -1;
  int steps = std::max(dx, dy);
  int x = x1, y = y1;
  // A step along the longer axis each time; one along the other when the
  // error runs out.
  const bool alongX = dx >= dy;
  int& major = alongX ? x : y;
  int& minor = alongX ? y : x;
  const int majorStep = alongX ? sx : sy, minorStep = alongX ? sy : sx;
  const int majorLength = alongX ? dx : dy, minorLength = alongX ? dy : dx;
  // The error starts at half the major length, so minor steps fall midway. For example, (0,0) to
  // (4,2) visits (0,0), (1,0), (2,1), (3,1).
  int err = majorLength / 2;
  for (int i = 0; i < steps; ++i) {
    proc(x, y, data);
    major += majorStep;
    err -= minorLength;
    if (err < 0) {
      minor += minorStep;
      err += majorLength;
    }
  }
  return TRUE;
}
