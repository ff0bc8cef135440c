/*
 * Finds where two segments cross, using the parametric form of both lines, and tests a point
 * against a closed point list by counting the edges that cross a ray from the point. Both work in
 * world coordinates, with R as x and X as y.
 */
#include "hexmire/Geometry.h"

#include <utility>

namespace hexmire {
namespace {
constexpr double kTolerance = 1e-10;
}

SegmentCrossing SegmentIntersect(const WorldPoint& a1, const WorldPoint& a2, const WorldPoint& b1,
                                 const WorldPoint& b2) {
  SegmentCrossing out;
  // ta is the position along A1A2 and tb the position along B1B2; both in [0, 1] means the lines
  // cross within both segments. For A (0,0)-(2,0) and B (1,-1)-(1,1): den = 4, na = 2, nb = 2, so
  // ta = tb = 0.5 and the point is (1,0).
  double den = (b1.x - b2.x) * (a2.y - a1.y) - (a2.x - a1.x) * (b1.y - b2.y);
  double na = (b1.x - b2.x) * (b1.y - a1.y) - (b1.y - b2.y) * (b1.x - a1.x);
  double nb = (a2.y - a1.y) * (b1.x - a1.x) - (a2.x - a1.x) * (b1.y - a1.y);
  if (std::fabs(den) > kTolerance) {
    double ta = na / den, tb = nb / den;
    if (ta >= 0 && ta <= 1 && tb >= 0 && tb <= 1) {
      out.code = 1;
      out.first = {a1.x + ta * (a2.x - a1.x), a1.y + ta * (a2.y - a1.y)};
    }
    return out;
  }
  // A zero denominator with a numerator off zero means the segments are parallel and apart: code
  // 0.
  if (!(std::fabs(na) < kTolerance && std::fabs(nb) < kTolerance)) return out;  // parallel
  // Collinear: the positions of B1 and B2 along A1A2, measured in x unless
  // A1A2 is vertical.
  WorldPoint p1 = b1, p2 = b2;
  auto along = [&](const WorldPoint& p) {
    return a2.x != a1.x ? (p.x - a1.x) / (a2.x - a1.x) : (p.y - a1.y) / (a2.y - a1.y);
  };
  double s1 = along(p1), s2 = along(p2);
  // After this, p1 is the B end nearer A1. For A (0,0)-(4,0) and B (6,0)-(2,0): s = 1.5 and 0.5
  // are swapped, and the result is code 2 from (2,0) to A2.
  if (s1 > s2) {
    std::swap(s1, s2);
    std::swap(p1, p2);
  }
  if (s1 >= 0 && s1 < 1) {
    out.code = 2;
    out.first = p1;
    out.second = s2 <= 1 ? p2 : a2;
  } else if (s1 == 1) {
    out.code = 1;
    out.first = a2;
  } else if (s1 < 0) {
    if (s2 >= 1) {
      out.code = 2;
      out.first = a1;
      out.second = a2;
    } else if (s2 > 0) {
      out.code = 2;
      out.first = a1;
      out.second = p2;
    }
  }
  return out;
}

int PointInPolygon(double r, double x, const WorldPointList& polygon) {
  int inside = 0;
  for (int i = 0; i + 1 < polygon.GetSize(); ++i) {
    const WorldPoint* a = polygon.GetAt(i);
    const WorldPoint* b = polygon.GetAt(i + 1);
    if (x == a->y && x == b->y && ((a->x <= r) != (b->x < r))) return 0;  // on a horizontal edge
    // The edge toggles the count when it spans height x and crosses that height to the right of r.
    if ((x > a->y) != (x > b->y) && (x - a->y) * (b->x - a->x) / (b->y - a->y) > r - a->x) inside = !inside;
  }
  return inside;
}

}  // namespace hexmire
