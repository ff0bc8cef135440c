/*
 * Converts figures between world and device coordinates and answers the plot view's geometric
 * questions. SetArea rotates, scales and clamps each world point and refreshes the device list
 * that DistanceTo measures against, so a hit test reflects the last SetArea. GetExtents gives a
 * bounding box only for figures in operation, and the figure list looks names up from its end.
 */
#include "hexmire/Figure.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <new>

#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireText.h"

namespace hexmire {
namespace {

constexpr double kMaxDevice = 1073741823;
constexpr double kMinDevice = -1073741824;

// Rounded by the caller (+0.5); clamped to 30 bits, else cut toward zero.
std::int64_t ToDeviceUnit(double v) {
  if (v > kMaxDevice) return static_cast<std::int64_t>(kMaxDevice);
  if (v < kMinDevice) return static_cast<std::int64_t>(kMinDevice);
  // NaN fails both comparisons above, so it is caught here and becomes 0.
  if (std::isnan(v)) return 0;
  return static_cast<std::int64_t>(v);
}

// x0 plus a clamped offset can pass the 32-bit range, so the sum is formed in 64 bits and clamped
// here.
LONG Saturate(std::int64_t v) {
  if (v > INT32_MAX) return INT32_MAX;
  if (v < INT32_MIN) return INT32_MIN;
  return static_cast<LONG>(v);
}

}  // namespace

bool AppendPoint(WorldPointList& list, double x, double y) {
  WorldPoint* p = new (std::nothrow) WorldPoint{x, y};
  if (!p) return false;
  int before = list.GetSize();
  // A result equal to the old size counts as failure; the point is then deleted here and false
  // returned.
  if (list.Add(p) == before) {
    delete p;
    return false;
  }
  return true;
}

CFigure::CFigure() = default;

CFigure::~CFigure() = default;

std::vector<POINT> CFigure::SetArea(int x0, int y0, double scale, double angle) {
  std::vector<POINT> out;
  int n = m_world.GetSize();
  if (n == 0) return out;
  m_device.RemoveAll();
  out.reserve(n);
  double c = std::cos(angle), s = std::sin(angle);
  for (int i = 0; i < n; ++i) {
    const WorldPoint* w = m_world.GetAt(i);
    // Example: scale 10, angle 0, point (2.34, -1): u 23.9 becomes 23 and v -9.5 becomes -9, so
    // the point lands 23 right of and 9 below the origin.
    double v = (w->y * c + w->x * s) * scale + 0.5;
    double u = (w->x * c - w->y * s) * scale + 0.5;
    POINT p;
    p.x = Saturate(x0 + ToDeviceUnit(u));
    p.y = Saturate(y0 - ToDeviceUnit(v));
    out.push_back(p);
    // A copy that cannot be allocated or added is missing from m_device but still in the returned
    // vector.
    if (POINT* copy = new (std::nothrow) POINT(p)) {
      int before = m_device.GetSize();
      if (m_device.Add(copy) == before) delete copy;
    }
  }
  return out;
}

std::string CFigure::ZoneName() const {
  std::string first, rest;
  SplitString(m_name, first, rest, 0);
  return first;
}

bool CFigure::GetExtents(double& minR, double& maxX, double& maxR, double& minX) const {
  int n = m_world.GetSize();
  if (n == 0 || m_operationValue == 0) return false;
  std::string zone = ZoneName();
  if (zone == GetText(text::kLoad)) return false;
  for (long id : {text::kZdir, text::kLineReference}) {
    std::string part = GetText(id);
    // An empty text is skipped, as find would match it everywhere.
    if (!part.empty() && zone.find(part) != std::string::npos) return false;
  }
  const WorldPoint* first = m_world.GetAt(0);
  double r0 = first->x, r1 = first->x, x0 = first->y, x1 = first->y;
  for (int i = 1; i < n; ++i) {
    const WorldPoint* p = m_world.GetAt(i);
    r0 = std::min(r0, p->x);
    r1 = std::max(r1, p->x);
    x0 = std::min(x0, p->y);
    x1 = std::max(x1, p->y);
  }
  minR = r0;
  maxR = r1;
  minX = x0;
  maxX = x1;
  return true;
}

double CFigure::DistanceTo(double px, double py) const {
  double result = 1e9;
  int n = m_device.GetSize();
  if (n < 2) return result;
  for (int i = 0; i + 1 < n; ++i) {
    const POINT* A = m_device.GetAt(i);
    const POINT* B = m_device.GetAt(i + 1);
    double a = std::hypot(A->x - px, A->y - py);
    double b = std::hypot(B->x - px, B->y - py);
    double s = std::hypot(double(B->x) - A->x, double(B->y) - A->y);
    if (s == 0) continue;  // a segment of length 0 never lowers the result
    // Heron: the distance of P from the line through A and B.
    double q = (a + b + s) / 2;
    // fabs keeps rounding from making the product negative. Example: A (0,0), B (10,0), P (5,3)
    // give a = b of about 5.83, q about 10.83, a root of 15 and h = 3.
    double h = 2 * std::sqrt(std::fabs(q * (q - a) * (q - b) * (q - s))) / s;
    // The distance to the segment is never below h, so a line distance not under the result cannot
    // lower it.
    if (!(h < result)) continue;
    // Neither the angle at A nor the one at B is obtuse.
    if (b <= std::sqrt(s * s + a * a) && a <= std::sqrt(s * s + b * b)) {
      result = h;  // the foot of the perpendicular lies on the segment
    } else {
      double nearer = std::min(a, b);
      if (nearer <= result) result = nearer;
    }
  }
  return result;
}

std::string CFigure::GetOperationText() const {
  if (!m_labelSuffix.empty()) return {};
  std::string out;
  if (m_operationBits & kOpPhE) out += " " + GetText(text::kPhE);
  if (m_operationBits & kOpPhPh) out += " " + GetText(text::kPhPh);
  if (m_operationBits & kOpPerLoop) out += " " + GetText(text::kLoop);
  if (m_operationBits & kOpPerPhase) out += " " + GetText(text::kPhase);
  return out;
}

CFigure* CFigureList::FindByName(const std::string& name) const {
  // Searching from the end makes the last figure with the name win.
  for (int i = GetSize() - 1; i >= 0; --i)
    if (GetAt(i)->m_name == name) return GetAt(i);
  return nullptr;
}

void CFigureList::RemoveByName(const std::string& name) {
  for (int i = GetSize() - 1; i >= 0; --i) {
    if (GetAt(i)->m_name == name) {
      RemoveAt(i);
      return;
    }
  }
}

}  // namespace hexmire
