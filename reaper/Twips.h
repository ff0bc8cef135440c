#pragma once
// The windows are laid out in twips, as they were designed: 15 twips are
// one pixel of the toolkit.
#include "platform/ui/ui.h"

namespace reaper {

inline constexpr int kTwipsPerPixel = 15;

inline int ToPixels(int twips) { return (twips + (twips >= 0 ? 7 : -7)) / kTwipsPerPixel; }
inline int ToTwips(int pixels) { return pixels * kTwipsPerPixel; }

// A control's place in twips.
struct TwipsRect {
  int left = 0;
  int top = 0;
  int width = 0;
  int height = 0;
};

// The design size of both process forms' inner area, and the places of the
// controls they share: the process list and Close.
inline constexpr int kInnerWidth = 4680, kInnerHeight = 3000;
inline constexpr TwipsRect kListPlace{120, 120, 3015, 2775};
inline constexpr TwipsRect kClosePlace{3600, 2280, 975, 615};

// Moves a child window to a place given in twips.
inline void PlaceTwips(HWND control, const TwipsRect& r) {
  MoveWindow(control, ToPixels(r.left), ToPixels(r.top), ToPixels(r.width), ToPixels(r.height), TRUE);
}

// A child window's place in twips (relative to its parent's client area).
inline TwipsRect PlaceOf(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  POINT topLeft{r.left, r.top};
  ScreenToClient(GetParent(control), &topLeft);
  return TwipsRect{ToTwips(topLeft.x), ToTwips(topLeft.y), ToTwips(r.right - r.left), ToTwips(r.bottom - r.top)};
}

// The inner (client) size of a window in twips.
inline SIZE InnerTwips(HWND window) {
  RECT r;
  GetClientRect(window, &r);
  return SIZE{ToTwips(r.right - r.left), ToTwips(r.bottom - r.top)};
}

}  // namespace reaper
