// Figure geometry: device conversion, extents, the hit distance, the cutting
// primitives and the cut of one figure by another.
#include "hexmire/Geometry.h"

#include "hexmire_test_support.h"

namespace hexmire::testing {
namespace {

using Points = std::vector<std::pair<double, double>>;

// Builds a visible figure with operation value 1 from the given world points and adds it to the
// plot's list; the pointer is returned so a test can set more fields.
CFigure* NewFigure(CVD& plot, const std::string& name, const Points& points, int zoneIndex = 0) {
  auto* f = new CFigure;
  f->m_name = name;
  f->m_zoneIndex = zoneIndex;
  f->m_operationValue = 1;
  f->m_visible = 1;
  for (const auto& [x, y] : points) AppendPoint(f->m_world, x, y);
  plot.m_figures.Add(f);
  return f;
}

// Copies the world points as pairs so a whole outline, closing point included, compares with one
// EXPECT_EQ.
Points PointsOf(const CFigure* f) {
  Points out;
  for (int i = 0; i < f->m_world.GetSize(); ++i) out.emplace_back(f->m_world.GetAt(i)->x, f->m_world.GetAt(i)->y);
  return out;
}

void Fill(WorldPointList& list, const Points& points) {
  for (const auto& [x, y] : points) AppendPoint(list, x, y);
}

using GeometryTest = HexmireTest;

TEST_F(GeometryTest, SetAreaRoundsTruncatesAndClamps) {
  CFigure f;
  EXPECT_TRUE(f.SetArea(100, 200, 10, 0).empty());  // no world points: nothing
  AppendPoint(f.m_world, 1.25, -2.0);
  AppendPoint(f.m_world, 1e12, -1e12);
  AppendPoint(f.m_world, -0.04, 0.06);
  // Each point is scaled by 10, 0.5 is added and the sum is cut toward zero; device x is the
  // origin plus u, device y the origin minus v.
  std::vector<POINT> p = f.SetArea(100, 200, 10, 0);
  ASSERT_EQ(p.size(), 3u);
  // u = 12.5 + 0.5 = 13; v = -20 + 0.5 = -19.5, cut toward zero to -19.
  EXPECT_EQ(p[0].x, 113);
  EXPECT_EQ(p[0].y, 219);
  // The huge point is clamped: u to 1073741823 and v to -1073741824, so 200 minus v gives 200 +
  // 1073741824.
  EXPECT_EQ(p[1].x, 100 + 1073741823);
  EXPECT_EQ(p[1].y, 200 + 1073741824);
  EXPECT_EQ(p[2].x, 100);  // -0.4 + 0.5 = 0.1 -> 0
  EXPECT_EQ(p[2].y, 199);  // 0.6 + 0.5 = 1.1 -> 1
  ASSERT_EQ(f.m_device.GetSize(), 3);
  EXPECT_EQ(f.m_device.GetAt(0)->x, 113);
  // Turned by 90 degrees, R runs up the device.
  p = f.SetArea(0, 0, 10, kRightAngle);
  EXPECT_EQ(p[0].x, 20);   // u = (1.25 cos - (-2) sin) x 10 + 0.5 = 20.5
  EXPECT_EQ(p[0].y, -13);  // v = (-2 cos + 1.25 sin) x 10 + 0.5 = 13
}

// DistanceTo gives 1e9 with no segment; otherwise the nearest segment counts, measured to the foot
// of the perpendicular when it lies on the segment, else to the nearer end.
TEST_F(GeometryTest, DistanceToSegments) {
  CFigure f;
  AppendPoint(f.m_world, 0, 0);
  f.SetArea(0, 0, 1, 0);
  EXPECT_EQ(f.DistanceTo(0, 0), 1e9);  // one point
  AppendPoint(f.m_world, 10, 0);
  AppendPoint(f.m_world, 10, 0);  // a segment of length 0 never counts
  f.SetArea(0, 0, 1, 0);
  struct Row {
    double x, y, distance;
  };
  const Row rows[] = {
      {5, 3, 3},           // foot of the perpendicular on the segment
      {13, 4, 5},          // beyond the end: distance to (10, 0)
      {-6, -8, 10},        // beyond the start
      {5, 0, 0},
  };
  // For (13, 4) the foot lies past (10, 0), so the end counts: sqrt(9 + 16) = 5.
  for (const Row& row : rows) EXPECT_NEAR(f.DistanceTo(row.x, row.y), row.distance, 1e-9) << row.x << "," << row.y;
}

// Code 0 is no common point, 1 a single point in first, 2 a shared stretch from first to second; a
// touch at A2 counts but one at A1 does not.
TEST_F(GeometryTest, SegmentIntersectCodes) {
  struct Row {
    const char* what;
    WorldPoint a1, a2, b1, b2;
    int code;
    WorldPoint first, second;
  };
  // In "overlap inside" B runs back from x 3 to x 1, yet first is (1, 0): the stretch is given in
  // A's direction.
  const Row rows[] = {
      {"crossing", {0, 0}, {2, 2}, {0, 2}, {2, 0}, 1, {1, 1}, {}},
      {"beyond the ends", {0, 0}, {1, 1}, {3, 0}, {2, 5}, 0, {}, {}},
      {"parallel", {0, 0}, {2, 0}, {0, 1}, {2, 1}, 0, {}, {}},
      {"overlap inside", {0, 0}, {4, 0}, {3, 0}, {1, 0}, 2, {1, 0}, {3, 0}},
      {"overlap past A2", {0, 0}, {4, 0}, {2, 0}, {6, 0}, 2, {2, 0}, {4, 0}},
      {"B covers A", {0, 0}, {4, 0}, {-1, 0}, {5, 0}, 2, {0, 0}, {4, 0}},
      {"B from before A1 into A", {0, 0}, {4, 0}, {-1, 0}, {2, 0}, 2, {0, 0}, {2, 0}},
      {"touching only at A1", {0, 0}, {4, 0}, {-2, 0}, {0, 0}, 0, {}, {}},
      {"touching only at A2", {0, 0}, {4, 0}, {4, 0}, {6, 0}, 1, {4, 0}, {}},
      {"collinear beyond A2", {0, 0}, {4, 0}, {5, 0}, {6, 0}, 0, {}, {}},
      {"vertical overlap", {0, 0}, {0, 4}, {0, 1}, {0, 2}, 2, {0, 1}, {0, 2}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    SegmentCrossing c = SegmentIntersect(row.a1, row.a2, row.b1, row.b2);
    EXPECT_EQ(c.code, row.code);
    if (c.code >= 1) {
      EXPECT_NEAR(c.first.x, row.first.x, 1e-12);
      EXPECT_NEAR(c.first.y, row.first.y, 1e-12);
    }
    if (c.code == 2) {
      EXPECT_NEAR(c.second.x, row.second.x, 1e-12);
      EXPECT_NEAR(c.second.y, row.second.y, 1e-12);
    }
  }
}

// PointInPolygon takes R before X and an outline whose first point is repeated at its end; it
// gives 1 inside, 0 outside.
TEST_F(GeometryTest, PointInPolygonAndFindPoint) {
  WorldPointList square;
  Fill(square, {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  struct Row {
    double r, x;
    int inside;
  };
  const Row rows[] = {
      {1, 1, 1}, {3, 1, 0}, {1, 0, 0}, {1, 2, 0},  // on horizontal edges: outside
      {0, 1, 1}, {2, 1, 0},                        // vertical edges: the strict crossing rule
  };
  for (const Row& row : rows) EXPECT_EQ(PointInPolygon(row.r, row.x, square), row.inside) << row.r << "," << row.x;

  std::vector<WorldPoint> list = {{1, 1}, {2, 2}, {1, 1 + 1e-9}};
  int position = 7;
  // FindPoint gives the 1-based position of the last point near (1, 1), the third point lying 1e-9
  // off still counting as near, and writes it to position; with none near it gives 0 and leaves
  // position alone.
  EXPECT_EQ(FindPoint(1, 1, list, position, [](const WorldPoint& p) -> const WorldPoint& { return p; }), 3);
  EXPECT_EQ(position, 3);  // the last of the near points
  position = 7;
  EXPECT_EQ(FindPoint(5, 5, list, position, [](const WorldPoint& p) -> const WorldPoint& { return p; }), 0);
  EXPECT_EQ(position, 7);
}

// Intersect stores the overlap of A and B as a figure named after A with "\tCUT" appended,
// returning 1; each expected outline is closed and runs the other way round from the inputs.
TEST_F(GeometryTest, IntersectOutlines) {
  struct Row {
    const char* what;
    Points a, b, expected;
  };
  const Row rows[] = {
      {"figure inside the cutting figure",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
       {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}, {-1, -1}},
       {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}},
      {"cutting figure inside the figure",
       {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}, {-1, -1}},
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
       {{0, 0}, {0, 2}, {2, 2}, {2, 0}, {0, 0}}},
      {"overlapping squares",
       {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}},
       {{1, 1}, {3, 1}, {3, 3}, {1, 3}, {1, 1}},
       {{2, 1}, {1, 1}, {1, 2}, {2, 2}, {2, 1}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Each row starts from no figures and a cleared cut flag, so no cut from the row before can be
    // found.
    plot_.m_figures.RemoveAll();
    plot_.m_cutFlag = 0;
    NewFigure(plot_, "A\t5", row.a)->m_width = 4;
    NewFigure(plot_, "B\t5", row.b);
    ASSERT_EQ(CFigure::Intersect(plot_, set_, "A\t5", "B\t5"), 1);
    const CFigure* cut = plot_.m_figures.FindByName("A\t5\tCUT");
    ASSERT_NE(cut, nullptr);
    EXPECT_EQ(PointsOf(cut), row.expected);
    EXPECT_EQ(plot_.m_cutName, "A\t5\tCUT");
    EXPECT_EQ(plot_.m_cutFlag, 1);
    EXPECT_EQ(cut->m_width, 1);  // (4 + 2) mod 5
    EXPECT_EQ(cut->m_labelSuffix, " CUT");
    EXPECT_EQ(cut->m_operationValue, 1);
  }
}

TEST_F(GeometryTest, CutsThatMakeNoFigure) {
  NewFigure(plot_, "A\t5", {{0, 0}, {2, 0}, {2, 2}, {0, 2}, {0, 0}});
  NewFigure(plot_, "Far\t5", {{5, 5}, {6, 5}, {6, 6}, {5, 6}, {5, 5}});
  NewFigure(plot_, "Big\t5", {{-1, -1}, {3, -1}, {3, 3}, {-1, 3}, {-1, -1}});
  // This cut adds A\t5\tCUT as a fourth figure; the failed cut below removes it, leaving three.
  ASSERT_EQ(CFigure::Intersect(plot_, set_, "A\t5", "Big\t5"), 1);
  // No overlap: the earlier cut figure is gone and no new one stays.
  EXPECT_EQ(CFigure::Intersect(plot_, set_, "A\t5", "Far\t5"), 0);
  EXPECT_EQ(plot_.m_figures.GetSize(), 3);
  EXPECT_EQ(plot_.m_cutFlag, 0);
  EXPECT_EQ(plot_.m_cutName, "");
  EXPECT_EQ(CFigure::Intersect(plot_, set_, "A\t5", "Missing\t5"), 0);
  // A zone of shape kind 1 is never cut.
  auto* zone = new CZone(set_);
  zone->m_section = "A";
  zone->m_shapeKind = 1;
  set_.m_zones.Add(zone);
  EXPECT_EQ(CFigure::Intersect(plot_, set_, "A\t5", "Big\t5"), 0);
  zone->m_shapeKind = 2;
  EXPECT_EQ(CFigure::Intersect(plot_, set_, "A\t5", "Big\t5"), 1);
}

// Only ZM1 and PHS count: the load, direction and line reference figures and the one with
// operation value 0 are left out.
TEST_F(GeometryTest, ExtentsLeaveOutLoadDirectionAndLineReference) {
  NewFigure(plot_, "ZM1\t5", {{-1, -2}, {3, 4}});
  NewFigure(plot_, "Load\t5", {{-100, -100}, {100, 100}});
  NewFigure(plot_, "ZDIRAngles\t15", {{-100, -100}, {100, 100}});
  NewFigure(plot_, "LineReference\t5", {{-100, -100}, {100, 100}});
  NewFigure(plot_, "Off\t5", {{-100, -100}, {100, 100}})->m_operationValue = 0;
  NewFigure(plot_, "PHS\t5", {{-5, 1}, {2, 7}});
  double minR = 0, maxX = 0, maxR = 0, minX = 0;
  EXPECT_EQ(plot_.GetExtents(minR, maxX, maxR, minX), 1);
  // R spans -1..3 and -5..2, X spans -2..4 and 1..7, giving minR -5, maxX 7, maxR 3, minX -2 in
  // that order.
  EXPECT_EQ((std::vector<double>{minR, maxX, maxR, minX}), (std::vector<double>{-5, 7, 3, -2}));
  CFigure empty;
  empty.m_operationValue = 1;
  EXPECT_FALSE(empty.GetExtents(minR, maxX, maxR, minX));
}

// FindByName and RemoveByName both act on the last figure added under a name, so removal brings
// the earlier one back; an unknown name removes nothing.
TEST_F(GeometryTest, FigureListFindsAndRemovesTheLastOfEqualNames) {
  NewFigure(plot_, "A\t5", {{1, 1}})->m_width = 1;
  NewFigure(plot_, "A\t5", {{2, 2}})->m_width = 2;
  EXPECT_EQ(plot_.m_figures.FindByName("A\t5")->m_width, 2);
  plot_.m_figures.RemoveByName("A\t5");
  EXPECT_EQ(plot_.m_figures.FindByName("A\t5")->m_width, 1);
  plot_.m_figures.RemoveByName("nothing");
  EXPECT_EQ(plot_.m_figures.GetSize(), 1);
}

}  // namespace
}  // namespace hexmire::testing
