#pragma once
// The geometric primitives of figure cutting: crossing of two segments,
// finding a point in a list, and the even-odd point-in-polygon test.
#include <cmath>

#include "hexmire/Figure.h"

namespace hexmire {

// Result of SegmentIntersect: code 0 none, 1 one point (first), 2 the two
// end points of an overlap (first, second).
struct SegmentCrossing {
  int code = 0;
  WorldPoint first;
  WorldPoint second;
};

// Crossing of segment A1A2 with segment B1B2 (tolerance 1e-10 for parallel
// and collinear segments). Collinear segments that only touch at A1 give 0,
// touching at A2 gives 1 with the point A2.
SegmentCrossing SegmentIntersect(const WorldPoint& a1, const WorldPoint& a2, const WorldPoint& b1,
                                 const WorldPoint& b2);

// Even-odd test of (R, X) against a closed point list (first point repeated
// at the end). A point on a horizontal edge counts as outside.
int PointInPolygon(double r, double x, const WorldPointList& polygon);

// From the last element to the first, the first whose point lies within
// 1e-8 of (R, X) in both coordinates: its index + 1, also stored in
// position. 0 (position unchanged) when there is none. pointOf(element)
// gives the element's WorldPoint.
template <class List, class PointOf>
int FindPoint(double r, double x, const List& list, int& position, PointOf pointOf) {
  for (int i = static_cast<int>(list.size()) - 1; i >= 0; --i) {
    const WorldPoint& p = pointOf(list[i]);
    if (std::fabs(p.x - r) < 1e-8 && std::fabs(p.y - x) < 1e-8) {
      position = i + 1;
      return position;
    }
  }
  return 0;
}

}  // namespace hexmire
