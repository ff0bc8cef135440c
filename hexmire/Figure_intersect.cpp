// Cutting one figure by another: the boundary of the area common to figure
// A and figure B becomes a new figure, the plot model's cut figure. The
// outline is found on a list of nodes (vertices of one figure inside the
// other, and crossings of their edges) linked together by walking along A
// and then along B; the links are then followed from the first node.
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

#include "hexmire/Geometry.h"
#include "hexmire/Set.h"
#include "hexmire/VD.h"

namespace hexmire {
namespace {

struct Node {
  WorldPoint point;
  int edgeA = -1;  // edge of A the node lies on; -1 for a vertex node
  int edgeB = -1;
  int link = 0;      // position of another node; 0 = none
  int position = 0;  // own position (from 1)
};

struct Crossing {
  WorldPoint point;
  int edgeA;
  int edgeB;
};

class NodeList {
 public:
  int Size() const { return static_cast<int>(nodes_.size()); }
  // Node at position p (from 1).
  Node& At(int p) { return nodes_[static_cast<size_t>(p - 1)]; }
  int Append(const WorldPoint& point, int edgeA, int edgeB, int link) {
    nodes_.push_back({point, edgeA, edgeB, link, Size() + 1});
    return Size();
  }
  // Position of the last node at point; 0 when none.
  int Find(const WorldPoint& point) const {
    int position = 0;
    return FindPoint(point.x, point.y, nodes_, position, [](const Node& n) -> const WorldPoint& { return n.point; });
  }
  void SetPositions() {
    for (int i = 0; i < Size(); ++i) nodes_[static_cast<size_t>(i)].position = i + 1;
  }
  std::vector<Node>& nodes() { return nodes_; }

 private:
  std::vector<Node> nodes_;
};

double Distance(const WorldPoint& a, const WorldPoint& b) { return std::hypot(a.x - b.x, a.y - b.y); }

// a. Along A: its vertices inside B and its crossings with B's edges, each
// linked to the node before it on A.
void WalkA(NodeList& nodes, const WorldPointList& a, const WorldPointList& b) {
  int prev = 0;
  bool start = false;
  int na = a.GetSize(), nb = b.GetSize();
  for (int e = 0; e + 1 < na; ++e) {
    const WorldPoint& from = *a.GetAt(e);
    const WorldPoint& to = *a.GetAt(e + 1);
    if (PointInPolygon(from.x, from.y, b)) {
      if (e == 0) start = true;
      int found = nodes.Find(from);
      prev = found ? found : nodes.Append(from, -1, -1, prev);
    } else {
      prev = 0;
    }
    std::vector<Crossing> crossings;
    for (int f = 0; f + 1 < nb; ++f) {
      SegmentCrossing c = SegmentIntersect(from, to, *b.GetAt(f), *b.GetAt(f + 1));
      if (c.code >= 1) crossings.push_back({c.first, e, f});
      if (c.code == 2) crossings.push_back({c.second, e, f});
    }
    std::stable_sort(crossings.begin(), crossings.end(), [&](const Crossing& l, const Crossing& r) {
      return Distance(l.point, from) < Distance(r.point, from);
    });
    for (const Crossing& c : crossings) {
      if (e == 0) start = true;
      if (int p = nodes.Find(c.point)) {
        Node& node = nodes.At(p);
        if (node.link == 0 && c.point.x == to.x && c.point.y == to.y) node.link = prev;
        prev = p;
      } else {
        prev = nodes.Append(c.point, c.edgeA, c.edgeB, prev);
      }
    }
  }
  if (start && nodes.Size() > 0 && nodes.At(1).link == 0 && prev != 1) nodes.At(1).link = prev;
}

// b. Along B: its vertices inside A are added, and the links of the nodes
// on each edge of B are repaired and reversed so that the chain runs on.
void WalkB(NodeList& nodes, const WorldPointList& a, const WorldPointList& b) {
  int prev = 0;
  int first = 0;  // the first-vertex node (B[0] inside A)
  int nb = b.GetSize();
  for (int c = 0; c + 1 < nb; ++c) {
    const WorldPoint& from = *b.GetAt(c);
    const WorldPoint& to = *b.GetAt(c + 1);
    if (PointInPolygon(from.x, from.y, a)) {
      if (int found = nodes.Find(from)) {
        prev = found;
      } else {
        prev = nodes.Append(from, -1, -1, prev);
        if (c == 0) first = prev;
      }
    } else {
      prev = 0;
    }
    nodes.SetPositions();

    std::vector<int> onEdge;
    for (const Node& n : nodes.nodes())
      if (n.edgeB == c || Distance(n.point, from) < 1e-8 || Distance(n.point, to) < 1e-8) onEdge.push_back(n.position);
    std::stable_sort(onEdge.begin(), onEdge.end(), [&](int l, int r) {
      double dl = Distance(nodes.At(l).point, from), dr = Distance(nodes.At(r).point, from);
      return dl < dr || (dl == dr && l < r);
    });

    // Link repair.
    int n = 0;
    for (size_t k = 0; k < onEdge.size(); ++k) {
      Node& p = nodes.At(onEdge[k]);
      Node& m = nodes.At(onEdge[(k + 1) % onEdge.size()]);
      int o = p.position, t = m.position;
      if (t == o + 1) {
        if (m.link == 0)
          m.link = o;
        else if (p.link == 0)
          p.link = t;
      } else if (t == o - 1) {
        if (p.link == 0) p.link = t;
      } else if (p.link == 0 && prev != 0 && prev != o) {
        p.link = prev;
      }
      n = prev == o ? p.link : prev;
      prev = o;
    }

    // Chain reversal.
    if (!onEdge.empty()) {
      Node& last = nodes.At(onEdge.back());
      int l0 = last.link;
      if (l0 != 0 && l0 != last.position && n != 0) {
        int cur = last.position;
        bool stop = false;
        // Every step relinks one node; more steps than nodes would be a cycle.
        for (int guard = nodes.Size(); n != 0 && nodes.At(cur).link != n && !stop && guard > 0; --guard) {
          Node& q = nodes.At(n);
          int orig = q.link;
          if (orig == last.position) stop = true;
          if (orig == l0) {
            Node& back = nodes.At(l0);
            if (back.link == 0) back.link = q.position;
            stop = true;
          }
          q.link = cur;
          n = orig;
          cur = q.position;
        }
      }
      prev = last.position;
    }
  }
  if (first) {
    Node& f = nodes.At(first);
    if (f.link == 0)
      f.link = prev;
    else if (prev != 0 && prev != f.position)
      nodes.At(prev).link = f.position;
  }
}

}  // namespace

int CFigure::Intersect(CVD& plot, const Set& settings, const std::string& nameA, const std::string& nameB) {
  CFigure* a = plot.m_figures.FindByName(nameA);
  CFigure* b = plot.m_figures.FindByName(nameB);
  if (!a || !b) return 0;
  const CZone* zone = settings.FindZone(a->ZoneName());
  if (zone && zone->m_shapeKind == 1) return 0;
  if (plot.m_cutFlag) {
    plot.m_figures.RemoveByName(plot.m_cutName);
    plot.m_cutFlag = 0;
  }

  CFigure* cut = new (std::nothrow) CFigure;
  if (!cut) return 0;
  cut->m_name = a->m_name + "\tCUT";
  cut->m_visible = 1;
  cut->m_spareColour = a->m_spareColour;
  cut->m_colour = a->m_colour;
  cut->m_style = a->m_style;
  cut->m_width = (a->m_width + 2) % 5;
  cut->m_zoneIndex = a->m_zoneIndex;
  cut->m_operationBits = a->m_operationBits;
  cut->m_nextToLastParameter = a->m_nextToLastParameter;
  cut->m_lastParameter = a->m_lastParameter;
  cut->m_labelSuffix = a->m_labelSuffix + " CUT";
  cut->m_operationValue = 1;

  NodeList nodes;
  WalkA(nodes, a->m_world, b->m_world);
  WalkB(nodes, a->m_world, b->m_world);

  // Trace the links from the first node round to it again.
  bool closed = nodes.Size() >= 3;
  int at = 1;
  for (int step = 0; closed && step < nodes.Size(); ++step) {
    const Node& node = nodes.At(at);
    AppendPoint(cut->m_world, node.point.x, node.point.y);
    if (node.link == 0 || node.link > nodes.Size()) closed = false;
    at = node.link;
  }
  if (!closed || at != 1) {
    delete cut;
    plot.m_cutName.clear();
    return 0;
  }
  AppendPoint(cut->m_world, nodes.At(1).point.x, nodes.At(1).point.y);

  int before = plot.m_figures.GetSize();
  if (plot.m_figures.Add(cut) == before) {
    delete cut;
    return 0;
  }
  plot.m_cutName = cut->m_name;
  plot.m_cutFlag = 1;
  return 1;
}

}  // namespace hexmire
