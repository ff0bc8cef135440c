// Texts in controls as standard controls draw them: TABs expanded to tab
// stops (labels, lists, list views, combo boxes, menus), texts wider than
// their place clipped or ended in "..." where the style says so, and the
// layout of a menu's window.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "platform/ui/controls.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

using tqv::gdi::Op;
using tqv::gdi::Record;
using tqv::ui::testing::UiTest;

INT_PTR TextDialogProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

HWND TextDialog(std::vector<DialogItem> items) {
  DialogTemplate t;
  t.caption = "Texts";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 300;
  t.cy = 200;
  t.items = std::move(items);
  return CreateDialogIndirectParamA(nullptr, &t, nullptr, TextDialogProc, 0);
}

// The text records a control draws when it paints.
std::vector<Record> DrawnTexts(HWND control) {
  InvalidateRect(control, nullptr, TRUE);
  UpdateWindow(control);
  std::vector<Record> out;
  for (const auto& r : tqv::ui::LastDrawing(control)) {
    if (r.op == Op::Text) out.push_back(r);
  }
  return out;
}

// The control font's average character width.
int AverageWidth(HWND control) {
  HDC dc = GetDC(control);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  ReleaseDC(control, dc);
  return tm.tmAveCharWidth;
}

void AddListText(HWND list, const char* text) { SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)); }

// A report list view's one column (its title and width) and one item.
void OneColumnView(HWND view, const char* title, int width, const char* text) {
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = width;
  col.pszText = const_cast<char*>(title);
  SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  LVITEMA item{};
  item.mask = LVIF_TEXT;
  item.pszText = const_cast<char*>(text);
  SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
}

TEST_F(UiTest, TabsInLabelsListsListViewsAndComboBoxesExpandToTabStops) {
  enum : int { kLabel = 101, kList, kStops, kListedStops, kView, kCombo };
  HWND dlg = TextDialog({
      MakeDialogItem("Static", "2\tPHS Phase selection", kLabel, SS_LEFT, 5, 5, 200, 10),
      MakeDialogItem("ListBox", "", kList, WS_BORDER, 5, 20, 200, 30),
      MakeDialogItem("ListBox", "", kStops, WS_BORDER | LBS_USETABSTOPS, 5, 55, 200, 30),
      MakeDialogItem("ListBox", "", kListedStops, WS_BORDER | LBS_USETABSTOPS, 5, 90, 200, 30),
      MakeDialogItem("SysListView32", "", kView, LVS_REPORT | WS_BORDER, 5, 125, 200, 40),
      MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWNLIST, 5, 170, 200, 80),
  });
  ASSERT_TRUE(dlg);
  const int stop = 8 * AverageWidth(GetDlgItem(dlg, kLabel));
  AddListText(GetDlgItem(dlg, kList), "2\tPHS");
  AddListText(GetDlgItem(dlg, kStops), "2\tPHS");
  const int every[] = {20};  // 20 quarters of the average character width
  EXPECT_TRUE(SendDlgItemMessageA(dlg, kStops, LB_SETTABSTOPS, 1, reinterpret_cast<LPARAM>(every)));
  AddListText(GetDlgItem(dlg, kListedStops), "a\tb\tc");
  const int listed[] = {12, 60};
  SendDlgItemMessageA(dlg, kListedStops, LB_SETTABSTOPS, 2, reinterpret_cast<LPARAM>(listed));
  OneColumnView(GetDlgItem(dlg, kView), "Zone", 180, "2\tPHS");
  SendDlgItemMessageA(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("2\tPHS"));
  SendDlgItemMessageA(dlg, kCombo, CB_SETCURSEL, 0, 0);
  const int avg = AverageWidth(GetDlgItem(dlg, kStops));

  struct Case {
    int id;
    std::vector<std::pair<std::string, int>> runs;  // text and left edge in the control
  };
  const Case cases[] = {
      {kLabel, {{"2", 0}, {"PHS Phase selection", stop}}},
      {kList, {{"2", 2}, {"PHS", 2 + stop}}},
      {kStops, {{"2", 2}, {"PHS", 2 + 20 * avg / 4}}},
      {kListedStops, {{"a", 2}, {"b", 2 + 12 * avg / 4}, {"c", 2 + 60 * avg / 4}}},
      {kView, {{"Zone", 4}, {"2", 4}, {"PHS", 4 + stop}}},
      {kCombo, {{"2", 3}, {"PHS", 3 + stop}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    std::vector<Record> texts = DrawnTexts(GetDlgItem(dlg, c.id));
    ASSERT_EQ(texts.size(), c.runs.size());
    for (size_t i = 0; i < texts.size(); ++i) {
      EXPECT_EQ(texts[i].text, c.runs[i].first);
      EXPECT_EQ(texts[i].points[0].x, c.runs[i].second) << texts[i].text;
    }
  }
  DestroyWindow(dlg);
}

// A text wider than its place is clipped there, or ends in "..." where the
// control's style says so; it is never condensed into it.
TEST_F(UiTest, TextsWiderThanTheirPlaceAreClippedOrEndInDots) {
  enum : int { kPlain = 101, kEnd, kPath, kWord, kView };
  const std::string path = "C:\\WINDOWS\\SYSTEM32\\drivers\\etc\\hosts.txt";
  HWND dlg = TextDialog({
      MakeDialogItem("Static", "WINDOWS", kPlain, SS_LEFT, 5, 5, 31, 10),
      MakeDialogItem("Static", "Installation level of the relay", kEnd, SS_LEFT | SS_ENDELLIPSIS, 5, 20, 60, 10),
      MakeDialogItem("Static", path.c_str(), kPath, SS_LEFT | SS_PATHELLIPSIS, 5, 35, 80, 10),
      MakeDialogItem("Static", "Installation level of the relay", kWord, SS_LEFT | SS_WORDELLIPSIS, 5, 50, 60, 20),
      MakeDialogItem("SysListView32", "", kView, LVS_REPORT | WS_BORDER, 5, 75, 200, 40),
  });
  ASSERT_TRUE(dlg);
  // A plain label keeps its text whole and clips it at its edge.
  HWND plain = GetDlgItem(dlg, kPlain);
  std::vector<Record> texts = DrawnTexts(plain);
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "WINDOWS");
  RECT client;
  GetClientRect(plain, &client);
  ASSERT_TRUE(texts[0].clipped);
  EXPECT_LE(texts[0].clip.right, client.right);
  // The ellipsis styles: one line (no word wrapping) ending in "...", or a
  // path's start and its last part.
  for (int id : {kEnd, kWord}) {
    SCOPED_TRACE(id);
    texts = DrawnTexts(GetDlgItem(dlg, id));
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0].text.rfind("Installation", 0), 0u) << texts[0].text;
    EXPECT_EQ(texts[0].text.substr(texts[0].text.size() - 3), "...");
  }
  texts = DrawnTexts(GetDlgItem(dlg, kPath));
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].text.find("...\\hosts.txt"), std::string::npos) << texts[0].text;
  EXPECT_EQ(texts[0].text.rfind("C:\\", 0), 0u) << texts[0].text;
  // A list view's cell ends in "...".
  HWND view = GetDlgItem(dlg, kView);
  OneColumnView(view, "Folder", 60, "WINDOWS ZENTRIX MOVAN");
  texts = DrawnTexts(view);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[1].text.substr(texts[1].text.size() - 3), "...") << texts[1].text;
  HDC dc = GetDC(view);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(view, WM_GETFONT, 0, 0)));
  EXPECT_LE(tqv::gdi::DrawnTextExtent(dc, texts[1].text), 60 - 8);
  ReleaseDC(view, dc);
  DestroyWindow(dlg);
}

// A menu's window: every row holds its whole line (the font's height and
// padding, so descenders and the mnemonic's underline), its client area is
// the rows, and accelerators stand in a column of their own, as wide as
// the widest; every text gets the room it takes as drawn.
TEST_F(UiTest, AMenusRowsHoldWholeLinesAndItsAcceleratorsAColumn) {
  using tqv::ui::detail::MenuItem;
  auto item = [](const char* text) {
    MenuItem it;
    it.flags = MF_STRING;
    it.text = text;
    return it;
  };
  MenuItem separator;
  separator.flags = MF_SEPARATOR;
  const std::vector<MenuItem> items = {item("&Open\tCtrl+O"), item("&Save gjpqy\tCtrl+S"), separator,
                                       item("Print &all WINDOWS\tCtrl+Shift+P"), item("E&xit\bAlt+F4")};
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  tqv::ui::detail::MenuLayout layout = tqv::ui::detail::LayOutMenu(items, dc);
  ASSERT_EQ(layout.rows.size(), items.size());
  int y = 0;
  for (size_t i = 0; i < items.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(layout.rows[i].top, y);
    int h = layout.rows[i].bottom - layout.rows[i].top;
    if (items[i].flags & MF_SEPARATOR) {
      EXPECT_GT(h, 0);
    } else {
      EXPECT_GE(h, tm.tmHeight + 2);  // the line, its underline below the base line and padding
    }
    EXPECT_EQ(layout.rows[i].right, layout.window.cx - 2);
    y = layout.rows[i].bottom;
  }
  EXPECT_EQ(layout.window.cy, y + 2);  // the rows and the border, no more, no less
  auto room = [&](const char* t) {
    SIZE sz{};
    GetTextExtentPoint32A(dc, t, static_cast<int>(std::strlen(t)), &sz);
    return std::max<int>(sz.cx, tqv::gdi::DrawnTextExtent(dc, t));
  };
  EXPECT_GE(layout.textRight - layout.textLeft, room("Print all WINDOWS"));
  EXPECT_GE(layout.accelLeft, layout.textRight);
  EXPECT_GE(layout.accelRight - layout.accelLeft, room("Ctrl+Shift+P"));
  EXPECT_LE(layout.accelRight, layout.window.cx - 2);
  DeleteDC(dc);

  // The window a menu opens in has that client area: its border is one line.
  HWND popup = CreateWindowExA(WS_EX_TOPMOST, "Static", "", WS_POPUP | WS_BORDER, 10, 10, layout.window.cx,
                               layout.window.cy, nullptr, nullptr, nullptr, nullptr);
  RECT client;
  GetClientRect(popup, &client);
  EXPECT_EQ(client.bottom, y);
  EXPECT_EQ(client.right, layout.window.cx - 2);
  DestroyWindow(popup);
}

}  // namespace
