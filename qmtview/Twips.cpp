/*
 * Placed keeps a window handle with its place in twips. Move stores the place and positions the
 * window in pixels, while the visibility and client-size queries read the window itself. With no
 * window attached, Move only records the place, Visible answers false and both scale sizes are 0.
 */
#include "qmtview/Twips.h"

#include "qmtview/ControlError.h"

namespace qmtview {

void Placed::Attach(HWND hwnd, const TwipsRect& r) {
  hwnd_ = hwnd;
  r_ = r;
}

void Placed::Move(long left, long top, long width, long height) {
  // A negative size is rejected before anything is stored.
  if (width < 0 || height < 0) Raise(kErrInvalidPropertyValue);
  r_ = TwipsRect{left, top, width, height};
  if (hwnd_) {
    SetWindowPos(hwnd_, nullptr, ToPixels(left), ToPixels(top), ToPixels(width), ToPixels(height),
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

bool Placed::Visible() const { return hwnd_ && (GetWindowLongA(hwnd_, GWL_STYLE) & WS_VISIBLE) != 0; }

void Placed::SetVisible(bool visible) {
  // The window is shown or hidden only when its state differs, and SW_SHOWNA shows it without
  // activating it.
  if (hwnd_ && visible != Visible()) ShowWindow(hwnd_, visible ? SW_SHOWNA : SW_HIDE);
}

long Placed::ScaleWidth() const {
  RECT c{};
  if (hwnd_) GetClientRect(hwnd_, &c);
  return ToTwips(c.right - c.left);
}

long Placed::ScaleHeight() const {
  RECT c{};
  if (hwnd_) GetClientRect(hwnd_, &c);
  return ToTwips(c.bottom - c.top);
}

}  // namespace qmtview
