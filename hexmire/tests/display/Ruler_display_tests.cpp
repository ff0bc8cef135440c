// The zone plotter's rulers on an X11 display: every label shows whole,
// its sign included, also the first of an axis that starts just left of a
// tick, and no label runs into another (the printed page:
// hexmire/tests/window/Output_tests.cpp).
#include <atomic>
#include <cmath>
#include <vector>

#include "hexmire/PlotDrawing.h"
#include "hexmire/tests/display/display_fixture.h"
#include "hexmire/tests/window/ruler_labels.h"
#include "platform/text/numbers.h"

namespace hexmire::testing {
namespace {

class RulerDisplayTest : public HexmireDisplayTest {
 protected:
  // The ruler's picture as the screen shows it.
  DarkPixels OnScreen(CRulerView* ruler) {
    RECT c;
    GetClientRect(ruler->m_hWnd, &c);
    const POINT at = Person::InRoot(ruler->m_hWnd, POINT{0, 0});
    int w = 0, h = 0;
    const std::vector<std::uint32_t> all =
        tqv::testing::GrabWindow(tqv::testing::XvfbEnvironment::server.display,
                                 std::stoul(Person::Id(frame_->m_hWnd)), &w, &h);
    if (all.empty() || at.x + c.right > w || at.y + c.bottom > h) return {};
    return DarkPart(all, w, at.x, at.y, c.right, c.bottom);
  }
  // What the ruler draws for the view as it stands (its paint, recorded).
  static std::vector<tqv::gdi::Record> Drawing(CRulerView* ruler) {
    HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
    ruler->OnDraw(dc, true);
    std::vector<tqv::gdi::Record> drawn = tqv::gdi::TakeRecords(dc);
    DeleteDC(dc);
    return drawn;
  }
};

TEST_F(RulerDisplayTest, EveryLabelShowsItsSignAlsoAtTheStartOfTheAxis) {
  ShowGroups({0, 1});
  CRulerView* top = frame_->Splitter()->TopRuler();
  CRulerView* left = frame_->Splitter()->LeftRuler();
  // The axes start a few pixels before a tick below zero: the first label
  // of each lies at the ruler's start.
  const int H = plot().m_viewHeight;
  const double scale = 60.0 / 100.0;  // a grid of 100 ohms every 60 pixels
  SetView(scale, static_cast<int>(std::lround(400 * scale)) + 4, H - static_cast<int>(std::lround(300 * scale)) - 6);
  std::atomic<bool> looked{false};
  Person person([&](Person& p) {
    // The person turns to the plotter (a click on the rulers' corner) and looks at it.
    HWND frame = ShownFrame();
    if (frame) p.ClickAt(frame, Person::InRoot(frame_->Splitter()->Corner()->m_hWnd, POINT{8, 8}));
    tqv::testing::WaitUntil([&] { return looked.load(); }, 60000);
  });
  std::vector<LabelSpan> rSpans, xSpans;
  int topSigns = -1, leftSigns = -1;
  const bool seen = Serve([&] {
    if (!Person::Viewable(frame_->m_hWnd)) return false;
    rSpans = LabelSpans(Drawing(top), true);
    xSpans = LabelSpans(Drawing(left), false);
    const DarkPixels t = OnScreen(top), l = OnScreen(left);
    if (t.width == 0 || l.width == 0) return false;
    topSigns = MinusSigns(t, true);
    leftSigns = MinusSigns(l, false);
    return topSigns == Negative(rSpans) && leftSigns == Negative(xSpans);
  }, 20000);
  looked = true;
  person.Join();
  ASSERT_GT(Negative(rSpans), 1);
  ASSERT_GT(Negative(xSpans), 1);
  EXPECT_TRUE(seen);
  EXPECT_EQ(topSigns, Negative(rSpans)) << "R axis";
  EXPECT_EQ(leftSigns, Negative(xSpans)) << "X axis";
  // The first label of each axis (the lowest on the X axis) is among them.
  EXPECT_EQ(rSpans.front().text, tqv::text::Format("%g", plot().m_gridStep * std::trunc(-plot().m_originX / plot().m_scale / plot().m_gridStep)));
  EXPECT_EQ(xSpans.back().text.front(), '-');
}

// A grid of 50 ohms every 40 pixels: a label such as "-400" takes more than
// half a step. The R axis starts 4 pixels before a tick, whose label then
// begins after the tick and would run into the next one; the X axis's
// lowest tick lies 6 pixels above the ruler's end, whose label then runs up
// from above the tick into the one above. Labels that would run into the
// one before are left out: every label on the screen stands apart, its
// minus sign alone.
TEST_F(RulerDisplayTest, NoLabelRunsIntoAnother) {
  ShowGroups({0, 1});
  CRulerView* top = frame_->Splitter()->TopRuler();
  CRulerView* left = frame_->Splitter()->LeftRuler();
  std::atomic<bool> turned{false}, looked{false};
  Person person([&](Person& p) {
    HWND frame = ShownFrame();
    if (frame) p.ClickAt(frame, Person::InRoot(frame_->Splitter()->Corner()->m_hWnd, POINT{8, 8}));
    turned = true;
    tqv::testing::WaitUntil([&] { return looked.load(); }, 60000);
  });
  // The view once the person has turned to the plotter (its activation
  // reads the hand-over again).
  ASSERT_TRUE(Serve([&] { return turned.load() && Person::Viewable(frame_->m_hWnd); }, 30000));
  Serve([] { return false; }, 300);
  const double scale = 60.0 / 74;
  ASSERT_DOUBLE_EQ(NiceStep(plot().m_viewWidth, scale), 50);
  const int H = plot().m_viewHeight;
  plot().m_gridStep = 50;
  SetView(scale, static_cast<int>(std::lround(400 * scale)) + 4, H - 6 - static_cast<int>(std::lround(300 * scale)));
  std::vector<LabelSpan> rSpans, xSpans;
  int rSigns = -1, xSigns = -1;
  const bool seen = Serve([&] {
    rSpans = LabelSpans(Drawing(top), true);
    xSpans = LabelSpans(Drawing(left), false);
    const DarkPixels t = OnScreen(top), l = OnScreen(left);
    if (t.width == 0 || l.width == 0) return false;
    rSigns = MinusSigns(t, true);
    xSigns = MinusSigns(l, false);
    return Overlapping(rSpans).empty() && Overlapping(xSpans).empty() && rSigns == Negative(rSpans) &&
           xSigns == Negative(xSpans);
  }, 20000);
  looked = true;
  person.Join();
  EXPECT_TRUE(seen);
  EXPECT_DOUBLE_EQ(plot().m_scale, scale);
  EXPECT_EQ(Overlapping(rSpans), "") << "R axis";
  EXPECT_EQ(Overlapping(xSpans), "") << "X axis";
  EXPECT_EQ(rSigns, Negative(rSpans)) << "R axis";
  EXPECT_EQ(xSigns, Negative(xSpans)) << "X axis";
  // Every other label at least is shown, the first one of each axis too.
  ASSERT_FALSE(rSpans.empty());
  ASSERT_FALSE(xSpans.empty());
  EXPECT_GE(2 * Negative(rSpans), NegativeLabels(plot(), true));
  EXPECT_GE(2 * Negative(xSpans), NegativeLabels(plot(), false));
  EXPECT_EQ(rSpans.front().text, "-400");
  EXPECT_EQ(xSpans.back().text, "-300");  // the lowest, at the ruler's end
}

}  // namespace
}  // namespace hexmire::testing
