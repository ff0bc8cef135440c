// What a scroll bar looks like, the same for scroll bar controls, the
// scroll bars of a window's frame and a dropped list's: a light track
// between two raised arrow buttons, each with a black triangle pointing the
// way it scrolls, and a raised thumb where the bar has a position. The spin
// control's buttons are the same arrow buttons.
#include <algorithm>

#include "platform/ui/model.h"

namespace tqv::ui::detail {
namespace {

constexpr COLORREF kTrack = RGB(223, 223, 223);

// The length the thumb moves along: the bar less its two arrows and the thumb.
int ThumbTravel(const RECT& r, bool vertical) {
  return (vertical ? r.bottom - r.top : r.right - r.left) - 3 * kScrollButton;
}

}  // namespace

void PaintArrowButton(HDC hdc, const RECT& r, int dx, int dy, bool enabled) {
  FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
  Raised(hdc, r);
  const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
  const int half = std::max(1, std::min(r.right - r.left, r.bottom - r.top) / 4);
  // The tip lies `half` towards the way it points, the base as far behind.
  POINT tip{cx + dx * half / 2, cy + dy * half / 2};
  POINT a{cx - dx * half / 2 - dy * half, cy - dy * half / 2 - dx * half};
  POINT b{cx - dx * half / 2 + dy * half, cy - dy * half / 2 + dx * half};
  const POINT triangle[3] = {a, b, tip};
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(enabled ? BLACK_BRUSH : GRAY_BRUSH));
  HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(enabled ? BLACK_PEN : NULL_PEN));
  Polygon(hdc, triangle, 3);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
}

void PaintScrollBarFrame(HDC hdc, const RECT& r, bool vertical) {
  FillSolid(hdc, r, kTrack);
  const int button = kScrollButton;
  if (vertical) {
    PaintArrowButton(hdc, RECT{r.left, r.top, r.right, r.top + button}, 0, -1);
    PaintArrowButton(hdc, RECT{r.left, r.bottom - button, r.right, r.bottom}, 0, 1);
  } else {
    PaintArrowButton(hdc, RECT{r.left, r.top, r.left + button, r.bottom}, -1, 0);
    PaintArrowButton(hdc, RECT{r.right - button, r.top, r.right, r.bottom}, 1, 0);
  }
}

RECT ScrollThumb(const RECT& r, bool vertical, int min, int max, int pos) {
  const int travel = ThumbTravel(r, vertical);
  if (travel <= 0 || max <= min) return RECT{0, 0, 0, 0};
  const int off = kScrollButton + static_cast<int>(static_cast<long long>(travel) * (std::clamp(pos, min, max) - min) /
                                                   (max - min));
  return vertical ? RECT{r.left, r.top + off, r.right, r.top + off + kScrollButton}
                  : RECT{r.left + off, r.top, r.left + off + kScrollButton, r.bottom};
}

int ScrollThumbPosition(const RECT& r, bool vertical, int min, int max, int at) {
  const int travel = ThumbTravel(r, vertical);
  if (travel <= 0 || max <= min) return min;
  const int off = at - (vertical ? r.top : r.left) - kScrollButton;
  // Rounded to the nearest position, as the thumb is drawn from it.
  const long long pos = min + (static_cast<long long>(off) * (max - min) + travel / 2) / travel;
  return static_cast<int>(std::clamp<long long>(pos, min, max));
}

void PaintScrollBar(HDC hdc, const RECT& r, bool vertical, int min, int max, int pos) {
  PaintScrollBarFrame(hdc, r, vertical);
  const RECT thumb = ScrollThumb(r, vertical, min, max, pos);
  if (IsRectEmpty(&thumb)) return;
  FillSolid(hdc, thumb, GetSysColor(COLOR_BTNFACE));
  Raised(hdc, thumb);
}

}  // namespace tqv::ui::detail
