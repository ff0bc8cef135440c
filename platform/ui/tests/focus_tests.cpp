// The keyboard focus: who may take it, what a modal dialog does with it, a
// control that opens a box from its kill-focus, and the focus marks drawn
// by the control that has it.
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
using tqv::ui::testing::UiTest;

enum : int { kFirst = 101, kSecond = 102 };

INT_PTR PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

HWND TwoEdits() {
  DialogTemplate t;
  t.caption = "Two fields";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 160;
  t.cy = 60;
  t.items = {MakeDialogItem("Edit", "one", kFirst, WS_BORDER | WS_TABSTOP, 10, 10, 100, 12),
             MakeDialogItem("Edit", "two", kSecond, WS_BORDER | WS_TABSTOP, 10, 30, 100, 12)};
  return CreateDialogIndirectParamA(nullptr, &t, nullptr, PlainProc, 0);
}

TEST_F(UiTest, AWindowInsideADisabledWindowDoesNotTakeTheFocus) {
  HWND dlg = TwoEdits();
  HWND first = GetDlgItem(dlg, kFirst), second = GetDlgItem(dlg, kSecond);
  SetFocus(first);
  EnableWindow(dlg, FALSE);
  EXPECT_EQ(SetFocus(second), nullptr);
  EXPECT_EQ(GetFocus(), first);
  EnableWindow(dlg, TRUE);
  EnableWindow(second, FALSE);
  EXPECT_EQ(SetFocus(second), nullptr);
  EnableWindow(second, TRUE);
  EXPECT_EQ(SetFocus(second), first);
  EXPECT_EQ(GetFocus(), second);
  DestroyWindow(dlg);
}

// A small modal box with an OK button.
DialogTemplate OkBox(const char* caption) {
  DialogTemplate t;
  t.caption = caption;
  t.cx = 100;
  t.cy = 40;
  t.items = {MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 25, 20, 50, 14)};
  return t;
}

// A field that, when it loses the focus, takes it back and opens a modal
// dialog about its value (answered by the unattended policy). Nested
// dialogs are counted; past a few the field gives up, so a fault shows as
// a number rather than a stack overflow.
struct BoxFromKillFocus {
  int dialogs = 0;
  int depth = 0;
  int deepest = 0;
};
BoxFromKillFocus g_box;
WNDPROC g_editProc = nullptr;

LRESULT CheckingField(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_KILLFOCUS && g_box.depth < 5) {
    ++g_box.depth;
    g_box.deepest = std::max(g_box.deepest, g_box.depth);
    SetFocus(hwnd);
    DialogTemplate t = OkBox("Illegal value");
    ++g_box.dialogs;
    DialogBoxIndirectParamA(nullptr, &t, hwnd, PlainProc, 0);
    --g_box.depth;
  }
  return CallWindowProcA(g_editProc, hwnd, msg, wParam, lParam);
}

TEST_F(UiTest, AControlThatOpensADialogFromItsKillFocusOpensOneAndGetsTheFocusBack) {
  automation::End();  // the dialog is answered by the unattended policy
  setenv("TQV_DIALOG_IDLE_MS", "30", 1);
  HWND dlg = TwoEdits();
  HWND first = GetDlgItem(dlg, kFirst), second = GetDlgItem(dlg, kSecond);
  SetFocus(first);
  g_box = BoxFromKillFocus{};
  g_editProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CheckingField)));
  SetFocus(second);  // Tab to the next field
  unsetenv("TQV_DIALOG_IDLE_MS");
  EXPECT_EQ(g_box.dialogs, 1);
  EXPECT_EQ(g_box.deepest, 1);
  EXPECT_EQ(GetFocus(), first) << "the focus is back in the field";
  EXPECT_TRUE(IsWindowEnabled(dlg));
  SetWindowLongPtrA(first, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_editProc));
  DestroyWindow(dlg);
  automation::Begin();
}

TEST_F(UiTest, AModalDialogGivesTheFocusBackToTheControlThatHadIt) {
  automation::End();
  setenv("TQV_DIALOG_IDLE_MS", "30", 1);
  HWND dlg = TwoEdits();
  HWND second = GetDlgItem(dlg, kSecond);
  SetFocus(second);
  DialogTemplate t = OkBox("Question");
  // The owner given is a control: the dialog's owner is its top-level window.
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, second, PlainProc, 0), IDCANCEL);
  unsetenv("TQV_DIALOG_IDLE_MS");
  EXPECT_EQ(GetFocus(), second);
  EXPECT_TRUE(IsWindowEnabled(dlg));
  DestroyWindow(dlg);
  automation::Begin();
}

// Each kind of control draws a focus mark (an edit its caret) when it has
// the keyboard focus: its pixels differ from those it shows without it.
TEST_F(UiTest, TheFocusedControlDrawsAFocusMark) {
  DialogTemplate t;
  t.caption = "Marks";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 300;
  t.cy = 200;
  t.items = {
      MakeDialogItem("Static", "&Name:", 100, SS_LEFT, 10, 4, 60, 10),
      MakeDialogItem("Edit", "Station", 101, WS_BORDER | WS_TABSTOP, 10, 16, 100, 12),
      MakeDialogItem("Button", "Apply", 102, BS_PUSHBUTTON | WS_TABSTOP, 120, 16, 50, 14),
      MakeDialogItem("Button", "Active", 103, BS_AUTOCHECKBOX | WS_TABSTOP, 180, 16, 60, 12),
      MakeDialogItem("Button", "Line", 104, BS_AUTORADIOBUTTON | WS_TABSTOP, 240, 16, 50, 12),
      MakeDialogItem("ListBox", "", 105, WS_BORDER | WS_TABSTOP, 10, 40, 80, 50),
      MakeDialogItem("ComboBox", "", 106, CBS_DROPDOWNLIST | WS_TABSTOP, 100, 40, 80, 60),
      MakeDialogItem("SysTreeView32", "", 107, WS_BORDER | WS_TABSTOP, 190, 40, 100, 60),
      MakeDialogItem("SysListView32", "", 108, LVS_REPORT | WS_BORDER | WS_TABSTOP, 10, 110, 180, 60),
  };
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, PlainProc, 0);
  ASSERT_TRUE(dlg);
  SendDlgItemMessageA(dlg, 105, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Bay 1"));
  SendDlgItemMessageA(dlg, 106, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Bay 1"));
  SendDlgItemMessageA(dlg, 106, CB_SETCURSEL, 0, 0);
  TVINSERTSTRUCTA tv{};
  tv.hParent = TVI_ROOT;
  tv.item.mask = TVIF_TEXT;
  tv.item.pszText = const_cast<char*>("Terminal 7");
  HTREEITEM root = reinterpret_cast<HTREEITEM>(SendDlgItemMessageA(dlg, 107, TVM_INSERTITEMA, 0,
                                                                   reinterpret_cast<LPARAM>(&tv)));
  SendDlgItemMessageA(dlg, 107, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(root));
  HWND lv = GetDlgItem(dlg, 108);
  LVCOLUMNA col{};
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 120;
  col.pszText = const_cast<char*>("Station");
  SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.pszText = const_cast<char*>("Row 1");
  SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));

  auto pixels = [&](int id) {
    HWND c = GetDlgItem(dlg, id);
    RECT r;
    GetWindowRect(c, &r);
    RECT d;
    GetWindowRect(dlg, &d);
    tqv::gdi::Pixels all = tqv::ui::RenderWindow(dlg);
    std::vector<std::uint32_t> out;
    for (int y = r.top - d.top; y < r.bottom - d.top; ++y) {
      for (int x = r.left - d.left; x < r.right - d.left; ++x) out.push_back(all.at(x, y));
    }
    return out;
  };
  struct Case {
    int id;
    const char* what;
  };
  const Case cases[] = {{101, "edit (caret)"}, {102, "push button"}, {103, "check box"},   {104, "radio button"},
                        {105, "list box"},     {106, "combo box"},   {107, "tree (row)"}, {108, "list view (row)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SetFocus(GetDlgItem(dlg, kFirst == c.id ? 102 : 101));
    std::vector<std::uint32_t> without = pixels(c.id);
    SetFocus(GetDlgItem(dlg, c.id));
    ASSERT_EQ(GetFocus(), GetDlgItem(dlg, c.id));
    EXPECT_NE(pixels(c.id), without);
  }
  DestroyWindow(dlg);
}

// An edit's caret stands right after the text as drawn (the font's own
// advances), not where the model's measure of the text ends.
TEST_F(UiTest, TheCaretStandsAtTheEndOfTheDrawnText) {
  DialogTemplate t;
  t.caption = "Caret";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 200;
  t.cy = 60;
  t.items = {MakeDialogItem("Edit", "iiiiiiii", 101, WS_BORDER | WS_TABSTOP, 10, 10, 150, 12)};
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, PlainProc, 0);
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, 101);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 8, 8);
  HDC dc = GetDC(edit);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
  SIZE measured{};
  GetTextExtentPoint32A(dc, "iiiiiiii", 8, &measured);
  int drawn = tqv::gdi::DrawnTextExtent(dc, "iiiiiiii");
  ReleaseDC(edit, dc);
  ASSERT_LT(drawn + 8, measured.cx);  // the font's "i" is narrow
  RECT r, d;
  GetWindowRect(edit, &r);
  GetWindowRect(dlg, &d);
  tqv::gdi::Pixels all = tqv::ui::RenderWindow(dlg);
  // The rightmost dark column inside the edit's border is the caret.
  int caret = -1;
  for (int x = r.left - d.left + 2; x < r.right - d.left - 2; ++x)
    for (int y = r.top - d.top + 2; y < r.bottom - d.top - 2; ++y)
      if ((all.at(x, y) & 0xFFFFFF) == 0) caret = x;
  ASSERT_GE(caret, 0);
  int fromLeft = caret - (r.left - d.left);
  EXPECT_LE(fromLeft, 2 + 2 + drawn + 2);
  EXPECT_LT(fromLeft, measured.cx);
  DestroyWindow(dlg);
}

}  // namespace
