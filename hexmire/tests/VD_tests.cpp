// The plot model: scale limits, zoom stack, coordinate mapping, formats and
// what is shown and hit.
#include "hexmire_test_support.h"

namespace hexmire::testing {
namespace {

using PlotTest = HexmireTest;

// Adds a figure that is visible and in operation (value 1) to the plot, and returns it so the test
// can change it further.
CFigure* AddFigure(CVD& plot, const std::string& name, int bits, int zone = 0) {
  auto* f = new CFigure;
  f->m_name = name;
  f->m_operationBits = bits;
  f->m_operationValue = 1;
  f->m_zoneIndex = zone;
  f->m_visible = 1;
  plot.m_figures.Add(f);
  return f;
}

TEST_F(PlotTest, ScaleIsKeptWithinItsLimits) {
  struct Row {
    double scale, kept;
    int clamped;
  };
  // VS keeps m_scale within 0.1 to 300, both ends allowed, and returns 1 only when it moved the
  // value to a bound; -5 loses its sign and becomes 5 without counting as clamped.
  const Row rows[] = {{-5, 5, 0}, {0.05, 0.1, 1}, {1000, 300, 1}, {0, 0.1, 1}, {0.1, 0.1, 0}, {300, 300, 0}};
  for (const Row& row : rows) {
    plot_.m_scale = row.scale;
    EXPECT_EQ(plot_.VS(), row.clamped) << row.scale;
    EXPECT_EQ(plot_.m_scale, row.kept) << row.scale;
  }
}

TEST_F(PlotTest, ZoomStackKeepsTheNewestSteps) {
  EXPECT_EQ(plot_.PopZoom(), 0);  // empty: nothing changes
  EXPECT_EQ(plot_.m_scale, 1.0);
  for (int i = 1; i <= 150; ++i) {
    plot_.m_scale = i;
    plot_.m_originX = i;
    plot_.m_originY = -i;
    ASSERT_EQ(plot_.PushZoom(), 1);
  }
  // The stack keeps the 101 newest of the 150 pushes, so its bottom entry is push 50 (150 - 101 +
  // 1).
  ASSERT_EQ(plot_.m_zoom.GetSize(), 101);
  EXPECT_EQ(plot_.m_zoom.GetAt(0)->scale, 50);
  plot_.m_scale = 7;
  // PopZoom restores the newest entry and removes it; the current scale 7 is dropped, not pushed.
  ASSERT_EQ(plot_.PopZoom(), 1);
  EXPECT_EQ(plot_.m_scale, 150);
  EXPECT_EQ(plot_.m_originX, 150);
  EXPECT_EQ(plot_.m_originY, -150);
  EXPECT_EQ(plot_.m_zoom.GetSize(), 100);
}

TEST_F(PlotTest, ToDeviceRoundsByHalfAndTruncates) {
  plot_.m_scale = 10;
  plot_.m_originX = 300;
  plot_.m_originY = 200;
  struct Row {
    double r, x;
    int dx, dy;
  };
  // Each coordinate is trunc(value * scale + 0.5) from the origin, with device y running down: r
  // 1.25 gives 12.5 + 0.5 = 13, so x 313; x -2.0 gives -19.5, truncated to -19, so y 219.
  const Row rows[] = {
      {-0.04, 0, 300, 200},  // trunc(0.1) = 0
      {-0.06, 0, 300, 200},  // trunc(-0.1) = 0
      {-0.16, 0, 299, 200},  // trunc(-1.1) = -1
      {0.06, 0.06, 301, 199},
      {1.25, -2.0, 313, 219},
  };
  for (const Row& row : rows) {
    POINT p = plot_.ToDevice(row.r, row.x);
    EXPECT_EQ(p.x, row.dx) << row.r;
    EXPECT_EQ(p.y, row.dy) << row.x;
  }
  double r = 0, x = 0;
  // ToWorld inverts the mapping: (325 - 300) / 10 = 2.5 and (200 - 150) / 10 = 5.
  plot_.ToWorld(325, 150, r, x);
  EXPECT_DOUBLE_EQ(r, 2.5);
  EXPECT_DOUBLE_EQ(x, 5);
}

TEST_F(PlotTest, ResetFormatsGivesColoursByPosition) {
  for (int i = 0; i < 65; ++i) AddFigure(plot_, "F\t" + std::to_string(i), 5)->m_style = 3;
  ASSERT_EQ(plot_.ResetFormats(), 1);
  struct Row {
    int index;
    COLORREF colour;
  };
  // Colours step by 64: red from index mod 4, green from (index / 4) mod 4, blue from (index / 16)
  // mod 4, so 21 = 1 + 4 + 16 gives (64, 64, 64) and 64 wraps to black.
  const Row rows[] = {{0, RGB(0, 0, 0)},       {1, RGB(64, 0, 0)},   {3, RGB(192, 0, 0)}, {4, RGB(0, 64, 0)},
                      {21, RGB(64, 64, 64)},   {16, RGB(0, 0, 64)},  {63, RGB(192, 192, 192)},
                      {64, RGB(0, 0, 0)}};
  for (const Row& row : rows) {
    const CFigure* f = plot_.m_figures.GetAt(row.index);
    EXPECT_EQ(f->m_colour, row.colour) << row.index;
    EXPECT_EQ(f->m_style, 0);
    EXPECT_EQ(f->m_width, 1);
    EXPECT_EQ(f->m_spareColour, 0xFFFFFFu);
  }
}

TEST_F(PlotTest, WhichFiguresAreShown) {
  CFigure* f = AddFigure(plot_, "Z\t6", kOpPhE | kOpPerLoop, 3);
  plot_.m_zoneSelected[3] = 1;
  struct Row {
    int flags;
    int shown;
  };
  // The rows show the figure needs both flag bits 2 and 4: 6, 7 and 15 carry both, while 5, 10, 2
  // and 4 each lack one.
  const Row rows[] = {{5, 0}, {6, 1}, {7, 1}, {10, 0}, {15, 1}, {2, 0}, {4, 0}};
  for (const Row& row : rows) {
    plot_.m_displayFlags = row.flags;
    EXPECT_EQ(plot_.IsFigureShown(f), row.shown) << row.flags;
  }
  plot_.m_displayFlags = 6;
  plot_.m_zoneSelected[3] = 0;
  EXPECT_EQ(plot_.IsFigureShown(f), 0);
  plot_.m_zoneSelected[3] = 1;
  f->m_operationValue = 0;
  EXPECT_EQ(plot_.IsFigureShown(f), 0);
  // The cut figure is shown whatever the flags and selection say.
  CFigure* cut = AddFigure(plot_, "Z\t6\tCUT", kOpPhE | kOpPerLoop, 9);
  plot_.m_cutName = cut->m_name;
  plot_.m_displayFlags = 1;
  EXPECT_EQ(plot_.IsFigureShown(cut), 1);
}

TEST_F(PlotTest, WhichLoopsAreShown) {
  CFault fault;
  for (int l = 0; l < kLoops; ++l) fault.m_loopFlags[l] = 1;
  fault.m_loopFlags[4] = 0;
  struct Row {
    int flags;
    int loop;
    int shown;
  };
  // Loop 0 needs flags 2 and 4, loop 3 needs flag 1 with either 4 or 8, and loop 4 stays hidden
  // because its own loop flag is off.
  const Row rows[] = {
      {2 | 4, 0, 1}, {2 | 8, 0, 0},  // phase to earth hidden per phase
      {1 | 4, 0, 0}, {1 | 4, 3, 1}, {1 | 8, 3, 1}, {2 | 4, 3, 0},
      {1 | 4, 4, 0},                  // loop flag off
      {3 | 4, 6, 0},
  };
  for (const Row& row : rows) {
    plot_.m_displayFlags = row.flags;
    EXPECT_EQ(plot_.IsLoopShown(&fault, row.loop), row.shown) << row.flags << " loop " << row.loop;
  }
  EXPECT_EQ(plot_.IsLoopShown(nullptr, 0), 0);
}

TEST_F(PlotTest, FigureAndFaultUnderThePointer) {
  plot_.m_scale = 10;
  plot_.m_originX = 100;
  plot_.m_originY = 100;
  plot_.m_zoneSelected[0] = 1;
  CFigure* f = AddFigure(plot_, "Z\t5", 5);
  AppendPoint(f->m_world, 0, 0);
  AppendPoint(f->m_world, 10, 0);
  // With origin (100, 100) and scale 10 the segment lies from (100, 100) to (200, 100); a pointer
  // 4 pixels below it hits, 6 pixels below misses.
  f->SetArea(plot_.m_originX, plot_.m_originY, plot_.m_scale, 0);
  EXPECT_EQ(plot_.FigureAt(150, 104), f);
  EXPECT_EQ(plot_.FigureAt(150, 106), nullptr);
  f->m_visible = 0;
  EXPECT_EQ(plot_.FigureAt(150, 104), nullptr);

  auto* fault = new CFault;
  fault->m_loopFlags[0] = fault->m_loopFlags[3] = 1;
  fault->m_loopR[0] = 2, fault->m_loopX[0] = 1;
  fault->m_loopR[3] = 2, fault->m_loopX[3] = 1;
  plot_.m_faults.Add(fault);
  plot_.m_displayFlags = 1 | 4;  // phase to phase per loop: loop 3 at twice its impedance
  int loop = -1;
  // Loop 3 at twice (2, 1) is (4, 2), mapped to (140, 80); loop 0's point (120, 90) is not shown
  // under these flags, so nothing is hit there.
  EXPECT_EQ(plot_.FaultAt(140, 80, loop), fault);
  EXPECT_EQ(loop, 3);
  EXPECT_EQ(plot_.FaultAt(120, 90, loop), nullptr);
  plot_.m_displayFlags = 2 | 4;
  // With flags 2 | 4, loop 0 at (2, 1) maps to (120, 90), and a pointer 2 pixels off in each
  // direction still finds it.
  EXPECT_EQ(plot_.FaultAt(122, 88, loop), fault);
  EXPECT_EQ(loop, 0);
}

}  // namespace
}  // namespace hexmire::testing
