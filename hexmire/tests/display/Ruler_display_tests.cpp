// The zone plotter's rulers on an X11 display: every label shows whole,
// its sign included, also the first of an axis that starts just left of a
// tick (the printed page: hexmire/tests/window/Output_tests.cpp).
#include <atomic>
#include <cmath>
#include <vector>

#include "hexmire/tests/display/display_fixture.h"
#include "hexmire/tests/window/ruler_labels.h"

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
  int topSigns = -1, leftSigns = -1;
  const bool seen = Serve([&] {
    if (!Person::Viewable(frame_->m_hWnd)) return false;
    const DarkPixels t = OnScreen(top), l = OnScreen(left);
    if (t.width == 0 || l.width == 0) return false;
    topSigns = MinusSigns(t, true);
    leftSigns = MinusSigns(l, false);
    return topSigns == NegativeLabels(plot(), true) && leftSigns == NegativeLabels(plot(), false);
  }, 20000);
  looked = true;
  person.Join();
  ASSERT_GT(NegativeLabels(plot(), true), 1);
  ASSERT_GT(NegativeLabels(plot(), false), 1);
  EXPECT_TRUE(seen);
  EXPECT_EQ(topSigns, NegativeLabels(plot(), true)) << "R axis";
  EXPECT_EQ(leftSigns, NegativeLabels(plot(), false)) << "X axis";
}

}  // namespace
}  // namespace hexmire::testing
