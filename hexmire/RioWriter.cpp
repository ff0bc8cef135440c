/*
 * Builds the text of a RIO export from an ini template and the settings and plot models. Head
 * fills the template's Before section with the CT star point and frequency. RioText then writes
 * the Zone section once for each named figure, in reverse order of the names. Each Zone key takes
 * a value from its figure, and the Line key expands to the outline through Outline. The After
 * section's values come last.
 */
#include "hexmire/RioWriter.h"

#include <cmath>

#include "hexmire/HexmireConstants.h"
#include "hexmire/Numbers.h"
#include "hexmire/Set.h"
#include "hexmire/VD.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

constexpr double kTurnLimit = 3.2986722862695004;  // the turning sum per corner that counts as forwards

// The parts of a TAB / line-feed separated list.
std::vector<std::string> Parts(std::string rest) {
  std::vector<std::string> parts;
  while (!rest.empty()) {
    std::string first;
    SplitString(rest, first, rest, 0);
    parts.push_back(first);
  }
  return parts;
}

bool InList(const std::string& name, const std::string& list) {
  for (const auto& part : Parts(list))
    if (part == name) return true;
  return false;
}

// With no template value only g comes back, unchanged and with no line feed added. Callers whose g
// already holds its own line feeds (the outline, a copied value) clear v first. With a value the
// line is "v g\n".
std::string Line(const std::string& v, const std::string& g) { return v.empty() ? g : v + " " + g + "\n"; }

std::string Head(const CIniFile& tmpl, const Set& settings) {
  std::string out;
  int s = tmpl.FindSection("Before");
  int n = s < 0 ? 0 : tmpl.GetKeyCount("Before");
  for (int k = 0; k < n; ++k) {
    std::string key = tmpl.GetKeyAt(s, k), v = tmpl.GetValueAt(s, k), g;
    if (key == "CTStartPt") {
      const CParameter* p = settings.FindParameter(settings.m_ctStarPoint);
      if (!p) continue;  // no CT star point: no line at all
      g = TruncToInt(p->m_number) != 0 ? "LINE" : "BUS";
    } else if (key == "Frequency") {
      const CParameter* p = settings.FindParameter(settings.m_frequency);
      int i = p ? TruncToInt(p->m_number) : 0;
      // Values other than 0, 1 and 2 are taken as 50 Hz.
      double hz = i == 1 ? 60 : i == 2 ? 50.0 / 3 : 50;
      g = tqv::text::Format("%g", hz);
    }
    out += Line(v, g);
  }
  return out;
}

// One edge per line, from each edge's start; outlines that run the other
// way round are written backwards.
std::string Outline(const CFigure& f, const std::string& v, double factor) {
  std::vector<WorldPoint> p;
  for (int i = 0; i < f.m_world.GetSize(); ++i) p.push_back(*f.m_world.GetAt(i));
  const int n = static_cast<int>(p.size());
  if (n < 2) return {};
  auto angle = [](const WorldPoint& a, const WorldPoint& b) { return std::atan2(b.y - a.y, b.x - a.x); };
  double sum = 0;
  for (int k = 0; k <= n - 2; ++k) {
    // The term for the corner at p[k+1], between the edge into it and the edge out of it. At k =
    // n-2 the third index wraps to p[n % (n-1)] = p[1], so the last point stands for the first:
    // with n = 5, k = 3 uses p[3], p[4] and p[1].
    double a = angle(p[k], p[k + 1]) - angle(p[k + 1], p[(k + 2) % (n - 1)]);
    a = std::atan2(std::sin(a), std::cos(a));
    sum += kPi - a;
  }
  std::string out;
  auto edge = [&](const WorldPoint& from, const WorldPoint& to) {
    if (from.x == to.x && from.y == to.y) return;
    out += v + " " +
           tqv::text::Format("%g, %g, %g", factor * from.x, factor * from.y, angle(from, to) * kRadToDeg) + "\n";
  };
  // The corner sum compared with (n-3) times kTurnLimit picks the direction. Otherwise the points
  // are walked from the last back to the first, so each edge starts at its other end.
  if (sum > (n - 3) * kTurnLimit) {
    for (int k = 0; k <= n - 2; ++k) edge(p[k], p[k + 1]);
  } else {
    for (int k = n - 1; k >= 1; --k) edge(p[k], p[k - 1]);
  }
  return out;
}

}  // namespace

std::string RioText(const CIniFile& tmpl, const Set& settings, const CVD& plot, const std::vector<std::string>& names) {
  std::string out = Head(tmpl, settings);
  int zs = tmpl.FindSection("Zone");
  int zn = zs < 0 ? 0 : tmpl.GetKeyCount("Zone");
  int counter = 0;
  // Each FaultLoop key sets this, and a later Line key in the same block uses it. With Line listed
  // before FaultLoop, the outline takes the previous figure's factor, or 1.0 for the first figure.
  double factor = 1.0;
  // The names are walked from the last to the first. A name with no figure writes nothing. A
  // figure whose zone index has no zone gets an empty section.
  for (auto name = names.rbegin(); name != names.rend(); ++name) {
    const CFigure* f = plot.m_figures.FindByName(*name);
    if (!f) continue;
    const CZone* zone = settings.m_zones.GetAt(f->m_zoneIndex);
    std::string section = zone ? zone->m_section : std::string();
    for (int k = 0; k < zn; ++k) {
      std::string key = tmpl.GetKeyAt(zs, k), v = tmpl.GetValueAt(zs, k), g;
      if (key.empty()) {
      } else if (key == "Label") {
        g = f->ZoneName();
        if (section == "PSD") {
          std::vector<std::string> parts = Parts(f->m_labelSuffix);
          std::string words = parts.empty() ? std::string() : parts.back();
          for (int w = 0; w < 3 && !words.empty(); ++w) {
            std::string word;
            SplitString(words, word, words, 2);
            g += word;
          }
        }
      } else if (key == "FaultLoop") {
        int t = f->m_operationBits;
        factor = 1.0;
        if (t & 1) {
          g = "LL";
          factor = 0.5;
        } else if (t & 2) {
          g = "LN";
        } else {
          g = "L1L2L3";
          factor = 0.5;
        }
        // Zones in the three-phase list, and PSD zones with an LL loop, are written as L1L2L3. The
        // factor chosen above stays, so a PSD LL figure keeps 0.5.
        if (InList(section, settings.m_threePhaseZones) || (section == "PSD" && g == "LL")) g = "L1L2L3";
      } else if (key == "TripTime") {
        g = tqv::text::Format("%g", f->m_lastParameter);
      } else if (key == "Type") {
        g = "TRIPPING";
      } else if (key == "Active") {
        g = f->m_nextToLastParameter != 0 ? "YES" : "NO";
      } else if (key == "Index") {
        g = tqv::text::Format("%d", ++counter);
      } else if (key == "Line") {
        g = Outline(*f, v, factor);
        v.clear();
      } else {
        g = v + "\n";
        v.clear();
      }
      out += Line(v, g);
    }
  }
  int as = tmpl.FindSection("After");
  int an = as < 0 ? 0 : tmpl.GetKeyCount("After");
  for (int k = 0; k < an; ++k) out += tmpl.GetValueAt(as, k) + "\n";
  return out;
}

}  // namespace hexmire
