// What a scroll bar looks like, the same for scroll bar controls and for the
// scroll bars of a window's frame: a light track between two raised arrow
// buttons, each with a black triangle pointing the way it scrolls.
#include <algorithm>

#include "platform/ui/model.h"

namespace tqv::ui::detail {
namespace {

constexpr COLORREF kTrack = RGB(223, 223, 223);

// A raised button with a triangle pointing up, down, left or right.
void ArrowButton(HDC hdc, const RECT& r, int dx, int dy) {
  FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
  Raised(hdc, r);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int half = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
  // The tip lies `half` towards the way it points, the base as far behind.
  POINT tip{cx + dx * half / 2, cy + dy * half / 2};
  POINT a{cx - dx * half / 2 - dy * half, cy - dy * half / 2 - dx * half};
  POINT b{cx - dx * half / 2 + dy * half, cy - dy * half / 2 + dx * half};
  const POINT triangle[3] = {a, b, tip};
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(BLACK_BRUSH));
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
  Polygon(hdc, triangle, 3);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
}

}  // namespace

void PaintScrollBarFrame(HDC hdc, const RECT& r, bool vertical) {
  FillSolid(hdc, r, kTrack);
  const int button = kScrollButton;
  if (vertical) {
    ArrowButton(hdc, RECT{r.left, r.top, r.right, r.top + button}, 0, -1);
    ArrowButton(hdc, RECT{r.left, r.bottom - button, r.right, r.bottom}, 0, 1);
  } else {
    ArrowButton(hdc, RECT{r.left, r.top, r.left + button, r.bottom}, -1, 0);
    ArrowButton(hdc, RECT{r.right - button, r.top, r.right, r.bottom}, 1, 0);
  }
}

}  // namespace tqv::ui::detail
