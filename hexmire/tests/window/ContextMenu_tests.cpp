// The right click in the plot view: what it hits (a fault point before a
// figure), the menu offered for it and its commands, the Format dialog, and
// the list dialogs of the View and Zones menus.
#include <cmath>

#include "app_fixture.h"
#include "hexmire/Dialogs.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/Resources.h"

namespace hexmire::testing {
namespace {

class ContextMenuTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(Start());
    ShowGroups({0});
    SetView(4, 300, 200);
  }
  // A right click at p with the menu answered by command (0 dismisses it);
  // the menu's item texts.
  std::string RightClick(POINT p, UINT command) {
    automation::AnswerPopupMenu(command);
    automation::RightClick(view_->m_hWnd, p);
    automation::Pump();
    std::string items;
    for (const auto& s : automation::Transcript())
      if (s.kind == "PopupMenu") items = s.text;
    return items;
  }
  // A device point on the top edge of a figure (as last drawn): the middle
  // of its highest horizontal edge, away from the lines the zones share.
  POINT OnFigure(const char* name) {
    const CFigure* f = plot().m_figures.FindByName(name);
    POINT best{0, 1 << 30};
    for (int i = 0; i + 1 < f->m_device.GetSize(); ++i) {
      const POINT* a = f->m_device.GetAt(i);
      const POINT* b = f->m_device.GetAt(i + 1);
      if (a->y == b->y && a->x != b->x && a->y < best.y) best = POINT{(a->x + b->x) / 2, a->y};
    }
    return best;
  }
  CFigure* Figure(const char* name) { return plot().m_figures.FindByName(name); }
};

TEST_F(ContextMenuTest, TheMenuNamesWhatWasHit) {
  EXPECT_EQ(RightClick(POINT{20, 400}, 0), "Background|Format...");
  EXPECT_EQ(app_->m_hitKind, kHitBackground);
  std::string zone1 = FigureLegendText(*Figure("ZM1\t5"));
  EXPECT_EQ(zone1, "1\tZM1 Zone 1 Ph-Ph Loop");
  EXPECT_EQ(RightClick(OnFigure("ZM1\t5"), 0),
            zone1 + "|Format...|Exclude zone|Exclude figure|Show zone figures|Intersect figure");
  // Per phase no figure can be cut.
  Command(cmd::kPerPhase);
  Command(kIdGroupFirst);
  Command(kIdGroupFirst);
  frame_->Redraw();
  EXPECT_EQ(RightClick(OnFigure("ZM1\t9"), 0),
            FigureLegendText(*Figure("ZM1\t9")) + "|Format...|Exclude zone|Exclude figure|Show zone figures");
}

TEST_F(ContextMenuTest, AFaultPointOnAFigureIsHitFirstAndAutoPicksTheNearestLoop) {
  Command(cmd::kFaultPoints);
  CFault* fault = plot().m_faults.GetAt(1);
  // Loop L1-L2 of the fault onto zone 1's edge (phase-to-phase loops are
  // drawn doubled per loop).
  POINT q = OnFigure("ZM1\t5");
  double r, x;
  plot().ToWorld(q.x, q.y, r, x);
  fault->m_loopR[3] = r / 2;
  fault->m_loopX[3] = x / 2;
  for (int& flag : fault->m_loopFlags) flag = 0;
  fault->m_loopFlags[3] = 1;
  frame_->Redraw();
  std::string items = RightClick(q, 0);
  EXPECT_EQ(app_->m_hitKind, kHitFault);
  EXPECT_EQ(app_->m_hitFault, fault);
  // Only the phase-to-phase loops are offered: phase to earth is switched off.
  EXPECT_EQ(items, fault->m_name + " - L1-L2|Format...|L1-L2|L2-L3|L3-L1|Auto");
  // A loop item toggles that loop.
  RightClick(q, cmd::kLoopFirst + 4);
  EXPECT_EQ(fault->m_loopFlags[4], 1);
  // Auto keeps only the shown loop nearest the origin, among 3..5 here.
  RightClick(q, cmd::kAuto);
  int shown = 0, nearest = -1;
  double best = 1e300;
  for (int loop = 0; loop < kLoops; ++loop) {
    shown += fault->m_loopFlags[loop];
    if (loop < 3) {
      EXPECT_EQ(fault->m_loopFlags[loop], 0);
      continue;
    }
    POINT p = fault->LoopToDevice(loop, plot().m_scale, plot().m_displayFlags);
    double d = std::hypot(double(p.x), double(p.y));
    if (d < best) best = d, nearest = loop;
  }
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(fault->m_loopFlags[nearest], 1);
}

TEST_F(ContextMenuTest, FigureCommandsExcludeShowAndHide) {
  CFigure* f = Figure("ZM1\t5");
  RightClick(OnFigure("ZM1\t5"), cmd::kToggleFigure);
  EXPECT_EQ(f->m_visible, 0);
  // The hidden figure is offered by Revoke; choosing it shows it again.
  automation::OnNextDialog([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1008);
    auto items = automation::Items(list);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].columns[0], FigureLegendText(*f));
    EXPECT_EQ(ItemText(dialog, 1009), "Select figures to relive");
    automation::Click(GetDlgItem(dialog, 3));  // Select All
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  Command(cmd::kRevoke);
  EXPECT_EQ(f->m_visible, 1);
  // Exclude zone: its selection goes and every group flag is cleared.
  RightClick(OnFigure("ZM1\t5"), cmd::kExcludeZone);
  EXPECT_EQ(plot().m_zoneSelected[f->m_zoneIndex], 0);
  EXPECT_EQ(plot().m_groupShown[0], 0);
  EXPECT_EQ(plot().m_zoneSelected[Figure("ZM2\t5")->m_zoneIndex], 1);
}

TEST_F(ContextMenuTest, FormatPreviewThenCancelKeepsThePreviewedFormat) {
  CFigure* f = Figure("ZM1\t5");
  int width = f->m_width;
  // Cancel without Preview: the figure gets its width back (5 only while open).
  automation::OnNextDialog([&](HWND dialog) {
    EXPECT_EQ(f->m_width, 5);
    char caption[64] = {};
    GetWindowTextA(dialog, caption, sizeof caption);
    EXPECT_STREQ(caption, "Format figure");
    automation::Click(GetDlgItem(dialog, IDCANCEL));
  });
  RightClick(OnFigure("ZM1\t5"), cmd::kFormat);
  EXPECT_EQ(f->m_width, width);
  EXPECT_EQ(app_->m_hitFigure, nullptr);
  // Preview, then Cancel: the previewed format stays.
  automation::OnNextDialog([&](HWND dialog) {
    ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dialog, 1013), "Dash-Dot"));
    ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dialog, 1016), "3"));
    automation::Click(GetDlgItem(dialog, 3));
    automation::Click(GetDlgItem(dialog, IDCANCEL));
  });
  RightClick(OnFigure("ZM1\t5"), cmd::kFormat);
  EXPECT_EQ(f->m_style, PS_DASHDOT);
  EXPECT_EQ(f->m_width, 3);
  // OK with "Zone": every figure of the zone takes colour, style and width.
  automation::AnswerColor(true, RGB(0, 128, 0));
  automation::OnNextDialog([&](HWND dialog) {
    automation::Click(GetDlgItem(dialog, 1012));
    ASSERT_TRUE(automation::SetCheck(GetDlgItem(dialog, 1011), true));
    ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dialog, 1013), "Dot"));
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  RightClick(OnFigure("ZM1\t5"), cmd::kFormat);
  for (const char* name : {"ZM1\t5", "ZM1\t6", "ZM1\t9", "ZM1\t10"}) {
    EXPECT_EQ(Figure(name)->m_colour, RGB(0, 128, 0)) << name;
    EXPECT_EQ(Figure(name)->m_style, PS_DOT) << name;
  }
  EXPECT_NE(Figure("ZM2\t5")->m_colour, RGB(0, 128, 0));
}

TEST_F(ContextMenuTest, ADarkBackgroundIsTakenAfterAWarning) {
  automation::AnswerColor(true, RGB(8, 15, 4));
  automation::AnswerByText("Probably, the colour selected is too dark for background", IDOK);
  automation::OnNextDialog([&](HWND dialog) {
    // Only the colour can be changed for the background.
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1013)));
    EXPECT_FALSE(IsWindowVisible(GetDlgItem(dialog, 1010)));
    automation::Click(GetDlgItem(dialog, 1012));
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  RightClick(POINT{20, 400}, cmd::kFormat);
  EXPECT_EQ(plot().m_background, RGB(8, 15, 4));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"Probably, the colour selected is too dark for background"});
}

TEST_F(ContextMenuTest, ListOfZonesSelectsZonesAndClearsTheGroups) {
  automation::OnNextDialog([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1008);
    auto items = automation::Items(list);
    // Active zones only (zone 5 is off); the group's zones preselected.
    ASSERT_EQ(items.size(), 12u);
    EXPECT_EQ(items[0].columns[0], "1\tZM1 Zone 1");
    EXPECT_TRUE(items[0].selected);
    EXPECT_FALSE(items[4].selected);  // PHS
    automation::Click(GetDlgItem(dialog, 4));  // Unselect All
    SendMessageA(list, LB_SETSEL, TRUE, 4);
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  Command(cmd::kListOfZones);
  EXPECT_EQ(plot().m_zoneSelected[Figure("ZM1\t5")->m_zoneIndex], 0);
  EXPECT_EQ(plot().m_zoneSelected[Figure("PHS\t5")->m_zoneIndex], 1);
  EXPECT_EQ(plot().m_groupShown[0], 0);
  // Cancel changes nothing.
  automation::OnNextDialog([&](HWND dialog) { automation::Click(GetDlgItem(dialog, IDCANCEL)); });
  Command(cmd::kListOfZones);
  EXPECT_EQ(plot().m_zoneSelected[Figure("PHS\t5")->m_zoneIndex], 1);
}

TEST_F(ContextMenuTest, FaultsListSetsAndClearsLoops) {
  Command(cmd::kFaultPoints);
  for (int i = 0; i < plot().m_faults.GetSize(); ++i)
    for (int& flag : plot().m_faults.GetAt(i)->m_loopFlags) flag = 0;
  plot().m_faults.GetAt(2)->m_loopFlags[4] = 1;
  automation::OnNextDialog([&](HWND dialog) {
    HWND list = GetDlgItem(dialog, 1008);
    auto items = automation::Items(list);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_TRUE(items[2].selected);
    SendMessageA(list, LB_SETSEL, TRUE, 0);   // chosen without loops: L1 and L1-L2
    SendMessageA(list, LB_SETSEL, FALSE, 2);  // no longer chosen: every loop cleared
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  Command(cmd::kFaultsList);
  const CFault* first = plot().m_faults.GetAt(0);
  EXPECT_EQ(first->m_loopFlags[0], 1);
  EXPECT_EQ(first->m_loopFlags[3], 1);
  for (int flag : plot().m_faults.GetAt(2)->m_loopFlags) EXPECT_EQ(flag, 0);
  // Select All with an empty list does nothing.
  int reads = 0;
  automation::OnNextDialog([&](HWND dialog) {
    automation::Click(GetDlgItem(dialog, 3));
    EXPECT_EQ(SendDlgItemMessageA(dialog, 1008, LB_GETSELCOUNT, 0, 0), 0);
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(RunListDialog(frame_->m_hWnd, "Empty", [&](HWND, int mode) { reads += mode == kListRead; }), IDOK);
  EXPECT_EQ(reads, 1);
}

}  // namespace
}  // namespace hexmire::testing
