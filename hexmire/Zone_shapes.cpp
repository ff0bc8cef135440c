// The zone characteristics: turns figure definition i of a zone (formula
// name and parameters) into the figure's polygon. p[n] is the number of
// parameter n of the definition (0 when it has fewer). Every formula family
// is one function; each returns the point count, or 0 when it did not build
// (a value under zero check was 0: the zone is marked failed).
#include <cmath>
#include <initializer_list>
#include <string>

#include "hexmire/HexmireConstants.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Numbers.h"
#include "hexmire/Shapes.h"
#include "hexmire/Zone.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

// Everything one build reads and writes.
struct ShapeBuild {
  const std::string& formula;
  const CParameterRefs& params;
  WorldPointList& points;
  int m;                    // zone mode
  int figureBits;           // operation bits of the figure key
  const ZoneSettings& settings;
  const std::string& section;
  // failed and kind refer to the zone's m_failed and m_shapeKind, so each formula function writes
  // them straight into the zone.
  int& failed;
  int& kind;

  double p(int n) const {
    const CParameter* param = params.GetAt(n);
    // A null parameter reads as 0.
    return param ? param->m_number : 0;
  }
  // Parameter 0 truncated is the figure's own mode: 1 draws non-directionally and 3 reverses the
  // direction.
  int s() const { return TruncToInt(p(0)); }
  // True (and the zone failed) when one of the values is 0.
  bool Zero(std::initializer_list<double> values) const {
    for (double v : values) {
      // The first zero marks the zone failed and stops the build before the formula sets any
      // point.
      if (v == 0) {
        failed = 1;
        return true;
      }
    }
    return false;
  }
  int Count() const { return points.GetSize(); }
};

// Direction of a mode value: 3 reverse, anything else forward.
double SignOf(int mode) { return mode == 3 ? -1 : 1; }

// Points a formula starts with.
int InitialCount(const std::string& name) {
  // The order of the checks matters: HS must be a prefix while the others may be anywhere, so
  // PHS3L gets 5, not 24; Ld gets 13 for points 0 to 12 of LoadZone.
  if (name.find("GFC") != std::string::npos) return 9;
  if (name.find("LR") != std::string::npos) return 2;
  if (name.find("Ld") != std::string::npos) return 13;
  if (name.rfind("HS", 0) == 0) return 24;
  if (name == "ZDIRAngles") return 3;
  return 5;
}

// atan(y / x) in degrees (x = 0 gives +-90 or, for 0 / 0, not a number).
double AtanDeg(double y, double x) { return std::atan(y / x) * kRadToDeg; }

int ZmQuad(ShapeBuild& b) {
  const std::string& f = b.formula;
  // Example: p1 equal to p2 gives 45 degrees.
  double phi = AtanDeg(b.p(1), b.p(2));
  // ZMPPL doubles the reactance reach and ZMPPP halves the resistance reach; ZMPEP uses both as
  // given.
  double X = f == "ZMPPL" ? b.p(3) * 2 : b.p(3);
  double R = f == "ZMPPP" ? b.p(4) * 0.5 : b.p(4);
  if (b.Zero({b.p(2), b.p(1), X, R, b.p(5)})) return 0;
  // Mode 1 draws the non-directional quadrilateral, and any other mode draws a directional one,
  // reversed for mode 3.
  if (b.m == 1)
    Quad(b.points, X, R, phi);
  else
    DirQuad(b.points, X, R, b.p(5), b.p(6), phi, SignOf(b.m));
  b.kind = 0;
  return b.Count();
}

int ZmLoopEarth(ShapeBuild& b) {
  // The loop reach lies a third of the way from p1 to p3: p1 = 3 and p3 = 6 give 4.
  double xl = b.p(1) + (b.p(3) - b.p(1)) / 3;
  double rl = b.p(2) + (b.p(4) - b.p(2)) / 3;
  // A zero resistance reach is reported and replaced by 0.02 so the angle stays finite; the check
  // after it still fails the build when p2 or p4 is 0.
  if (rl == 0) {
    MessageBox("Error: " + b.section + " ZM-R", MB_OK);
    rl = 0.02;
  }
  double phi = AtanDeg(xl, rl);
  if (b.Zero({b.p(2), b.p(1), b.p(3), b.p(4), b.p(5), b.p(6)})) return 0;
  if (b.m == 1)
    Quad(b.points, xl, b.p(5), phi);
  else
    DirQuad(b.points, xl, b.p(5), b.p(6), b.p(7), phi, SignOf(b.m));
  b.kind = 0;
  return b.Count();
}

// Phase selection: parallelogram when non-directional (kind 1), else a
// directional quadrilateral (kind 2).
int PhsShape(ShapeBuild& b, double X, double R, double alpha, double beta, double phi) {
  if (b.s() == 1) {
    Quad(b.points, X, R, phi);
    b.kind = 1;
  } else {
    DirQuad(b.points, X, R, alpha, beta, phi, SignOf(b.s()));
    b.kind = 2;
  }
  return b.Count();
}

int PhsLoopEarth(ShapeBuild& b) {
  double X = b.p(1) + (b.p(2) - b.p(1)) / 3;
  double R = b.p(3);
  if (b.Zero({b.p(1), b.p(2), b.p(4), b.p(5), b.p(3)})) return 0;
  return PhsShape(b, X, R, b.p(4), b.p(5), 90);
}

int Phs(ShapeBuild& b) {
  const std::string& f = b.formula;
  double X = f == "PHSPPL" ? b.p(1) * 2 : b.p(1);
  double R = f == "PHSPPP" ? b.p(2) * 0.5 : b.p(2);
  // PHSPEP draws at 90 degrees; PHSPPP and PHSPPL draw at 70.
  double phi = f == "PHSPEP" ? 90 : 70;
  if (b.Zero({X, b.p(3), b.p(4), R})) return 0;
  return PhsShape(b, X, R, b.p(3), b.p(4), phi);
}

int Psd(ShapeBuild& b) {
  // Example: p6 = 2, p4 = 50 and p2 = 10 give rp = 2 x 0.5 x 10 = 10.
  double rp = b.p(6) * (b.p(4) * 0.01) * b.p(2);
  double xp = b.p(1) * b.p(6) * b.p(3) / 100;
  if (b.Zero({b.p(1), b.p(2)})) return 0;
  // Five points outline the rectangle of plus or minus rp by plus or minus xp; the fifth repeats
  // the first to close it.
  SetPoint(b.points, 0, rp, xp);
  SetPoint(b.points, 1, -rp, xp);
  SetPoint(b.points, 2, -rp, -xp);
  SetPoint(b.points, 3, rp, -xp);
  SetPoint(b.points, 4, rp, xp);
  b.kind = 2;
  return b.Count();
}

int Gfc(ShapeBuild& b) {
  const std::string& f = b.formula;
  double a = b.p(1), r2 = b.p(2), c = b.p(3), dd = b.p(4);
  // GFCPPP halves a and r2, GFCPPL doubles c and dd, and GFCPEL moves c and dd a third of the way
  // toward p6 and p7.
  if (f == "GFCPPP") a *= 0.5, r2 *= 0.5;
  if (f == "GFCPPL") c *= 2, dd *= 2;
  if (f == "GFCPEL") {
    c = b.p(3) + (b.p(6) - b.p(3)) / 3;
    dd = b.p(4) + (b.p(7) - b.p(4)) / 3;
  }
  // The zero check tests the raw parameters, not the scaled values.
  if (b.Zero({b.p(1), b.p(2), b.p(3), b.p(4), b.p(5)})) return 0;
  GfcShape(b.points, a, r2, c, dd, b.p(5));
  b.kind = 2;
  return b.Count();
}

int Zdir(ShapeBuild& b) {
  const std::string& f = b.formula;
  double X = b.p(1), R = b.p(2);
  if (f == "ZDIRPPP") X *= 0.5, R *= 0.5;
  // ZDIRPEL adds p3 to the reach, but the zero check still tests only p1 and p2.
  if (f == "ZDIRPEL") X = b.p(1) + b.p(3);
  if (b.Zero({b.p(1), b.p(2)})) return 0;
  Quad(b.points, X, R, 90);
  b.kind = 1;
  return b.Count();
}

int ZdirAngles(ShapeBuild& b) {
  double a1 = b.p(1) * kDegToRad, a2 = b.p(2) * kDegToRad;
  if (b.Zero({a1, a2})) return 0;
  // Two rays of length 10000 run out from the origin, point 0 at angle a2 and point 2 at -a1.
  SetPoint(b.points, 0, 10000 * std::cos(a2), 10000 * std::sin(a2));
  SetPoint(b.points, 1, 0, 0);
  SetPoint(b.points, 2, 10000 * std::cos(-a1), 10000 * std::sin(-a1));
  b.kind = 1;
  return b.Count();
}

int LineReference(ShapeBuild& b) {
  const std::string& f = b.formula;
  double r = b.p(2), x = b.p(1);
  if (f == "LRPEL") {
    r = b.p(2) + (b.p(4) - b.p(2)) / 3;
    x = b.p(1) + (b.p(3) - b.p(1)) / 3;
  }
  if (f == "LRPPL") r *= 2, x *= 2;
  // Mode 3 mirrors the reference line through the origin.
  if (b.s() == 3) r = -r, x = -x;
  if (b.Zero({b.p(1), b.p(2)})) return 0;
  SetPoint(b.points, 0, 0, 0);
  SetPoint(b.points, 1, r, x);
  b.kind = 1;
  return b.Count();
}

int LoadZone(ShapeBuild& b) {
  double a, R, q;
  // Mode 0 takes the angle, the reach and the K ratio from the definition's parameters; any other
  // load-zone mode takes them from the settings, with q fixed at 1.
  if (b.settings.m_loadZoneMode == 0) {
    a = b.p(1) * kDegToRad;
    R = b.p(2);
    double k3 = b.p(3), k4 = b.p(4);
    // Zero K factors are reported and replaced by 0.02 so the ratio stays finite.
    if (k3 == 0) {
      MessageBox("Error: Ld-K", MB_OK);
      k3 = 0.02;
    }
    if (k4 == 0) {
      MessageBox("Error: Ld-K", MB_OK);
      k4 = 0.02;
    }
    q = k4 / k3;
  } else {
    a = b.settings.m_argLd * kDegToRad;
    R = b.settings.m_rLd;
    if ((b.figureBits & 1) && (b.figureBits & 4)) R *= 2;  // phase to phase, per loop
    q = 1;
  }
  if (b.Zero({a, R, q})) return 0;
  double sign = b.s() == 3 ? -1 : 1;
  double r = R * q * sign;
  // Points 0 and 12 are far points at plus and minus a. Points 1 to 11 lie on a circle of radius
  // r, stepping in fifths of a: j = 1 gives a, j = 6 gives 0 and j = 11 gives -a. The sign mirrors
  // everything for mode 3.
  double x0 = 10000 * sign * std::cos(a), y0 = 10000 * sign * std::sin(a);
  SetPoint(b.points, 0, x0, y0);
  for (int j = 1; j <= 11; ++j) {
    double t = (6 - j) * a * 0.2;
    SetPoint(b.points, j, r * std::cos(t), r * std::sin(t));
  }
  SetPoint(b.points, 12, x0, -y0);
  b.kind = 1;
  return b.Count();
}

int HighSpeed(ShapeBuild& b) {
  // Builds only when the zone mode is 1 or equals the figure's own mode; otherwise the figure is
  // emptied and returns 0 without marking the zone failed.
  if (!(b.m == b.s() || b.m == 1)) {
    b.points.RemoveAll();
    return 0;
  }
  const std::string& f = b.formula;
  double a1 = b.p(1) * kDegToRad, a2 = b.p(2) * kDegToRad, X = b.p(3), R = b.p(4);
  if (f == "HSPEL") X = X + (b.p(5) - X) / 3;
  if (f == "HSPPP") R *= 0.5;
  if (f == "HSPPL") X *= 2;
  if (b.Zero({a1, a2, X, R})) return 0;
  SetPoint(b.points, 0, 0, 0);
  double phi0;
  // When X >= R the arc ends where cos t = R / X, on the vertical line at R: X = 2 and R = 1 give
  // 60 degrees. Otherwise the arc ends at -a1.
  if (X >= R) {
    phi0 = std::acos(R / X);
    SetPoint(b.points, 22, R, R * std::tan(-a1));
  } else {
    phi0 = -a1;
    SetPoint(b.points, 22, X * std::cos(-a1), X * std::sin(-a1));
  }
  for (int j = 1; j <= 21; ++j) {
    // 21 arc points run from a2 down to phi0 in twentieths: j = 1 gives a2 and j = 21 gives phi0.
    double t = a2 - (j - 1) * (a2 - phi0) * 0.05;
    SetPoint(b.points, j, X * std::cos(t), X * std::sin(t));
  }
  // Point 23 returns to the origin, closing the outline begun at point 0.
  SetPoint(b.points, 23, 0, 0);
  b.kind = 1;
  return b.Count();
}

int ThreePhaseSelection(ShapeBuild& b) {
  // PHS3P halves both reaches.
  double factor = b.formula == "PHS3P" ? 0.5 : 1;
  double X = b.p(1) * factor, R = b.p(2) * factor;
  double a3 = b.p(3) * kDegToRad, a4 = b.p(4) * kDegToRad;
  const double d30 = FixedAngle(30), d100 = FixedAngle(100), d120 = FixedAngle(120);
  // cos(d120 - a4) is checked because W divides by it.
  if (b.Zero({X, a3, a4, R, std::cos(d120 - a4)})) return 0;
  const double root3 = std::sqrt(3.0);
  if (b.s() == 1) {
    // Mode 1 takes the 70-degree parallelogram with double reactance reach, then rotates each
    // point by d30 and scales it by 2 / sqrt(3).
    Quad(b.points, 2 * X, R, 70);
    double c = 2 * std::cos(d30) / root3, w = 2 * std::sin(d30) / root3;
    for (int k = 0; k < b.points.GetSize(); ++k) {
      WorldPoint* p = b.points.GetAt(k);
      *p = {p->x * c - p->y * w, p->x * w + p->y * c};
    }
    b.kind = 1;
    return b.Count();
  }
  double sign = SignOf(b.s());
  double t100 = std::tan(d100), t30 = std::tan(d30);
  double K = (std::cos(d30) - std::sin(d30) / t100) * 2 * R / root3;
  double W = 4 * X / (root3 * std::cos(d120 - a4));
  double p1x = W * std::cos(a4), p1y = W * std::sin(a4);
  // k = 1 keeps a separate point 2; k = 0 means point 1 already lies on the d100 line through (K,
  // 0), so the later points shift down by one index.
  int k = 1;
  if (t100 * std::cos(a4) / std::sin(a4) < 1) {
    double yc = K * t100 * std::sin(a4) / (t100 * std::cos(a4) - std::sin(a4));
    if (W * std::sin(a4) > yc) {
      // Moved down the a4 ray to the height where the 100-degree line
      // through (K, 0) crosses it.
      p1x = yc * std::cos(a4) / std::sin(a4);
      p1y = yc;
      k = 0;
    }
  }
  SetPoint(b.points, 1, p1x, p1y);
  if (k) {
    // x2 solves tan(d30)(x - p1x) + p1y = tan(d100)(x - K), the crossing of the d30 line through
    // point 1 with the d100 line through (K, 0).
    double x2 = (t30 * p1x - p1y - t100 * K) / (t30 - t100);
    SetPoint(b.points, 2, x2, (x2 - K) * t100);
  }
  // Point k + 2 is where the d100 line through (K, 0) meets the ray at -a3 from the origin.
  double e3 = K * t100 / (std::tan(a3) + t100);
  SetPoint(b.points, k + 2, e3, -e3 * std::tan(a3));
  SetPoint(b.points, k + 3, 0, 0);
  // With k = 0 only points 1 to 3 were set, so the fifth starting point is left over and is
  // removed here.
  if (!k) b.points.RemoveAt(4);
  // Mode 3 mirrors every point through the origin.
  for (int j = 0; j < b.points.GetSize(); ++j) {
    WorldPoint* p = b.points.GetAt(j);
    *p = {p->x * sign, p->y * sign};
  }
  b.kind = 2;
  return b.Count();
}

using ShapeFunction = int (*)(ShapeBuild&);

struct FormulaRow {
  const char* name;
  ShapeFunction build;
};

constexpr FormulaRow kFormulas[] = {
    {"ZMPPP", ZmQuad},         {"ZMPEP", ZmQuad},          {"ZMPPL", ZmQuad},
    {"ZMPEL", ZmLoopEarth},    {"PHSPEL", PhsLoopEarth},   {"PHSPPP", Phs},
    {"PHSPEP", Phs},           {"PHSPPL", Phs},            {"PSD", Psd},
    {"GFCPPP", Gfc},           {"GFCPEP", Gfc},            {"GFCPPL", Gfc},
    {"GFCPEL", Gfc},           {"ZDIRPPP", Zdir},          {"ZDIRPEP", Zdir},
    {"ZDIRPPL", Zdir},         {"ZDIRPEL", Zdir},          {"ZDIRAngles", ZdirAngles},
    {"LRPEPPPP", LineReference}, {"LRPEL", LineReference}, {"LRPPL", LineReference},
    {"Ld", LoadZone},          {"HSPPP", HighSpeed},       {"HSPEP", HighSpeed},
    {"HSPPL", HighSpeed},      {"HSPEL", HighSpeed},       {"PHS3L", ThreePhaseSelection},
    {"PHS3P", ThreePhaseSelection},
};

}  // namespace

int CZone::BuildShape(int i, WorldPointList& points) {
  if (i < 0 || i >= kMaxFigureDefs) return 0;
  int m = ZoneMode();
  points.RemoveAll();
  // A zone mode of 0 leaves the figure without points and returns 0 without marking the zone
  // failed.
  if (m == 0) return 0;
  const std::string& formula = m_formulas[i];
  int n = InitialCount(formula);
  // The list is pre-filled with zero points so that formulas can set points by index; a failed
  // append is only reported.
  for (int k = 0; k < n; ++k)
    if (!AppendPoint(points, 0, 0)) MessageBox(GetText(text::kNotEnoughMemory), MB_OK | MB_ICONERROR);
  ShapeBuild build{formula, m_params[i], points, m, tqv::text::AtoI(m_figureKeys[i]), m_settings, m_section, m_failed,
              m_shapeKind};
  // The formula name must match a row exactly, and the first match builds.
  for (const FormulaRow& row : kFormulas)
    if (formula == row.name) return row.build(build);
  MessageBox(GetText(text::kNoFormula), MB_OK | MB_ICONERROR);
  points.RemoveAll();  // the figure stays without points
  return 0;
}

}  // namespace hexmire
