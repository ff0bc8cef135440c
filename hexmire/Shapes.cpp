/*
 * Computes the corner points of the zone characteristic outlines in the R-X plane for the figures'
 * world point lists. Every point is written through SetPoint, and DirQuad appends one point for
 * each extra corner it uses through AppendOrigin, which tells the user when an append fails.
 */
#include "hexmire/Shapes.h"

#include <algorithm>
#include <cmath>

#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"

namespace hexmire {
namespace {

// Appends (0, 0), telling the user when memory is short.
void AppendOrigin(WorldPointList& points) {
  if (!AppendPoint(points, 0, 0)) MessageBox(GetText(text::kNotEnoughMemory), MB_OK | MB_ICONERROR);
}

}  // namespace

void SetPoint(WorldPointList& points, int k, double x, double y) {
  if (WorldPoint* p = points.GetAt(k)) *p = {x, y};
}

void Quad(WorldPointList& points, double X, double R, double phi) {
  double f = phi * kDegToRad;
  if (f == 0) f = 0.1;
  // g is the horizontal shift X cot(phi) of the top edge: X 10, R 2, phi 45 give g 10 and points
  // (12, 10), (8, 10), (-12, -10), (-8, -10), then (12, 10) again to close.
  double g = X * std::cos(f) / std::sin(f);
  SetPoint(points, 0, g + R, X);
  SetPoint(points, 1, g - R, X);
  SetPoint(points, 2, -R - g, -X);
  SetPoint(points, 3, R - g, -X);
  SetPoint(points, 4, g + R, X);
}

void DirQuad(WorldPointList& points, double X, double R, double alpha, double beta, double phi, double sign) {
  double a = alpha * kDegToRad;
  if (a == 0) a = 0.1;
  double b = beta * kDegToRad;
  if (b == 0) b = kRightAngle;
  double f = phi * kDegToRad;
  if (f == 0) f = kRightAngle;
  double cb = std::cos(b) / std::sin(b);
  double cf = std::cos(f) / std::sin(f);
  // With X 10, R 2, beta 90 (cb 0) and phi 45 (cf 1), 10 - 2 > 0 sets k, so a corner on the left
  // boundary is added and later points shift by one.
  int k = X * cf - R > X * cb ? 1 : 0;
  if (k) AppendOrigin(points);
  double x = X * sign, r = R * sign;
  SetPoint(points, 0, 0, 0);
  if (k) {
    double c = r / (cf - cb);
    SetPoint(points, 1, c * cb, c);
    SetPoint(points, 2, (x - c) * cf + c * cb, x);
  } else {
    SetPoint(points, 1, x * cb, x);
  }
  SetPoint(points, k + 2, x * cf + r, x);
  double ta = std::tan(a), tf = std::tan(f);
  // e is the R at which the right side through (r, 0) meets the directional line at -alpha, and fy
  // is its depth; when that depth exceeds |x| the outline is cut at -x with one more point.
  double e = r * tf / (ta + tf);
  double fy = ta * e;
  if (std::fabs(x) >= std::fabs(fy)) {
    SetPoint(points, k + 3, e, -fy);
    SetPoint(points, k + 4, 0, 0);
  } else {
    AppendOrigin(points);
    SetPoint(points, k + 3, r - x * cf, -x);
    SetPoint(points, k + 4, x / ta, -x);
    SetPoint(points, k + 5, 0, 0);
  }
}

void GfcShape(WorldPointList& points, double a, double b, double c, double dd, double e) {
  double t = std::tan(e * kDegToRad);
  if (t == 0) t = 0.01;
  double m = std::max(a, b);

  double u1, t1;
  // When the load line at angle e reaches height a t within c, the corner sits on it; otherwise
  // the side is clamped at c. The lower half repeats this with dd.
  if (a * t <= c) {
    u1 = a * t, t1 = m;
  } else {
    u1 = c, t1 = a;
  }
  SetPoint(points, 0, a, u1);
  if (t * t1 < c) {
    SetPoint(points, 1, t1, t * t1);
    SetPoint(points, 2, t1, c);
  } else {
    t1 = std::min(t1, c / t);
    SetPoint(points, 1, t1, c);
    SetPoint(points, 2, t1, c);
  }
  SetPoint(points, 3, -a, c);

  double u2, t2;
  if (a * t <= dd) {
    u2 = a * t, t2 = m;
  } else {
    u2 = dd, t2 = a;
  }
  SetPoint(points, 4, -a, -u2);
  if (t * t2 < dd) {
    SetPoint(points, 5, -t2, -t * t2);
    SetPoint(points, 6, -t2, -dd);
  } else {
    t2 = std::min(t2, dd / t);
    SetPoint(points, 5, -t2, -dd);
    SetPoint(points, 6, -t2, -dd);
  }
  SetPoint(points, 7, a, -dd);
  SetPoint(points, 8, a, u1);
}

}  // namespace hexmire
