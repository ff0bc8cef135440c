#pragma once
// The control lays itself out in twips, as its design does: 15 twips are
// one toolkit pixel. Positions and sizes are kept in twips (so what is set
// reads back unchanged) and windows follow in pixels, rounded to the nearest.
#include <cmath>

#include "platform/ui/ui.h"

namespace qmtview {

inline constexpr long kTwipsPerPixel = 15;

inline int ToPixels(long twips) { return static_cast<int>(std::lround(static_cast<double>(twips) / kTwipsPerPixel)); }
inline long ToTwips(int pixels) { return static_cast<long>(pixels) * kTwipsPerPixel; }

struct TwipsRect {
  long left = 0;
  long top = 0;
  long width = 0;
  long height = 0;
  long Right() const { return left + width; }
  long Bottom() const { return top + height; }
  bool Contains(long x, long y) const { return x >= left && x < Right() && y >= top && y < Bottom(); }
};

// A child window placed in twips. Negative sizes are refused (error 380),
// as the design's controls refuse them.
class Placed {
 public:
  Placed() = default;
  explicit Placed(HWND hwnd, TwipsRect r = {}) : hwnd_(hwnd), r_(r) {}
  void Attach(HWND hwnd, const TwipsRect& r);
  HWND Window() const { return hwnd_; }
  const TwipsRect& Rect() const { return r_; }
  long Left() const { return r_.left; }
  long Top() const { return r_.top; }
  long Width() const { return r_.width; }
  long Height() const { return r_.height; }
  void Move(long left, long top, long width, long height);
  void SetLeft(long v) { Move(v, r_.top, r_.width, r_.height); }
  void SetTop(long v) { Move(r_.left, v, r_.width, r_.height); }
  void SetWidth(long v) { Move(r_.left, r_.top, v, r_.height); }
  void SetHeight(long v) { Move(r_.left, r_.top, r_.width, v); }
  bool Visible() const;
  void SetVisible(bool visible);
  // Inner size (the client area) in twips.
  long ScaleWidth() const;
  long ScaleHeight() const;

 private:
  HWND hwnd_ = nullptr;
  TwipsRect r_;
};

}  // namespace qmtview
