// The plot view: zoom and pan with the left button, undo, resizing, the
// full plot, and the picture it draws (probed at positions worked out from
// the drawing rules).
#include <cmath>

#include "app_fixture.h"
#include "hexmire/PlotDrawing.h"
#include "hexmire/Resources.h"
#include "platform/gdi/record.h"
#include "platform/ui/snapshot.h"

namespace hexmire::testing {
namespace {

constexpr UINT kShift = automation::kShift;
constexpr UINT kCtrl = automation::kControl;

class PlotViewTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(Start());
  }
  void Click(POINT p, UINT mods = 0) { automation::Drag(view_->m_hWnd, p, p, mods); }
  // The world point under a device point.
  std::pair<double, double> World(POINT p) {
    double r, x;
    plot().ToWorld(p.x, p.y, r, x);
    return {r, x};
  }
};

TEST_F(PlotViewTest, AClickZoomsInAroundThePointAndShiftClickZoomsOut) {
  SetView(10, 200, 150);
  POINT p{300, 100};
  auto before = World(p);
  Click(p);
  EXPECT_DOUBLE_EQ(plot().m_scale, 15);
  // origin := trunc((origin - p x (1 - old/new)) x new/old)
  const double t = 1 - 10.0 / 15;
  EXPECT_EQ(plot().m_originX, static_cast<int>((200 - 300 * t) * 15 / 10));
  EXPECT_EQ(plot().m_originY, static_cast<int>((150 - 100 * t) * 15 / 10));
  auto after = World(p);
  EXPECT_NEAR(after.first, before.first, 1 / 15.0);
  EXPECT_NEAR(after.second, before.second, 1 / 15.0);
  Click(p, kShift);
  EXPECT_DOUBLE_EQ(plot().m_scale, 10);
  EXPECT_EQ(plot().m_zoom.GetSize(), 2);
}

TEST_F(PlotViewTest, ARectangleUpTo20PixelsIsAClickAndALargerOneFillsTheView) {
  SetView(10, 200, 150);
  RECT c = ViewClient();
  // The rectangle keeps the view's proportions: 20 wide is less than 20 high.
  automation::Drag(view_->m_hWnd, POINT{100, 100}, POINT{120, 100});
  EXPECT_DOUBLE_EQ(plot().m_scale, 15);
  EXPECT_EQ(plot().m_originX, static_cast<int>((200 - 120 * (1 - 10.0 / 15)) * 15 / 10));
  // A larger one covers the mouse point with the view's proportions; its
  // width fills the view, its top left corner comes to the view's top left.
  SetView(10, 200, 150);
  POINT from{100, 50}, to{250, 200};
  automation::Drag(view_->m_hWnd, from, to);
  int height = static_cast<int>(std::trunc((to.x - from.x) * double(c.bottom) / c.right + from.y + 0.5));
  int right = to.x;
  if (height < to.y) right = static_cast<int>(std::trunc((to.y - from.y) * double(c.right) / c.bottom + from.x + 0.5));
  double factor = double(c.right) / (right - from.x);
  EXPECT_DOUBLE_EQ(plot().m_scale, 10 * factor);
  EXPECT_EQ(plot().m_originX, static_cast<int>((200 - from.x) * (10 * factor) / 10));
  EXPECT_EQ(plot().m_originY, static_cast<int>((150 - from.y) * (10 * factor) / 10));
  // A drag with Shift held marks no rectangle: it zooms out as a Shift-click.
  SetView(10, 200, 150);
  automation::Drag(view_->m_hWnd, from, to, kShift);
  EXPECT_DOUBLE_EQ(plot().m_scale, 10 / 1.5);
}

TEST_F(PlotViewTest, CtrlDragPansAndUndoWalksBackThroughTheStack) {
  SetView(10, 200, 150);
  automation::Drag(view_->m_hWnd, POINT{100, 100}, POINT{160, 70}, kCtrl);
  EXPECT_DOUBLE_EQ(plot().m_scale, 10);
  EXPECT_EQ(plot().m_originX, 260);
  EXPECT_EQ(plot().m_originY, 120);
  Click(POINT{50, 50});
  Click(POINT{60, 60});
  ASSERT_EQ(plot().m_zoom.GetSize(), 3);
  // Backspace (the accelerator, through the program's loop) and the menu undo.
  PostMessageA(view_->m_hWnd, WM_KEYDOWN, VK_BACK, 0);
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (!app_->PreTranslateMessage(&msg)) DispatchMessageA(&msg);
  }
  EXPECT_DOUBLE_EQ(plot().m_scale, 15);
  Command(cmd::kUndo);
  EXPECT_DOUBLE_EQ(plot().m_scale, 10);
  EXPECT_EQ(plot().m_originX, 260);
  Command(cmd::kUndo);
  EXPECT_EQ(plot().m_originX, 200);
  EXPECT_EQ(plot().m_originY, 150);
  // The command is grayed once the stack is empty.
  EXPECT_FALSE(automation::PickMenuItem(frame_->m_hWnd, cmd::kUndo));
}

TEST_F(PlotViewTest, AZoomBeyondTheScaleLimitsIsRefused) {
  struct Row {
    double scale;
    UINT mods;
  };
  for (const Row& row : {Row{250, 0}, Row{0.12, kShift}}) {
    SetView(row.scale, 200, 150);
    int steps = plot().m_zoom.GetSize();
    Click(POINT{300, 100}, row.mods);
    EXPECT_DOUBLE_EQ(plot().m_scale, row.scale);
    EXPECT_EQ(plot().m_originX, 200);
    EXPECT_EQ(plot().m_originY, 150);
    EXPECT_EQ(plot().m_zoom.GetSize(), steps + 1);  // the saved state stays
  }
}

// The view is made at its place in the splitter: the first size it keeps
// is its own, so nothing is rescaled from a size the window never had on
// the screen. Without a saved view it starts at the plot model's one pixel
// per ohm, made smaller only as the frame fits its bars around it.
TEST_F(PlotViewTest, TheViewStartsOnItsOwnSize) {
  EXPECT_EQ(plot().m_viewWidth, ViewClient().right);
  EXPECT_EQ(plot().m_viewHeight, ViewClient().bottom);
  EXPECT_GT(plot().m_scale, 0.5);
  EXPECT_LE(plot().m_scale, 1.0);
}

TEST_F(PlotViewTest, ResizingSmallAndBackKeepsTheCentre) {
  SetView(4, 300, 200);
  RECT c = ViewClient();
  auto centre = World(POINT{c.right / 2, c.bottom / 2});
  RECT w;
  GetWindowRect(frame_->m_hWnd, &w);
  automation::Resize(frame_->m_hWnd, 400, 330);
  RECT small = ViewClient();
  auto mid = World(POINT{small.right / 2, small.bottom / 2});
  EXPECT_NEAR(mid.first, centre.first, 1 / plot().m_scale);
  EXPECT_NEAR(mid.second, centre.second, 1 / plot().m_scale);
  automation::Resize(frame_->m_hWnd, w.right - w.left, w.bottom - w.top);
  RECT back = ViewClient();
  auto again = World(POINT{back.right / 2, back.bottom / 2});
  EXPECT_NEAR(again.first, centre.first, 2 / plot().m_scale);
  EXPECT_NEAR(again.second, centre.second, 2 / plot().m_scale);
  // Down to 100 pixels or less nothing is rescaled.
  double scale = plot().m_scale;
  automation::Resize(frame_->m_hWnd, 150, 200);
  EXPECT_DOUBLE_EQ(plot().m_scale, scale);
}

TEST_F(PlotViewTest, FullPlotSpans80PercentAndIgnoresLoadDirectionalAndLineReference) {
  ShowGroups({0, 3, 6, 7});  // ZM, ZDIR, load and power swing, line and high speed
  Command(cmd::kFullPlot);
  double ex = 0, ey = 0;
  for (int i = 0; i < plot().m_figures.GetSize(); ++i) {
    const CFigure* f = plot().m_figures.GetAt(i);
    std::string zone = f->ZoneName();
    if (f->m_operationValue == 0 || zone == "Load" || zone.find("ZDIR") != std::string::npos || zone == "LineReference")
      continue;
    for (int k = 0; k < f->m_world.GetSize(); ++k) {
      ex = std::max(ex, std::fabs(f->m_world.GetAt(k)->x));
      ey = std::max(ey, std::fabs(f->m_world.GetAt(k)->y));
    }
  }
  RECT w;
  GetWindowRect(view_->m_hWnd, &w);
  int width = w.right - w.left, height = w.bottom - w.top;
  EXPECT_DOUBLE_EQ(plot().m_scale, 0.4 * std::min(width / ex, height / ey));
  EXPECT_EQ(plot().m_originX, width / 2);
  EXPECT_EQ(plot().m_originY, height / 2);
  EXPECT_EQ(plot().m_zoom.GetSize(), 1);
}

// The view's pixels inside the frame's snapshot.
struct ViewPixels {
  tqv::gdi::Pixels px;
  POINT at{};
  std::uint32_t operator()(int x, int y) const { return px.at(at.x + x, at.y + y) & 0xFFFFFF; }
};

// A COLORREF (0x00BBGGRR) as the pixel value 0xRRGGBB.
std::uint32_t AsPixel(COLORREF c) { return (GetRValue(c) << 16) | (GetGValue(c) << 8) | GetBValue(c); }

ViewPixels Snap(HWND frame, HWND view) {
  ViewPixels v;
  v.px = tqv::ui::RenderWindow(frame);
  RECT fw;
  GetWindowRect(frame, &fw);
  POINT origin{0, 0};
  ClientToScreen(view, &origin);
  v.at = POINT{origin.x - fw.left, origin.y - fw.top};
  return v;
}

TEST_F(PlotViewTest, PictureHasAxesGridTicksFiguresFaultsAndCursors) {
  ShowGroups({0});
  plot().m_faultsShown = 1;
  SetView(4, 300, 200);
  Command(cmd::kRCursors);
  plot().m_rCursor[0] = 10;
  plot().m_rCursor[1] = 35;
  frame_->Redraw();
  ViewPixels v = Snap(frame_->m_hWnd, view_->m_hWnd);
  RECT c = ViewClient();
  const std::uint32_t grey = 0x7F7F7F, black = 0, white = 0xFFFFFF;
  // Axes through the origin.
  EXPECT_EQ(v(300, 20), grey);
  EXPECT_EQ(v(20, 200), grey);
  // The grid: the step is that of 20 cells across the width, at least 60
  // pixels; dots at round(i x step x scale + origin).
  double step = NiceStep(c.right, 4);
  EXPECT_DOUBLE_EQ(plot().m_gridStep, step);
  int gx = static_cast<int>(std::trunc(step * 4 + 300 + 0.5));
  int gy = static_cast<int>(std::trunc(200 - step * 4 + 0.5));
  EXPECT_EQ(v(gx, gy), black);
  EXPECT_EQ(v(gx + 2, gy + 2), white);
  // A tick 3 pixels each side of the axis at every grid column.
  EXPECT_EQ(v(gx, 200 - 3), grey);
  EXPECT_EQ(v(gx, 200 + 3), grey);
  EXPECT_EQ(v(gx, 200 + 5), white);
  // Zone 1 per loop: its top edge (X = 32) in its colour (the first figure is black).
  const CFigure* zone1 = plot().m_figures.FindByName("ZM1\t5");
  ASSERT_EQ(zone1->m_colour, 0u);
  EXPECT_EQ(v(300 + 4, 200 - 32 * 4), black);
  int figures = 0;
  for (const auto& r : tqv::ui::LastDrawing(view_->m_hWnd)) figures += r.op == tqv::gdi::Op::Line && r.pen.color == 0;
  EXPECT_GT(figures, 0);
  // The fault points: circles of radius 5 in the fault's colour.
  const CFault* fault = plot().m_faults.GetAt(0);
  POINT f = fault->LoopToDevice(3, 4, plot().m_displayFlags);
  EXPECT_EQ(v(f.x + 300, f.y + 200), AsPixel(fault->m_colour));
  EXPECT_EQ(v(f.x + 300 + 4, f.y + 200), black);  // the outline
  // The R cursors with their pens, labels and the distance between them.
  int x0 = 300 + 40, x1 = 300 + 140;
  EXPECT_EQ(v(x0, c.bottom - 3), 0x0096FFu);  // COLORREF 0xFF9600 as RGB
  EXPECT_EQ(v(x1, c.bottom - 3), 0xFF0000u);
  std::vector<std::string> texts;
  for (const auto& r : tqv::ui::LastDrawing(view_->m_hWnd))
    if (r.op == tqv::gdi::Op::Text) texts.push_back(r.text + "@" + std::to_string(r.points[0].x) + "," + std::to_string(r.points[0].y));
  EXPECT_NE(std::find(texts.begin(), texts.end(), "+10.00@" + std::to_string(x0 + 5) + ",5"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "+35.00@" + std::to_string(x1 + 5) + ",5"), texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), "25.00@" + std::to_string((x0 + x1) / 2 + 2) + ",17"), texts.end());
}

TEST_F(PlotViewTest, ClippingKeepsFarFiguresDrawnUpToTheEdges) {
  struct Row {
    POINT a, b;
    bool drawn;
    POINT from, to;
  };
  const Row rows[] = {
      {{0, 0}, {100, 50}, true, {0, 0}, {100, 50}},                     // inside
      {{0, 0}, {20000, 0}, true, {0, 0}, {8192, 0}},                    // leaves on the right
      {{-20000, 10}, {20000, 10}, true, {-8192, 10}, {8192, 10}},       // crosses the whole square
      {{20000, 0}, {0, 0}, true, {8192, 0}, {0, 0}},                    // enters from the right
      {{0, 0}, {10000, 10000}, true, {0, 0}, {8192, 8192}},             // through the corner
      {{9000, -9000}, {9000, 9000}, false, {}, {}},                     // outside altogether
      {{-10000, 10000}, {10000, -10000}, true, {-8192, 8192}, {8192, -8192}},  // corner to corner
  };
  for (const Row& row : rows) {
    auto part = ClipSegment(row.a, row.b);
    ASSERT_EQ(part.has_value(), row.drawn) << row.a.x << "," << row.a.y;
    if (!row.drawn) continue;
    EXPECT_EQ(part->first.x, row.from.x);
    EXPECT_EQ(part->first.y, row.from.y);
    EXPECT_EQ(part->second.x, row.to.x);
    EXPECT_EQ(part->second.y, row.to.y);
  }
  // At the scale limit a zone far outside is still drawn to the view's edges.
  ShowGroups({0});
  SetView(300, 10, 10);
  bool any = false;
  for (const auto& r : tqv::ui::LastDrawing(view_->m_hWnd)) {
    if (r.op != tqv::gdi::Op::Line || r.pen.color != 0) continue;
    for (const POINT& p : r.points) {
      EXPECT_LE(std::abs(p.x), 8192);
      EXPECT_LE(std::abs(p.y), 8192);
    }
    any = true;
  }
  EXPECT_TRUE(any);
}

TEST_F(PlotViewTest, GridStepIsANiceNumberOfOhms) {
  struct Row {
    double width, scale, step;
  };
  for (const Row& row : {Row{800, 1, 50}, Row{800, 4, 15}, Row{800, 10, 5}, Row{773, 300, 0.2}, Row{400, 0.1, 500}}) {
    EXPECT_DOUBLE_EQ(NiceStep(row.width, row.scale), row.step) << row.width << " " << row.scale;
  }
}

}  // namespace
}  // namespace hexmire::testing
