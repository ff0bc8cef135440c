// The rulers' measuring cursors, the Load parameters, Options and STCND
// dialogs, and the legend window.
#include <algorithm>
#include <string>

#include "app_fixture.h"
#include "hexmire/Dialogs.h"
#include "hexmire/Legend.h"
#include "hexmire/Resources.h"
#include "platform/gdi/record.h"

namespace hexmire::testing {
namespace {

class ViewsTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_TRUE(Start());
    SetView(4, 300, 200);
  }
  CRulerView* Top() { return frame_->Splitter()->TopRuler(); }
  CRulerView* Left() { return frame_->Splitter()->LeftRuler(); }
};

TEST_F(ViewsTest, ARulerCursorDraggedPastTheEndStopsThere) {
  // Cursors off: pressing the ruler does nothing.
  automation::Drag(Top()->m_hWnd, POINT{340, 8}, POINT{360, 8});
  EXPECT_EQ(plot().m_rCursor[0], 0);
  EXPECT_EQ(GetCapture(), nullptr);
  Command(cmd::kRCursors);
  plot().m_rCursor[0] = 10;
  plot().m_rCursor[1] = 11;  // 4 pixels apart: a press between them takes cursor 0
  frame_->Redraw();
  RECT c;
  GetClientRect(Top()->m_hWnd, &c);
  automation::Drag(Top()->m_hWnd, POINT{342, 8}, POINT{c.right + 200, 8});
  double r, x;
  plot().ToWorld(c.right, 0, r, x);
  EXPECT_DOUBLE_EQ(plot().m_rCursor[0], r);
  EXPECT_EQ(plot().m_rCursor[1], 11);
  EXPECT_EQ(Top()->Grabbed(), -1);
  POINT pointer;
  GetCursorPos(&pointer);
  POINT edge{c.right, 8};
  ClientToScreen(Top()->m_hWnd, &edge);
  EXPECT_EQ(pointer.x, edge.x);  // the mouse pointer was held at the edge
  // The X cursors on the left ruler: dragged above the top, they stop at 0.
  Command(cmd::kXCursors);
  double before = plot().m_xCursor[1];
  POINT at = plot().ToDevice(0, plot().m_xCursor[0]);
  automation::Drag(Left()->m_hWnd, POINT{8, at.y}, POINT{8, -50});
  plot().ToWorld(0, 0, r, x);
  EXPECT_DOUBLE_EQ(plot().m_xCursor[0], x);
  EXPECT_EQ(plot().m_xCursor[1], before);
}

TEST_F(ViewsTest, TheRulersShowTheScaleWithTicksAtTheGridStep) {
  frame_->Redraw();
  std::vector<std::string> labels;
  for (const auto& r : tqv::ui::LastDrawing(Top()->m_hWnd))
    if (r.op == tqv::gdi::Op::Text) labels.push_back(r.text);
  // Scale 4, origin 300: the step is 15 ohm; labels from -75 to the right end.
  ASSERT_FALSE(labels.empty());
  EXPECT_EQ(labels.front(), "-75");
  EXPECT_EQ(labels[5], "0");
  EXPECT_EQ(labels[6], "15");
  // Zooming changes the spacing at the next drawing.
  automation::Drag(view_->m_hWnd, POINT{300, 200}, POINT{300, 200});
  labels.clear();
  for (const auto& r : tqv::ui::LastDrawing(Top()->m_hWnd))
    if (r.op == tqv::gdi::Op::Text) labels.push_back(r.text);
  EXPECT_NE(std::find(labels.begin(), labels.end(), "10"), labels.end());
}

TEST_F(ViewsTest, LoadParametersTakeTheLimitsAndRefuseBeyondThem) {
  struct Row {
    const char* angle;
    const char* reach;
    const char* refusal;  // the range message, or "" when taken
  };
  const Row rows[] = {
      {"89", "5000", ""},
      {"89.01", "10", "Enter a number between 0.01 and 89."},
      {"45", "5000.5", "Enter a number between 1e-05 and 5000."},
      {"abc", "10", "Enter a number."},
  };
  for (const Row& row : rows) {
    bool refused = *row.refusal != '\0';
    automation::OnNextDialog([&](HWND dialog) {
      EXPECT_FALSE(IsWindowEnabled(GetDlgItem(dialog, 1009)));
      ASSERT_TRUE(automation::SetCheck(GetDlgItem(dialog, 1017), true));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1009)));
      EXPECT_TRUE(IsWindowEnabled(GetDlgItem(dialog, 1026)));
      SetDlgItemTextA(dialog, 1010, row.angle);
      SetDlgItemTextA(dialog, 1009, row.reach);
      if (refused) automation::AnswerByText(row.refusal, IDOK);
      automation::Click(GetDlgItem(dialog, IDOK));
      if (refused) {
        // Still open, with the focus on the edit that is out of range.
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), std::string(row.angle) == "45" ? 1009 : 1010) << row.angle;
        automation::Click(GetDlgItem(dialog, IDCANCEL));
      }
    });
    settings().m_loadZoneMode = 0;
    Command(cmd::kLoadZone);
    EXPECT_EQ(settings().m_loadZoneMode, refused ? 0 : 1) << row.angle << " " << row.reach;
    if (!refused) {
      EXPECT_DOUBLE_EQ(settings().m_argLd, 89);
      EXPECT_DOUBLE_EQ(settings().m_rLd, 5000);
    } else {
      EXPECT_EQ(Boxes().back(), row.refusal);
    }
  }
  // The spin controls step the values within their limits.
  automation::OnNextDialog([&](HWND dialog) {
    ASSERT_TRUE(automation::SetCheck(GetDlgItem(dialog, 1017), true));
    SetDlgItemTextA(dialog, 1010, "88.5");
    PostMessageA(GetDlgItem(dialog, 1026), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(2, 1));
    automation::Pump();
    EXPECT_EQ(ItemText(dialog, 1010), "89");
    automation::Click(GetDlgItem(dialog, IDCANCEL));
  });
  Command(cmd::kLoadZone);
}

// Every label of the Load parameters dialog shows its whole text on its one
// line: laid out in the label's width and font, it needs no more height than
// the label has ("Load resistive reach:" wrapped into a second line that the
// label cut off).
TEST_F(ViewsTest, TheLoadParametersLabelsShowTheirWholeTexts) {
  automation::OnNextDialog([&](HWND dialog) {
    for (int id : {1002, 1001, 1014, 1003, 1004}) {
      HWND label = GetDlgItem(dialog, id);
      const std::string text = ItemText(dialog, id);
      SCOPED_TRACE(text);
      RECT client;
      GetClientRect(label, &client);
      HDC dc = GetDC(label);
      HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageA(label, WM_GETFONT, 0, 0)));
      RECT need{0, 0, client.right, 0};
      DrawTextA(dc, text.c_str(), -1, &need, DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX);
      SelectObject(dc, old);
      ReleaseDC(label, dc);
      EXPECT_LE(need.bottom, client.bottom) << "wraps into a line the label cuts off";
      EXPECT_LE(need.right, client.right);
    }
    automation::Click(GetDlgItem(dialog, IDCANCEL));
  });
  Command(cmd::kLoadZone);
}

TEST_F(ViewsTest, StcndNeedsAnAnswerInEveryRow) {
  std::vector<std::string> rows;
  for (int i = 0; i < 17; ++i) rows.push_back("Zone " + std::to_string(i + 1));
  std::vector<int> answers;
  // The first OK names the row without an answer.
  automation::AnswerByText("Choose STCNDZ or STCNDI for the zone \"Zone 16\".", IDOK);
  automation::OnNextDialog([&](HWND dialog) {
    // 16 rows at most; the label column is 6 pixels per character.
    EXPECT_NE(GetDlgItem(dialog, 2015), nullptr);
    EXPECT_EQ(GetDlgItem(dialog, 2016), nullptr);
    for (int k = 0; k < 15; ++k) automation::SetCheck(GetDlgItem(dialog, 2100 + 2 * k + (k % 2)), true);
    automation::Click(GetDlgItem(dialog, IDOK));
    // Row 16 has no answer: a box names it and the dialog stays (the
    // answers below come from the second OK).
    automation::SetCheck(GetDlgItem(dialog, 2100 + 31), true);
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  EXPECT_EQ(RunStcndDialog(frame_->m_hWnd, rows, answers), IDOK);
  ASSERT_EQ(answers.size(), 16u);
  EXPECT_EQ(answers[0], 0);
  EXPECT_EQ(answers[1], 1);
  EXPECT_EQ(answers[15], 1);
  EXPECT_EQ(Boxes(), (std::vector<std::string>{"Choose STCNDZ or STCNDI for the zone \"Zone 16\"."}));
}

TEST_F(ViewsTest, OptionsSetTheLegendOfPrintedAndCopiedImages) {
  automation::OnNextDialog([&](HWND dialog) {
    EXPECT_EQ(ItemText(dialog, 1001), "Print && Clipboard");
    EXPECT_EQ(IsDlgButtonChecked(dialog, 1017), BST_CHECKED);
    automation::SetCheck(GetDlgItem(dialog, 1011), true);
    automation::SetCheck(GetDlgItem(dialog, 1017), false);
    automation::Click(GetDlgItem(dialog, IDOK));
  });
  Command(cmd::kOptions);
  EXPECT_EQ(plot().m_legendPosition, 1);
  EXPECT_EQ(plot().m_legendInOutput, 0);
}

TEST_F(ViewsTest, TheLegendListsShownFiguresAndThickensSelectedOnes) {
  ShowGroups({0});
  Command(cmd::kLegend);
  CLegendDlg* legend = frame_->Legend();
  ASSERT_NE(legend, nullptr);
  EXPECT_TRUE(IsWindowVisible(legend->m_hWnd));
  auto items = automation::Items(legend->List());
  // ZM1 to ZM4 per loop phase to phase (zone 5 is off).
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(items[0].columns[0], "1\tZM1 Zone 1 Ph-Ph Loop");
  // Beside the plot: next to its right edge, level with its top, on the
  // screen (over the plot's right part where the screen ends first).
  RECT w, plotRect;
  GetWindowRect(legend->m_hWnd, &w);
  GetWindowRect(view_->m_hWnd, &plotRect);
  EXPECT_EQ(w.top, plotRect.top);
  EXPECT_EQ(w.left, std::min(plotRect.right, GetSystemMetrics(SM_CXSCREEN) - (w.right - w.left)));
  EXPECT_LE(w.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_LE(w.bottom, GetSystemMetrics(SM_CYSCREEN));
  // The TAB between a zone's number and its name moves the name to the tab
  // stop, 8 average characters on.
  frame_->Redraw();
  RedrawWindow(legend->List(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  bool first = false;
  std::vector<tqv::gdi::Record> texts;
  for (const auto& r : tqv::ui::LastDrawing(legend->List())) {
    if (r.op != tqv::gdi::Op::Text) continue;
    EXPECT_EQ(r.text.find('\t'), std::string::npos) << r.text;
    texts.push_back(r);
  }
  for (size_t i = 0; i + 1 < texts.size(); ++i) {
    first = first || (texts[i].text == "1" && texts[i + 1].text == "ZM1 Zone 1 Ph-Ph Loop" &&
                      texts[i + 1].points[0].x - texts[i].points[0].x == 8 * texts[i].font.charWidth);
  }
  EXPECT_TRUE(first) << "zone 1's row shows its number, a gap and its name";
  // A selected row draws its figure 3 wide.
  ASSERT_TRUE(automation::SelectListViewItem(legend->List(), 1));
  automation::Pump();
  frame_->Redraw();
  const CFigure* zm2 = plot().m_figures.FindByName("ZM2\t5");
  bool thick = false;
  for (const auto& r : tqv::ui::LastDrawing(view_->m_hWnd))
    thick = thick || (r.op == tqv::gdi::Op::Line && r.pen.color == zm2->m_colour && r.pen.width == 3);
  EXPECT_TRUE(thick);
  // Closing only hides it; the next use shows it again.
  SendMessageA(legend->m_hWnd, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindowVisible(legend->m_hWnd));
  for (int i = 0; i < plot().m_figures.GetSize(); ++i) EXPECT_EQ(frame_->IsFigureSelectedInLegend(i), 0);
  Command(cmd::kLegend);
  EXPECT_EQ(frame_->Legend(), legend);
}

TEST_F(ViewsTest, ALegendNameTooLongForItsColumnEndsInDots) {
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Arial");
  SelectObject(dc, font);
  // 8 pixels a character at height 16.
  EXPECT_EQ(ShortenToFit(dc, "Zone 1", 48), "Zone 1");
  EXPECT_EQ(ShortenToFit(dc, "Zone 1 phase to earth", 48), "Zon...");
  EXPECT_EQ(ShortenToFit(dc, "Zone 1", 20), "...");
  DeleteDC(dc);
  DeleteObject(font);
  // Drawn in the list: the row's name column shows the shortened text.
  ShowGroups({0});
  Command(cmd::kLegend);
  frame_->Redraw();
  HWND list = frame_->Legend()->List();
  SendMessageA(list, LVM_SETCOLUMNWIDTH, 1, 80);
  RedrawWindow(list, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
  bool dotted = false;
  for (const auto& r : tqv::ui::LastDrawing(list))
    dotted = dotted || (r.op == tqv::gdi::Op::Text && r.text.size() > 3 && r.text.substr(r.text.size() - 3) == "...");
  EXPECT_TRUE(dotted);
}

}  // namespace
}  // namespace hexmire::testing
