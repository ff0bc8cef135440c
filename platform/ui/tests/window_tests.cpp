// Main windows: geometry, messages, painting, menus, accelerators, bars,
// tree and list views, and the snapshot to PNG.
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/fs/files.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/controls.h"
#include "platform/ui/icons.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/model.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
using tqv::ui::testing::AddNode;
using tqv::ui::testing::UiTest;

// Child control IDs run 1 to 4 (toolbar 1, status 2, tree 3, list 4) and command IDs 100 to 103.
// The child IDs show up after the '#' in the DescribeTree text, and the command IDs show up in the
// "command id/code" events.
enum : int { kToolbar = 1, kStatus, kTree, kList, kCmdOpen = 100, kCmdPrint, kCmdCompare, kCmdExit };

// The record MainProc writes and the tests read. messages holds every message ID in arrival order.
// events holds text lines for the commands, notifications and input MainProc reports. width/height
// hold the last WM_SIZE client size. The four handles are filled in by CreateChildren.
struct Log {
  std::vector<UINT> messages;
  std::vector<std::string> events;
  int width = 0, height = 0;
  HWND toolbar = nullptr, status = nullptr, tree = nullptr, list = nullptr;
};
// The window procedures have no per-window data and reach the fixture's Log through this pointer.
// It must be set before CreateWindowExA, because WM_CREATE and the first WM_SIZE are handled
// inside that call and dereference it.
Log* g_log = nullptr;

// The toolbar and status bar place themselves when sent a bare WM_SIZE, so they are sized first
// and then measured. The tree takes a fixed 200-pixel strip between them. The list starts at 204,
// leaving a 4-pixel gap. For example, a 694-wide client gives the list 694 - 204 = 490, which is
// what the geometry test expects.
void Layout(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  SendMessageA(g_log->toolbar, WM_SIZE, 0, 0);
  SendMessageA(g_log->status, WM_SIZE, 0, 0);
  RECT tb, sb;
  GetWindowRect(g_log->toolbar, &tb);
  GetWindowRect(g_log->status, &sb);
  // top is the toolbar's height; bottom is the client bottom less the status bar's height. Tree
  // and list both span the gap between them.
  int top = tb.bottom - tb.top, bottom = c.bottom - (sb.bottom - sb.top);
  MoveWindow(g_log->tree, 0, top, 200, bottom - top, TRUE);
  MoveWindow(g_log->list, 204, top, c.right - 204, bottom - top, TRUE);
}

// The first call inserts the row with lParam set to its row index, which the LVM_SORTITEMS
// comparator later receives. The same struct is then reused to set the texts of columns 1 and 2 on
// that row.
void AddRow(HWND lv, int i, const char* a, const char* b, const char* c) {
  LVITEMA it;
  it.mask = LVIF_TEXT | LVIF_PARAM;
  it.iItem = i;
  it.lParam = i;
  it.pszText = const_cast<char*>(a);
  SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  it.iSubItem = 1;
  it.pszText = const_cast<char*>(b);
  SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  it.iSubItem = 2;
  it.pszText = const_cast<char*>(c);
  SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
}

// Called from WM_CREATE. It stores every child handle in g_log before returning, so the WM_SIZE
// that follows creation finds all four handles set when it runs Layout.
void CreateChildren(HWND hwnd) {
  Log& log = *g_log;
  log.toolbar = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, 0, 0, 0, 0, hwnd,
                                reinterpret_cast<HMENU>(kToolbar), nullptr, nullptr);
  TBBUTTON buttons[5];
  // A zero command marks a separator, so buttons 1 and 4 are separators. iBitmap = i picks each
  // button's image by position.
  int cmds[5] = {kCmdOpen, 0, kCmdPrint, kCmdCompare, 0};
  for (int i = 0; i < 5; ++i) {
    buttons[i].iBitmap = i;
    buttons[i].idCommand = cmds[i];
    buttons[i].fsState = TBSTATE_ENABLED;
    buttons[i].fsStyle = cmds[i] ? TBSTYLE_BUTTON : TBSTYLE_SEP;
  }
  // The Compare button becomes a check button. One click leaves it checked, which the menus test
  // asserts with TB_ISBUTTONCHECKED.
  buttons[3].fsStyle = TBSTYLE_CHECK;
  // For a separator, iBitmap gives its width. That leaves 130 pixels for the 120-wide combo placed
  // 4 pixels into it.
  buttons[4].iBitmap = 130;  // room for the embedded combo box
  // The struct size has to be sent before TB_ADDBUTTONSA so the toolbar reads the TBBUTTON array
  // correctly.
  SendMessageA(log.toolbar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(log.toolbar, TB_ADDBUTTONSA, 5, reinterpret_cast<LPARAM>(buttons));
  RECT slot;
  // Index 4 is the wide separator. The combo is created as a toolbar child inside that slot, so it
  // moves with the toolbar. Its created height of 100 is the height of its dropped list, not its
  // closed height.
  SendMessageA(log.toolbar, TB_GETITEMRECT, 4, reinterpret_cast<LPARAM>(&slot));
  HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, slot.left + 4, 3, 120,
                               100, log.toolbar, reinterpret_cast<HMENU>(200), nullptr, nullptr);
  SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Setting group 1"));
  SendMessageA(combo, CB_SETCURSEL, 0, 0);

  log.status = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, hwnd,
                               reinterpret_cast<HMENU>(kStatus), nullptr, nullptr);
  // Each entry is a part's right edge: part 0 ends at 300, part 1 at 450, and -1 stretches the
  // last part to the bar's right edge. DescribeTree later reports parts=3 with [0]="Ready".
  int parts[3] = {300, 450, -1};
  SendMessageA(log.status, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(parts));
  SendMessageA(log.status, SB_SETTEXTA, 0, reinterpret_cast<LPARAM>("Ready"));
  SendMessageA(log.status, SB_SETTEXTA, 1, reinterpret_cast<LPARAM>("COM1 9600"));
  SendMessageA(log.status, SB_SETTEXTA, 2, reinterpret_cast<LPARAM>("Offline"));

  log.tree = CreateWindowExA(WS_EX_CLIENTEDGE, WC_TREEVIEWA, "",
                             WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 0, 0, 0, 0,
                             hwnd, reinterpret_cast<HMENU>(kTree), nullptr, nullptr);
  // The tree holds five items: the station, Bay E01 with its two protection children, and Bay E02.
  // The list test expects items=5.
  HTREEITEM station = AddNode(log.tree, TVI_ROOT, "Substation North");
  HTREEITEM bay = AddNode(log.tree, station, "Bay E01");
  AddNode(log.tree, bay, "Distance protection");
  AddNode(log.tree, bay, "Overcurrent protection");
  AddNode(log.tree, station, "Bay E02");
  // Both branches are expanded, so every item is visible and the path "Substation North\Bay E02"
  // can be selected by the automation helpers.
  SendMessageA(log.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(station));
  SendMessageA(log.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(bay));

  log.list = CreateWindowExA(WS_EX_CLIENTEDGE, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, 0, 0, 0, 0,
                             hwnd, reinterpret_cast<HMENU>(kList), nullptr, nullptr);
  // With wParam 0 as the mask, all extended styles are affected. Full-row selection is what lets
  // the snapshot test find the highlight at x + 350, well past the 200-wide first column.
  SendMessageA(log.list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  const char* heads[3] = {"Parameter", "Value", "Unit"};
  for (int i = 0; i < 3; ++i) {
    LVCOLUMNA col;
    col.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
    // Columns are 200, 100 and 100 wide; only the Value column is right-aligned.
    col.cx = i == 0 ? 200 : 100;
    col.fmt = i == 1 ? LVCFMT_RIGHT : LVCFMT_LEFT;
    col.pszText = const_cast<char*>(heads[i]);
    SendMessageA(log.list, LVM_INSERTCOLUMNA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&col));
  }
  // The four rows get lParams 0 to 3, their insertion order.
  AddRow(log.list, 0, "Zone 1 reach", "12.50", "Ohm");
  AddRow(log.list, 1, "Zone 1 delay", "0.00", "s");
  AddRow(log.list, 2, "Zone 2 reach", "20.00", "Ohm");
  AddRow(log.list, 3, "Zone 2 delay", "0.40", "s");
}

// Every message ID is logged before dispatch, so the tests can check ordering such as WM_CREATE
// before WM_SIZE. Messages handled here return 0; all others go to DefWindowProcA.
LRESULT MainProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Log& log = *g_log;
  log.messages.push_back(msg);
  switch (msg) {
    case WM_CREATE: CreateChildren(hwnd); return 0;
    case WM_SIZE:
      log.width = LOWORD(lParam);
      log.height = HIWORD(lParam);
      // The guard skips Layout while the children do not exist yet.
      if (log.toolbar) Layout(hwnd);
      return 0;
    case WM_COMMAND:
      // Events read "command id/code". In the tests the code is 0 for menu picks and toolbar
      // clicks, and 1 for the accelerator and the splitter's notification.
      log.events.push_back("command " + std::to_string(LOWORD(wParam)) + "/" + std::to_string(HIWORD(wParam)));
      // Exit destroys the frame from inside the command, so TearDown checks IsWindow before
      // destroying it again.
      if (LOWORD(wParam) == kCmdExit) DestroyWindow(hwnd);
      return 0;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      // The toolbar's tooltip asks the parent for its text. idFrom is the button's command: Print
      // gets its own text, and any other button gets "Open". The text is copied into the struct's
      // own szText buffer, and lpszText is pointed at it.
      if (hdr->code == TTN_NEEDTEXTA) {
        auto* tt = reinterpret_cast<NMTTDISPINFOA*>(lParam);
        std::strcpy(tt->szText, hdr->idFrom == kCmdPrint ? "Print the settings" : "Open");
        tt->lpszText = tt->szText;
        return 0;
      }
      // Logs the clicked column's index, for example "column 1" after a click on the Value header.
      if (hdr->code == LVN_COLUMNCLICK) {
        log.events.push_back("column " + std::to_string(reinterpret_cast<NMLISTVIEW*>(lParam)->iSubItem));
      }
      // Only these notification codes are logged. Any other notification returns 0 without an
      // event.
      if (hdr->code == TVN_SELCHANGEDA) log.events.push_back("tree selection");
      if (hdr->code == TVN_ITEMEXPANDINGA) log.events.push_back("tree expanding");
      return 0;
    }
    case WM_CONTEXTMENU: log.events.push_back("context menu"); return 0;
    // A nonzero wParam means the application is being activated.
    case WM_ACTIVATEAPP: log.events.push_back(wParam ? "app active" : "app inactive"); return 0;
    case WM_KEYDOWN:
      // GetKeyState's high bit, which makes the value negative, means Ctrl is held. So 'S' pressed
      // with Ctrl logs "key 83 ctrl".
      log.events.push_back("key " + std::to_string(wParam) + (GetKeyState(VK_CONTROL) < 0 ? " ctrl" : ""));
      return 0;
    case WM_LBUTTONDOWN:
    case WM_MOUSEMOVE:
    case WM_LBUTTONUP:
      // Coordinates are cast to SHORT so that positions left of or above the client keep their
      // minus sign. For example, a Shift-drag start logs "down 300,100 shift".
      log.events.push_back(std::string(msg == WM_LBUTTONDOWN ? "down" : msg == WM_MOUSEMOVE ? "move" : "up") + " " +
                           std::to_string(static_cast<SHORT>(LOWORD(lParam))) + "," +
                           std::to_string(static_cast<SHORT>(HIWORD(lParam))) +
                           ((wParam & MK_SHIFT) ? " shift" : ""));
      return 0;
    // The paint handler draws a single line from 0,0 to 10,10. The painting test expects exactly
    // the class-background fill followed by this line.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      MoveToEx(dc, 0, 0, nullptr);
      LineTo(dc, 10, 10);
      EndPaint(hwnd, &ps);
      return 0;
    }
    // The destroy is logged before TearDown clears g_log. No quit message is posted.
    case WM_DESTROY: log.events.push_back("destroy"); return 0;
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// The bar has three items: a File popup (Open, Print, a separator, Exit), an Online popup whose
// only item, Compare, starts greyed, and a plain Help command, 999. The text after the tab in
// Open's label is the shortcut shown beside it.
HMENU MainMenu() {
  HMENU bar = CreateMenu();
  HMENU file = CreatePopupMenu();
  AppendMenuA(file, MF_STRING, kCmdOpen, "&Open...\tCtrl+O");
  AppendMenuA(file, MF_STRING, kCmdPrint, "&Print...");
  AppendMenuA(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(file, MF_STRING, kCmdExit, "E&xit");
  HMENU online = CreatePopupMenu();
  AppendMenuA(online, MF_STRING | MF_GRAYED, kCmdCompare, "&Compare with terminal");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), "&File");
  AppendMenuA(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(online), "&Online");
  AppendMenuA(bar, MF_STRING, 999, "&Help");
  return bar;
}

// Every test on this fixture starts with the 900x560 frame at 20,30, its menu and its children
// already created, and with log_ filled by the creation messages.
class MainWindowTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    // Must come before CreateWindowExA; see g_log.
    g_log = &log_;
    WNDCLASSA wc;
    wc.lpfnWndProc = MainProc;
    // A class brush given as a system colour index plus one paints the background in that system
    // colour. The painting test checks COLOR_BTNFACE.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = "TestMainFrame";
    ASSERT_NE(RegisterClassA(&wc), 0);
    hwnd_ = CreateWindowExA(0, "TestMainFrame", "Parameter tool - Station North", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                            20, 30, 900, 560, nullptr, MainMenu(), nullptr, nullptr);
    ASSERT_NE(hwnd_, nullptr);
  }
  // A test may already have destroyed the frame through Exit, hence the IsWindow check. g_log is
  // cleared only after DestroyWindow, because MainProc still logs during destruction.
  void TearDown() override {
    if (IsWindow(hwnd_)) DestroyWindow(hwnd_);
    g_log = nullptr;
    UiTest::TearDown();
  }
  Log log_;
  HWND hwnd_ = nullptr;
};

// The expected numbers assume a 3-pixel frame, a 20-pixel caption and a 20-pixel menu bar. Client
// width is 900 - 6 = 894 and height is 560 - 6 - 40 = 514. The client origin on screen is x 20 + 3
// = 23 and y 30 + 3 + 20 + 20 = 73. The status bar ends flush with the client bottom.
TEST_F(MainWindowTest, GeometryAndTheFirstMessages) {
  // WM_CREATE first, then the first WM_SIZE with the client size.
  ASSERT_GE(log_.messages.size(), 3u);
  auto create = std::find(log_.messages.begin(), log_.messages.end(), WM_CREATE);
  auto size = std::find(log_.messages.begin(), log_.messages.end(), WM_SIZE);
  EXPECT_LT(create, size);
  RECT c;
  ASSERT_TRUE(GetClientRect(hwnd_, &c));
  EXPECT_EQ(c.right, 900 - 6);
  EXPECT_EQ(c.bottom, 560 - 6 - 20 - 20);  // frame, caption, menu bar
  EXPECT_EQ(log_.width, c.right);
  RECT wr;
  GetWindowRect(hwnd_, &wr);
  EXPECT_EQ(wr.left, 20);
  POINT p{0, 0};
  ClientToScreen(hwnd_, &p);
  EXPECT_EQ(p.x, 23);
  EXPECT_EQ(p.y, 30 + 3 + 20 + 20);
  RECT sb;
  GetWindowRect(log_.status, &sb);
  EXPECT_EQ(sb.bottom, wr.top + 3 + 20 + 20 + c.bottom);

  // Z-order among siblings: the tree brought to the top is found first at a
  // point it shares with a window created after it.
  HWND over = CreateWindowExA(0, "Static", "over", WS_CHILD | WS_VISIBLE, 0, 60, 100, 30, hwnd_, nullptr, nullptr,
                              nullptr);
  // Client point 10,70 lies in both the tree, which spans x 0 to 200 below the toolbar, and
  // 'over', which spans y 60 to 90. The sibling created later is found first until the tree is
  // raised.
  EXPECT_EQ(ChildWindowFromPoint(hwnd_, POINT{10, 70}), over);
  SetWindowPos(log_.tree, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildWindowFromPoint(hwnd_, POINT{10, 70}), log_.tree);
  SetWindowPos(log_.tree, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  EXPECT_EQ(ChildWindowFromPoint(hwnd_, POINT{10, 70}), over);
  DestroyWindow(over);

  // A 700-wide window has a 694-wide client, and Layout gives the list 694 - 204 = 490.
  automation::Resize(hwnd_, 700, 400);
  GetClientRect(hwnd_, &c);
  EXPECT_EQ(log_.width, 694);
  RECT lr;
  GetWindowRect(log_.list, &lr);
  EXPECT_EQ(lr.right - lr.left, 694 - 204);
}

// InvalidateRect with erase TRUE leaves a pending update region. Pump dispatches WM_PAINT, after
// which the region is empty. LastDrawing returns what that paint recorded: the background fill
// from the class brush, then MainProc's line ending at x 10.
TEST_F(MainWindowTest, PaintingRecordsWhatTheWindowDrew) {
  InvalidateRect(hwnd_, nullptr, TRUE);
  RECT upd;
  EXPECT_TRUE(GetUpdateRect(hwnd_, &upd, FALSE));
  automation::Pump();
  auto drawn = tqv::ui::LastDrawing(hwnd_);
  ASSERT_EQ(drawn.size(), 2u);  // the class background, then the window's line
  EXPECT_EQ(drawn[0].op, tqv::gdi::Op::FillRect);
  EXPECT_EQ(drawn[0].brush.color, GetSysColor(COLOR_BTNFACE));
  EXPECT_EQ(drawn[1].op, tqv::gdi::Op::Line);
  EXPECT_EQ(drawn[1].points[1].x, 10);
  EXPECT_FALSE(GetUpdateRect(hwnd_, &upd, FALSE));
  // Drawing through GetDC outside WM_PAINT is recorded per DC and read back with Records. Only the
  // one rectangle appears.
  HDC dc = GetDC(hwnd_);
  Rectangle(dc, 5, 5, 50, 40);
  const auto& recs = tqv::gdi::Records(dc);
  ASSERT_EQ(recs.size(), 1u);
  EXPECT_EQ(recs[0].rect.right, 50);
  ReleaseDC(hwnd_, dc);
}

// The menu bar has three items, and Print is at position 1 of the File popup.
TEST_F(MainWindowTest, MenusCommandsAcceleratorsAndToolbar) {
  HMENU bar = GetMenu(hwnd_);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(GetMenuItemCount(bar), 3);
  HMENU file = GetSubMenu(bar, 0);
  EXPECT_EQ(GetMenuItemID(file, 1), static_cast<UINT>(kCmdPrint));
  char text[64];
  GetMenuStringA(bar, kCmdOpen, text, sizeof(text), MF_BYCOMMAND);
  EXPECT_STREQ(text, "&Open...\tCtrl+O");
  // PickMenuItem refuses a greyed item and sends no command, so the first event in 'want' comes
  // from the pick after the item is enabled.
  EXPECT_FALSE(automation::PickMenuItem(hwnd_, kCmdCompare));  // greyed
  EnableMenuItem(bar, kCmdCompare, MF_BYCOMMAND | MF_ENABLED);
  // CheckMenuItem returns the item's previous check state, which is unchecked here.
  EXPECT_EQ(CheckMenuItem(bar, kCmdCompare, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_TRUE(GetMenuState(bar, kCmdCompare, MF_BYCOMMAND) & MF_CHECKED);
  EXPECT_TRUE(automation::PickMenuItem(hwnd_, kCmdCompare));
  // A by-command lookup on the bar finds Print inside the File popup. The renamed text is then
  // read back by position 1 of that popup.
  ModifyMenuA(bar, kCmdPrint, MF_BYCOMMAND | MF_STRING, kCmdPrint, "&Print all...");
  GetMenuStringA(file, 1, text, sizeof(text), MF_BYPOSITION);
  EXPECT_STREQ(text, "&Print all...");
  InsertMenuA(file, 0, MF_BYPOSITION | MF_STRING, 150, "&New");
  EXPECT_EQ(GetMenuItemID(file, 0), 150u);
  // Deleting command 150 through the bar removes the item just inserted into File, so File is back
  // to 4 items.
  DeleteMenu(bar, 150, MF_BYCOMMAND);
  EXPECT_EQ(GetMenuItemCount(file), 4);

  // Ctrl+O maps to Open. With Ctrl up, TranslateAcceleratorA returns 0. After SetKeyDown it
  // returns 1 and sends the command with code 1, which is the "command 100/1" event. Ctrl is
  // released afterwards so later GetKeyState reads are not affected.
  ACCEL keys[1] = {{FVIRTKEY | FCONTROL, 'O', kCmdOpen}};
  HACCEL table = CreateAcceleratorTableA(keys, 1);
  MSG msg;
  msg.hwnd = hwnd_;
  msg.message = WM_KEYDOWN;
  msg.wParam = 'O';
  EXPECT_EQ(TranslateAcceleratorA(hwnd_, table, &msg), 0);  // no Ctrl
  tqv::ui::detail::SetKeyDown(VK_CONTROL, true);
  EXPECT_EQ(TranslateAcceleratorA(hwnd_, table, &msg), 1);
  tqv::ui::detail::SetKeyDown(VK_CONTROL, false);
  DestroyAcceleratorTable(table);

  // Toolbar clicks send commands with code 0. A click on the disabled Open button returns false
  // and logs nothing.
  EXPECT_TRUE(automation::ClickToolbarButton(log_.toolbar, kCmdPrint));
  EXPECT_TRUE(automation::ClickToolbarButton(log_.toolbar, kCmdCompare));
  EXPECT_TRUE(SendMessageA(log_.toolbar, TB_ISBUTTONCHECKED, kCmdCompare, 0));
  SendMessageA(log_.toolbar, TB_ENABLEBUTTON, kCmdOpen, FALSE);
  EXPECT_FALSE(automation::ClickToolbarButton(log_.toolbar, kCmdOpen));
  // The tool tip text comes from the frame.
  EXPECT_EQ(automation::ToolTipText(log_.toolbar, kCmdPrint), "Print the settings");

  // In order: the menu pick of Compare, the accelerator for Open, then the toolbar's Print and
  // Compare. The tooltip query adds no event.
  std::vector<std::string> want = {"command 102/0", "command 100/1", "command 101/0", "command 102/0"};
  EXPECT_EQ(log_.events, want);
  // Exit goes through MainProc's DestroyWindow, so the frame is gone before TearDown runs.
  EXPECT_TRUE(automation::PickMenuItem(hwnd_, kCmdExit));
  EXPECT_FALSE(IsWindow(hwnd_));
}

// Selecting Bay E02 logs only "tree selection". Its branch was expanded at creation, so no "tree
// expanding" event is logged.
TEST_F(MainWindowTest, TreeListAndInputMessages) {
  ASSERT_TRUE(automation::SelectTreeItem(log_.tree, "Substation North\\Bay E02"));
  ASSERT_TRUE(automation::ClickColumnHeader(log_.list, 1));
  ASSERT_TRUE(automation::SelectListViewItem(log_.list, 2));
  EXPECT_EQ(SendMessageA(log_.list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 2);
  EXPECT_EQ(SendMessageA(log_.list, LVM_GETSELECTEDCOUNT, 0, 0), 1);
  char buf[32];
  LVITEMA it;
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = sizeof(buf);
  // LVM_GETITEMTEXTA takes the row in wParam and the column in iSubItem. Row 3, column 1 is
  // "0.40".
  SendMessageA(log_.list, LVM_GETITEMTEXTA, 3, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "0.40");
  // Sorting by the items' data, descending.
  SendMessageA(log_.list, LVM_SORTITEMS, 0,
               reinterpret_cast<LPARAM>(+[](LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(b - a); }));
  it.iSubItem = 0;
  SendMessageA(log_.list, LVM_GETITEMTEXTA, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "Zone 2 delay");

  automation::RightClick(log_.list, POINT{10, 30});
  automation::Activate(hwnd_);
  EXPECT_EQ(GetForegroundWindow(), hwnd_);
  automation::PressKey(hwnd_, 'S', automation::kControl);
  // The drag shows up as down at the start, a move at the midpoint 320,110, a move at the end,
  // then up. Each event carries Shift, as the expected list shows.
  automation::Drag(hwnd_, POINT{300, 100}, POINT{340, 120}, automation::kShift);
  std::vector<std::string> want = {"tree selection", "column 1",      "context menu", "app active", "key 83 ctrl",
                                   "down 300,100 shift", "move 320,110 shift", "move 340,120 shift",
                                   "up 340,120 shift"};
  EXPECT_EQ(log_.events, want);
  // DescribeTree names each control as class#id, using the IDs from the enum: the tree is #3 and
  // the status bar is #2.
  std::string tree = automation::DescribeTree(hwnd_);
  EXPECT_NE(tree.find("SysTreeView32#3 items=5 selected=\"Substation North\\Bay E02\""), std::string::npos) << tree;
  EXPECT_NE(tree.find("msctls_statusbar32#2 parts=3 [0]=\"Ready\""), std::string::npos) << tree;
}

// The first child of the root, Bay E01, is selected in the tree, and list row 1 is selected.
TEST_F(MainWindowTest, SnapshotIsAReadablePicture) {
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(log_.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  HTREEITEM bay = reinterpret_cast<HTREEITEM>(
      SendMessageA(log_.tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(root)));
  SendMessageA(log_.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(bay));
  LVITEMA st;
  st.state = LVIS_SELECTED;
  st.stateMask = LVIS_SELECTED;
  SendMessageA(log_.list, LVM_SETITEMSTATE, 1, reinterpret_cast<LPARAM>(&st));
  std::string png = (machine_.root() / "main.png").string();
  ASSERT_TRUE(tqv::ui::SaveWindowPng(hwnd_, png));
  std::string bytes;
  ASSERT_TRUE(tqv::fs::ReadFileBytes(png, bytes));
  // The PNG signature has the ASCII letters "PNG" at bytes 1 to 3.
  EXPECT_EQ(bytes.substr(1, 3), "PNG");
  // RenderWindow covers the whole 900x560 window, frame and caption included. Point 600,12 lies in
  // the caption, which is grey until the window is activated and navy after.
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(hwnd_);
  ASSERT_EQ(px.width, 900);
  ASSERT_EQ(px.height, 560);
  EXPECT_EQ(px.at(600, 12), 0xFF808080u);  // caption bar beyond the title: never activated
  SetForegroundWindow(hwnd_);
  automation::Pump();
  px = tqv::ui::RenderWindow(hwnd_);
  EXPECT_EQ(px.at(600, 12), 0xFF000080u);  // the active window's
  // The selected list row is highlighted across the row.
  RECT lr;
  GetWindowRect(log_.list, &lr);
  // Window coordinates are the list's screen position less the window origin 20,30, plus its
  // 2-pixel client edge. x goes 350 further, past the 200-wide first column. y goes past the
  // 20-pixel header and the 16-pixel row 0 to the middle of row 1.
  int x = lr.left - 20 + 2 + 350, y = lr.top - 30 + 2 + 20 + 16 + 8;
  EXPECT_EQ(px.at(x, y), 0xFF000080u);
  // If the environment variable names a path, the rendered picture is also saved there as a PNG.
  if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) {
    tqv::gdi::SavePixelsPng(px, keep);
  }
}

// Dragging a vertical splitter 30 pixels right and 10 down moves it only sideways. It releases the
// mouse capture, leaves the west-east sizing cursor, and sends its parent WM_COMMAND with its ID
// 77 and code 1.
TEST_F(MainWindowTest, SplitterDragMovesTheBarAndTellsTheParent) {
  HWND bar = CreateWindowExA(0, WC_SPLITTERA, "", WS_CHILD | WS_VISIBLE | SBS_VERT, 200, 30, 4, 300, hwnd_,
                             reinterpret_cast<HMENU>(77), nullptr, nullptr);
  ASSERT_NE(bar, nullptr);
  RECT before, after;
  GetWindowRect(bar, &before);
  automation::Drag(bar, POINT{2, 50}, POINT{32, 60});
  GetWindowRect(bar, &after);
  EXPECT_EQ(after.left - before.left, 30);
  EXPECT_EQ(after.top, before.top);
  EXPECT_EQ(GetCapture(), nullptr);
  ASSERT_FALSE(log_.events.empty());
  EXPECT_EQ(log_.events.back(), "command 77/1");
  EXPECT_EQ(GetCursor(), LoadCursorA(nullptr, IDC_SIZEWE));
}

TEST_F(MainWindowTest, ImageListsCutStripsAndDrawIntoViews) {
  // The 48x16 strip is magenta with a red, a green and a blue 8x8 square, one in each 16-pixel
  // cell at offsets 4 to 12.
  HBITMAP strip = CreateCompatibleBitmap(nullptr, 48, 16);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, strip);
  RECT all{0, 0, 48, 16};
  HBRUSH magenta = CreateSolidBrush(RGB(255, 0, 255));
  FillRect(dc, &all, magenta);
  for (int i = 0; i < 3; ++i) {
    RECT r{i * 16 + 4, 4, i * 16 + 12, 12};
    HBRUSH b = CreateSolidBrush(RGB(i == 0 ? 255 : 0, i == 1 ? 255 : 0, i == 2 ? 255 : 0));
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  SelectObject(dc, old);
  DeleteDC(dc);
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, 3, 1);
  // ImageList_AddMasked cuts the strip into 16-wide images and returns the index of the first one
  // added. Magenta becomes the mask colour, so those pixels are transparent.
  EXPECT_EQ(ImageList_AddMasked(images, strip, RGB(255, 0, 255)), 0);
  EXPECT_EQ(ImageList_GetImageCount(images), 3);
  SendMessageA(log_.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendMessageA(log_.tree, TVM_GETNEXTITEM, TVGN_ROOT, 0));
  TVITEMA it;
  it.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  it.hItem = root;
  // Image 2 is the blue square. The root uses it both when selected and when not, so the caret
  // state does not matter.
  it.iImage = 2;
  it.iSelectedImage = 2;
  SendMessageA(log_.tree, TVM_SETITEMA, 0, reinterpret_cast<LPARAM>(&it));
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(log_.tree);
  // Root row: two indents of buttons and lines, then the picture (blue square at 4..12).
  RECT in{2, 2, 0, 0};
  // Offset 8 falls inside the blue square's 4 to 12; offset 1 falls in the masked magenta margin.
  EXPECT_EQ(px.at(in.left + 2 + 19 + 8, in.top + 8), 0xFF0000FFu);
  EXPECT_EQ(px.at(in.left + 2 + 19 + 1, in.top + 1), 0xFFFFFFFFu);  // the masked corner shows the window
  ImageList_Destroy(images);
  DeleteObject(strip);
  DeleteObject(magenta);
}

// Fills a list's LVN_GETDISPINFOA request with "process item.subitem", cut to the caller's
// cchTextMax. Item 998, column 1 gives "process 998.1".
LRESULT OwnerDataProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == LVN_GETDISPINFOA) {
    auto* di = reinterpret_cast<NMLVDISPINFOA*>(lParam);
    std::string t = "process " + std::to_string(di->item.iItem) + "." + std::to_string(di->item.iSubItem);
    std::snprintf(di->item.pszText, static_cast<size_t>(di->item.cchTextMax), "%s", t.c_str());
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// An LVS_OWNERDATA list stores only its item count, 1000. Every text is asked of the parent
// through OwnerDataProc.
TEST_F(UiTest, OwnerDataListAsksItsParentForTexts) {
  WNDCLASSA wc;
  wc.lpfnWndProc = OwnerDataProc;
  wc.lpszClassName = "TestProcessList";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "TestProcessList", "Processes", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, 300, 200,
                              frame, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  LVCOLUMNA col;
  col.mask = LVCF_WIDTH;
  col.cx = 100;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  SendMessageA(list, LVM_SETITEMCOUNT, 1000, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 1000);
  char buf[64];
  LVITEMA it;
  it.iSubItem = 1;
  it.pszText = buf;
  it.cchTextMax = sizeof(buf);
  SendMessageA(list, LVM_GETITEMTEXTA, 998, reinterpret_cast<LPARAM>(&it));
  EXPECT_STREQ(buf, "process 998.1");
  ASSERT_TRUE(automation::SelectListViewItem(list, 500));
  EXPECT_EQ(SendMessageA(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED), 500);
  // The frame was made without WS_VISIBLE, and the description reports the list as hidden.
  EXPECT_EQ(automation::Describe(list), "SysListView32#1 items=1000 columns=2 selected=500 hidden focused");
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(frame);
  EXPECT_EQ(px.width, 300);
  DestroyWindow(frame);
}

// Setting text and reading it back round-trips the string.
TEST_F(MainWindowTest, ClipboardCarriesTextAndBitmaps) {
  ASSERT_TRUE(tqv::ui::SetClipboardText(hwnd_, "R = 1.5 Ohm"));
  std::string text;
  ASSERT_TRUE(tqv::ui::GetClipboardText(hwnd_, &text));
  EXPECT_EQ(text, "R = 1.5 Ohm");
  HBITMAP bm = CreateCompatibleBitmap(nullptr, 3, 2);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, bm);
  SetPixel(dc, 2, 1, RGB(10, 20, 30));
  DeleteDC(dc);
  ASSERT_TRUE(tqv::ui::SetClipboardBitmap(hwnd_, bm));
  // Putting the bitmap on the clipboard replaces the text, so a text read then fails.
  EXPECT_FALSE(tqv::ui::GetClipboardText(hwnd_, &text));  // emptied by the bitmap
  HBITMAP back = tqv::ui::GetClipboardBitmap(hwnd_);
  ASSERT_NE(back, nullptr);
  auto px = tqv::gdi::BitmapPixels(back);
  // RGB(10,20,30) reads back as opaque 0xAARRGGBB: 0x0A, 0x14, 0x1E with alpha 0xFF. Red moves
  // from COLORREF's low byte to bits 16 to 23.
  EXPECT_EQ(px->at(2, 1), 0xFF0A141Eu);
  DeleteObject(bm);
  DeleteObject(back);
  // A program that opens the clipboard itself hands a bitmap over: it goes
  // on as CF_DIB and the clipboard owns (deletes) it; without the clipboard
  // open it is refused.
  HBITMAP given = CreateCompatibleBitmap(nullptr, 4, 4);
  // Refused because the clipboard is not open, yet the bitmap is gone afterwards. After
  // PutClipboardBitmap, the caller never deletes the handle.
  EXPECT_FALSE(tqv::ui::PutClipboardBitmap(given));
  EXPECT_EQ(GetObjectType(given), 0u);
  given = CreateCompatibleBitmap(nullptr, 5, 3);
  ASSERT_TRUE(OpenClipboard(hwnd_));
  EmptyClipboard();
  EXPECT_TRUE(tqv::ui::PutClipboardBitmap(given));
  CloseClipboard();
  EXPECT_EQ(GetObjectType(given), 0u);
  // The bitmap read back is a new handle that the caller deletes. Its width of 5 shows it came
  // from 'given'.
  back = tqv::ui::GetClipboardBitmap(hwnd_);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(tqv::gdi::BitmapPixels(back)->width, 5);
  DeleteObject(back);
}

// A legend: an owner-drawn report list whose rows the parent draws, and a
// label whose colours the parent chooses.
std::vector<UINT> g_drawn;
// Shared with LegendProc, which returns it for WM_CTLCOLORSTATIC. Each test that uses it creates
// it first and deletes it at its end.
HBRUSH g_red = nullptr;

// For WM_DRAWITEM, it records the row's itemID and draws a 3-pixel green line from left+4 to
// left+36 at the row's vertical middle. The old pen is put back before the new one is deleted, and
// returning TRUE marks the row as drawn. For WM_CTLCOLORSTATIC, it sets white text and returns the
// red brush as the label's background.
LRESULT LegendProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_DRAWITEM: {
      auto* di = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
      g_drawn.push_back(di->itemID);
      HPEN pen = CreatePen(PS_SOLID, 3, RGB(0, 160, 0));
      HGDIOBJ old = SelectObject(di->hDC, pen);
      int y = (di->rcItem.top + di->rcItem.bottom) / 2;
      MoveToEx(di->hDC, di->rcItem.left + 4, y, nullptr);
      LineTo(di->hDC, di->rcItem.left + 36, y);
      SelectObject(di->hDC, old);
      DeleteObject(pen);
      return TRUE;
    }
    case WM_CTLCOLORSTATIC:
      SetTextColor(reinterpret_cast<HDC>(wParam), RGB(255, 255, 255));
      return reinterpret_cast<LRESULT>(g_red);
    default: return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

// An LVS_OWNERDRAWFIXED list sends its parent one WM_DRAWITEM per row, so two rows record item IDs
// 0 and 1.
TEST_F(UiTest, OwnerDrawnRowsAndParentColoursShowInTheSnapshot) {
  g_drawn.clear();
  g_red = CreateSolidBrush(RGB(255, 0, 0));
  WNDCLASSA wc;
  wc.lpfnWndProc = LegendProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "TestLegend";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "TestLegend", "Legend", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200, nullptr,
                               nullptr, nullptr, nullptr);
  HWND list = CreateWindowExA(0, WC_LISTVIEWA, "",
                              WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER, 0, 0, 200,
                              100, frame, reinterpret_cast<HMENU>(1009), nullptr, nullptr);
  HWND label = CreateWindowExA(0, "Static", "Zones", WS_CHILD | WS_VISIBLE, 0, 120, 100, 20, frame,
                               reinterpret_cast<HMENU>(5), nullptr, nullptr);
  LVCOLUMNA col;
  col.mask = LVCF_WIDTH;
  col.cx = 40;
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  col.cx = 160;
  SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  for (int i = 0; i < 2; ++i) {
    LVITEMA it;
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<char*>("Zone");
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  // Rendering the frame is what makes the list ask its parent to draw its rows.
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(frame);
  EXPECT_EQ(g_drawn, (std::vector<UINT>{0, 1}));
  // Caption 20 + frame 3: row 0 of the list is at y 23..39, the line at its middle.
  EXPECT_EQ(px.at(3 + 20, 23 + 8), 0xFF00A000u);
  // The label spans client y 120 to 140. At x 3 + 90 the pixel shows the red brush behind the
  // label.
  EXPECT_EQ(px.at(3 + 90, 23 + 120 + 2), 0xFFFF0000u);  // the label's background
  (void)label;
  DestroyWindow(frame);
  DeleteObject(g_red);
}

// The menu bar's words are drawn with the font's own advances, each inside
// the room the bar's layout gave it, its mnemonic underlined: "File" (four
// narrow letters) is clearly narrower than "Show" (four wide ones).
TEST_F(UiTest, MenuBarWordsKeepTheirNaturalWidthsInsideTheirItems) {
  HMENU bar = CreateMenu();
  const char* labels[] = {"&File", "&Edit", "&Show", "&Window"};
  for (int i = 0; i < 4; ++i) AppendMenuA(bar, MF_STRING, static_cast<UINT_PTR>(100 + i), labels[i]);
  HWND frame = CreateWindowExA(0, "Static", "Bar", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400, 200, nullptr, bar,
                               nullptr, nullptr);
  ASSERT_NE(frame, nullptr);
  // LayOutMenuBar returns each bar item's rectangle and text as the bar lays them out.
  auto items = tqv::ui::detail::LayOutMenuBar(frame, nullptr);
  ASSERT_EQ(items.size(), 4u);
  tqv::gdi::Pixels px = tqv::ui::RenderWindow(frame);
  COLORREF face = GetSysColor(COLOR_MENU);
  // The menu colour turned into the 0xAARRGGBB form px.at returns, so it can be compared as the
  // bar's background.
  std::uint32_t back = 0xFF000000u | (GetRValue(face) << 16) | (GetGValue(face) << 8) | GetBValue(face);
  std::vector<int> widths;
  for (size_t i = 0; i < items.size(); ++i) {
    const RECT& r = items[i].rect;
    // The scan for ink runs from 8 pixels left of the item up to the next item's left edge, or 16
    // pixels past the last item's right edge. Ink that spills over either edge is therefore
    // caught.
    int limit = i + 1 < items.size() ? items[i + 1].rect.left : r.right + 16;
    // first and last start outside any possible ink, so the loop narrows them to the leftmost and
    // rightmost non-background columns.
    int first = limit, last = r.left - 8;
    for (int x = r.left - 8; x < limit; ++x)
      for (int y = r.top; y < r.bottom; ++y)
        if (px.at(x, y) != back) {
          first = std::min(first, x);
          last = std::max(last, x + 1);
        }
    SCOPED_TRACE(items[i].text);
    EXPECT_GE(first, r.left);
    EXPECT_LE(last, r.right);  // no word leaves its item
    widths.push_back(last - first);
  }
  // "File" must be more than 3 pixels narrower than "Show".
  EXPECT_LT(widths[0] + 3, widths[2]);  // "File" narrower than "Show"
  EXPECT_LT(widths[1] + 3, widths[2]);  // "Edit" too
  DestroyWindow(frame);
}

// A drop-down combo box is as high as its field while it is closed: the
// height it was made with is the height of its dropped list. What lies
// below the field stays visible and takes the clicks.
TEST_F(UiTest, AClosedDropDownComboIsAsHighAsItsField) {
  // LegendProc is reused so the "Below" label is painted on the red brush.
  g_red = CreateSolidBrush(RGB(255, 0, 0));
  WNDCLASSA wc;
  wc.lpfnWndProc = LegendProc;
  wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  wc.lpszClassName = "TestComboFrame";
  RegisterClassA(&wc);
  HWND frame = CreateWindowExA(0, "TestComboFrame", "Combo", WS_POPUP | WS_VISIBLE, 0, 0, 300, 200, nullptr, nullptr,
                               nullptr, nullptr);
  HWND label = CreateWindowExA(0, "Static", "Below", WS_CHILD | WS_VISIBLE, 10, 50, 120, 20, frame,
                               reinterpret_cast<HMENU>(5), nullptr, nullptr);
  // Both drop-down kinds are checked the same way. The combo is destroyed each pass, so ID 6 can
  // be reused.
  for (DWORD kind : {DWORD(CBS_DROPDOWNLIST), DWORD(CBS_DROPDOWN)}) {
    HWND combo = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | kind, 10, 10, 120, 150, frame,
                                 reinterpret_cast<HMENU>(6), nullptr, nullptr);
    RECT r;
    GetWindowRect(combo, &r);
    // Created 150 high, yet the closed window is at most 30 high. The 150 becomes the dropped
    // list's height.
    EXPECT_LE(r.bottom - r.top, 30) << kind;
    RECT dropped{};
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 150) << kind;
    // The label below the field takes a click there and shows in the snapshot.
    EXPECT_EQ(ChildWindowFromPoint(frame, POINT{60, 60}), label) << kind;
    tqv::gdi::Pixels px = tqv::ui::RenderWindow(frame);
    // x 125 is inside the label's 10 to 130 span, past its text, so the pixel shows the red brush.
    EXPECT_EQ(px.at(125, 60), 0xFFFF0000u) << kind;
    // A new size sets the dropped height; the closed one stays.
    SetWindowPos(combo, nullptr, 0, 0, 120, 90, SWP_NOMOVE | SWP_NOZORDER);
    GetWindowRect(combo, &r);
    EXPECT_LE(r.bottom - r.top, 30) << kind;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    EXPECT_EQ(dropped.bottom - dropped.top, 90) << kind;
    DestroyWindow(combo);
  }
  // A simple combo box keeps the height it was made with.
  HWND simple = CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_SIMPLE, 10, 10, 120, 150, frame,
                                reinterpret_cast<HMENU>(7), nullptr, nullptr);
  RECT r;
  GetWindowRect(simple, &r);
  EXPECT_EQ(r.bottom - r.top, 150);
  DestroyWindow(frame);
  DeleteObject(g_red);
}

}  // namespace

namespace {

// WM_SETICON keeps a window's big and small icons (each answer the one it
// replaced); the icon it shows is the big one, else the small one, else
// its class's.
TEST_F(UiTest, WindowIconsAndTheIconAWindowShows) {
  // Three icons loaded by resource number: one for the class, one set as big and one set as small.
  const HICON classIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(7401));
  const HICON big = LoadIconA(nullptr, MAKEINTRESOURCEA(7402));
  const HICON small = LoadIconA(nullptr, MAKEINTRESOURCEA(7403));
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TestIconFrame";
  wc.hIcon = classIcon;
  ASSERT_NE(RegisterClassA(&wc), 0);
  HWND w = CreateWindowExA(0, "TestIconFrame", "Icons", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                           nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(tqv::ui::WindowIcon(w), classIcon);
  // WM_SETICON returns the icon it replaced, so the first small icon returns 0.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(small)), 0);
  EXPECT_EQ(tqv::ui::WindowIcon(w), small);
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(small));
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(big)), 0);
  EXPECT_EQ(tqv::ui::WindowIcon(w), big);
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_BIG, 0), reinterpret_cast<LRESULT>(big));
  // Clearing the small icon returns the one it replaced. ICON_SMALL2 then falls back to the big
  // icon.
  EXPECT_EQ(SendMessageA(w, WM_SETICON, ICON_SMALL, 0), reinterpret_cast<LRESULT>(small)) << "the one replaced";
  EXPECT_EQ(SendMessageA(w, WM_GETICON, ICON_SMALL2, 0), reinterpret_cast<LRESULT>(big)) << "no small: the big";
  DestroyWindow(w);
  UnregisterClassA("TestIconFrame", nullptr);
}

// A letter icon: 32 and 16 pixels square, opaque, the colour around the
// white letter, the letter's pixels differing between letters.
TEST_F(UiTest, LetterIconsAndTheirRegistration) {
  // Two pictures come back, 32 then 16 pixels square.
  const std::vector<tqv::ui::IconPicture> q = tqv::ui::LetterIcon("Q", RGB(0, 84, 147));
  ASSERT_EQ(q.size(), 2u);
  for (const auto& [picture, size] : {std::pair{q[0], 32}, std::pair{q[1], 16}}) {
    ASSERT_EQ(picture.width, size);
    ASSERT_EQ(picture.height, size);
    ASSERT_EQ(picture.pixels.size(), static_cast<size_t>(size * size));
    // The alpha byte is 0xFF in every pixel, so the picture is fully opaque.
    for (std::uint32_t p : picture.pixels) ASSERT_EQ(p >> 24, 0xFFu);
    // The corner point is at size/8: 4 for the 32-pixel picture and 2 for the 16-pixel one.
    // RGB(0,84,147) reads there as 0x005493.
    EXPECT_EQ(picture.at(size / 8, size / 8) & 0xFFFFFF, 0x005493u) << "the colour, in a corner";
    // The colour has no red: the white letter's pixels (smoothed at its edges) have.
    const size_t letter = static_cast<size_t>(std::count_if(picture.pixels.begin(), picture.pixels.end(),
                                                            [](std::uint32_t p) { return ((p >> 16) & 0xFF) > 0x80; }));
    // The colour's red is 0, so pixels whose red is above 0x80 belong to the white letter. There
    // must be more of them than the picture's side length.
    EXPECT_GT(letter, static_cast<size_t>(size)) << "the letter";
  }
  // A different letter in the same colour gives different 32-pixel pixels.
  EXPECT_NE(tqv::ui::LetterIcon("B", RGB(0, 84, 147))[0].pixels, q[0].pixels);

  // Registered once for its resource; the handle is the resource number.
  const HICON icon = tqv::ui::LoadLetterIcon(7410, "Q", RGB(0, 84, 147));
  EXPECT_EQ(icon, LoadIconA(nullptr, MAKEINTRESOURCEA(7410)));
  EXPECT_EQ(tqv::ui::IconPictures(icon)[0].pixels, q[0].pixels);
  tqv::ui::LoadLetterIcon(7410, "Z", RGB(0, 0, 0));
  EXPECT_EQ(tqv::ui::IconPictures(icon)[0].pixels, q[0].pixels) << "the first registration stays";
  EXPECT_TRUE(tqv::ui::IconPictures(LoadIconA(nullptr, MAKEINTRESOURCEA(7411))).empty());
  // Each picture becomes width, height and then its pixels. That gives 2 + 1024 + 2 + 256 = 1284
  // entries, with the 16-pixel picture's width at index 2 + 1024.
  const std::vector<std::uint32_t> property = tqv::ui::IconProperty(q);
  ASSERT_EQ(property.size(), 2u + 32 * 32 + 2u + 16 * 16);
  EXPECT_EQ(property[0], 32u);
  EXPECT_EQ(property[1], 32u);
  EXPECT_EQ(property[2 + 32 * 32], 16u);
}

// The window core's reset at a test's end takes the process's windows
// along: the next test's first window of default position opens where a
// new process's first one does, not further down the cascade of the
// windows the tests before made.
TEST_F(UiTest, TheCascadeOfDefaultPositionsStartsAgainAfterTheWindowCoresReset) {
  // Registers the class on every call and ignores the result of a repeat registration. It creates
  // a default-positioned window that is never destroyed and returns its top-left corner.
  auto placeOfANewWindow = [] {
    WNDCLASSA wc{};
    wc.lpfnWndProc = DefWindowProcA;
    wc.lpszClassName = "TestCascadeFrame";
    RegisterClassA(&wc);
    HWND w = CreateWindowExA(0, "TestCascadeFrame", "Cascade", WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, 300,
                             200, nullptr, nullptr, nullptr, nullptr);
    RECT r{};
    GetWindowRect(w, &r);
    return POINT{r.left, r.top};
  };
  // Resets the session and starts a new UI script. It is used before the first window and again
  // between the runs being compared.
  auto reset = [] {
    tqv::session::ResetForTests();
    tqv::ui::testing::BeginUiScript();
  };
  reset();
  const POINT first = placeOfANewWindow();
  const POINT second = placeOfANewWindow();
  // Two windows made in one run sit at different heights in the cascade.
  EXPECT_NE(second.y, first.y) << "the windows of one run cascade";
  reset();
  const POINT again = placeOfANewWindow();
  // After the reset, the next window opens exactly where the run's first one did.
  EXPECT_EQ(again.x, first.x);
  EXPECT_EQ(again.y, first.y);
}

}  // namespace
