#pragma once
// Painting the canvases of a disturbance window when the kit asks: the time
// scale, the zoom bar and every channel row with its curves, label area,
// reference lines, grid, trigger line, rate-segment lines and measuring
// axes. Samples of the display set map to pixels of the canvas (its real
// width W and height H); the curves occupy x from the label width L to W.
// Painting reads its samples afresh at every paint and keeps no state
// between paints but the label width and ZXdrawLine's current point and
// pattern counter.
#include <climits>
#include <string>

#include "outside/dialogkit/dm.h"

struct ZXticks {
  int major = 0;
  int middle = 0;
  int minor = 0;
};
// Tick spacing for a span and a limit (d doubles while span / d > limit;
// e = factor x d, normally 5; the grid uses 10).
ZXticks ZXtickSpacing(double span, int limit, int factor = 5);

// The labels of a time scale, taken from left to right, each centred at its
// tick: a label whose letters, as drawn, would come closer to those of the
// label taken before it than tqv::gdi::ScaleLabelGap (a digit's width
// before a minus sign) is left out (its tick stays), so that labels never
// run into each other or read as one.
class ZXscaleLabels {
 public:
  // Whether the label centred at x, moved inside left .. right where
  // centring would cut it there, stands apart from the last one taken; x
  // becomes the label's centre. A label that stands apart is taken.
  bool Take(HDC hdc, int& x, int left, int right, const std::string& text);
  // The same for a label that is never moved.
  bool Take(HDC hdc, int x, const std::string& text) { return Take(hdc, x, INT_MIN / 4, INT_MAX / 4, text); }

 private:
  int end_ = INT_MIN;  // the right edge of the last label taken
};

// Pattern drawing of curves: a move sets the current point and resets the
// pattern counter; handle 0 draws a plain line, 1..4 dash, dot, dash-dot
// and dash-dot-dot pixel by pixel with the counter running on over the
// segments of a curve; any other handle only moves.
void ZXdrawLine(HDC hdc, int move, int x, int y, int handle);

// The paint branch of ChannelEvent: dispatches on the canvas (zoom bar,
// time scale, analogue or digital row) and paints it; 0.
long ZXpaintEvent(const DM_Event& event);
// The single paints, with the canvas's real width and height.
void ZXpaintTimeScale(int n, HDC hdc, int width, int height);
void ZXpaintZoomBar(int n, HDC hdc, int width, int height);
void ZXpaintRow(int n, int digital, int row, HDC hdc, int width, int height);

// x of a sample position in a row W pixels wide (label width L), for the
// view first .. first + width - 1; a one-sample view maps to L.
int ZXsampleX(int position, int first, int width, int left, int canvasWidth);
