#pragma once
// Pure drawing arithmetic of the plot view, kept apart for tests: the
// clipping of polyline segments to the +-8192 pixel square and the grid
// step for a scale and an image width.
#include <optional>
#include <utility>

#include "platform/ui/ui.h"

namespace hexmire {

inline constexpr int kClipLimit = 8192;

// The part of segment a-b inside the square from -8192 to 8192 on both
// axes; nullopt when none of it is. A segment through a corner is drawn to
// that corner.
std::optional<std::pair<POINT, POINT>> ClipSegment(POINT a, POINT b);

// The screen form of the grid step: n grid cells across width pixels at
// scale pixels per ohm, at least 60 pixels a cell, with a "nice" mantissa.
double NiceStep(double width, double scale, int n = 20);

}  // namespace hexmire
