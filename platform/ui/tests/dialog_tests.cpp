// A dialog with every control type, filled by the automation's script.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>
#include <string>

#include "platform/fs/files.h"
#include "platform/testing/wait_until.h"
#include <vector>

#include "platform/ui/controls.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/automation_input.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

namespace automation = tqv::ui::automation;
using tqv::ui::detail::TreeItemText;
using tqv::ui::testing::AddNode;
using tqv::ui::testing::UiTest;

enum : int {
  kName = 101,
  kNotes,
  kReadOnly,
  kCheck,
  kRadioA,
  kRadioB,
  kGroup,
  kList,
  kMulti,
  kCombo,
  kComboList,
  kTree,
  kListView,
  kProgress,
  kScroll,
  kTab,
  kLabel,
};

struct Values {
  std::string name = "unchanged";
  std::string notes;
  bool checked = false;
  int radio = 0;
  std::string list;
  std::vector<int> multi;
  std::string combo;
  std::string comboList;
  std::string tree;
  int listView = -1;
  int progress = 0;
  int scroll = 0;
  int tab = -1;
  int treeChanges = 0;
  int editChanges = 0;
};

DialogTemplate EveryControl() {
  DialogTemplate t;
  t.caption = "Every control";
  t.style |= DS_MODALFRAME;
  t.cx = 300;
  t.cy = 220;
  auto add = [&](const char* cls, const char* text, int id, DWORD style, int x, int y, int cx, int cy) {
    t.items.push_back(MakeDialogItem(cls, text, id, style, x, y, cx, cy));
  };
  add("Static", "&Name:", kLabel, SS_LEFT, 5, 5, 40, 10);
  add("Edit", "", kName, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, 50, 5, 100, 12);
  add("Edit", "", kNotes, WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN, 50, 20, 100, 30);
  add("Edit", "fixed", kReadOnly, WS_BORDER | ES_READONLY, 50, 55, 100, 12);
  add("Button", "Options", kGroup, BS_GROUPBOX, 160, 5, 130, 60);
  add("Button", "&Verbose", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 165, 15, 80, 10);
  add("Button", "Mode &A", kRadioA, BS_AUTORADIOBUTTON | WS_GROUP | WS_TABSTOP, 165, 30, 60, 10);
  add("Button", "Mode &B", kRadioB, BS_AUTORADIOBUTTON, 165, 45, 60, 10);
  add("ListBox", "", kList, WS_BORDER | WS_TABSTOP | LBS_NOTIFY | LBS_SORT | WS_GROUP, 5, 75, 70, 50);
  add("ListBox", "", kMulti, WS_BORDER | WS_TABSTOP | LBS_MULTIPLESEL, 80, 75, 70, 50);
  add("ComboBox", "", kCombo, CBS_DROPDOWN | WS_TABSTOP, 160, 75, 60, 60);
  add("ComboBox", "", kComboList, CBS_DROPDOWNLIST | WS_TABSTOP, 225, 75, 65, 60);
  add(WC_TREEVIEWA, "", kTree, WS_BORDER | WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES, 5, 130, 90, 60);
  add(WC_LISTVIEWA, "", kListView, WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_SINGLESEL, 100, 130, 120, 60);
  add(PROGRESS_CLASSA, "", kProgress, WS_BORDER, 225, 130, 65, 10);
  add("ScrollBar", "", kScroll, SBS_HORZ, 225, 145, 65, 10);
  add(WC_TABCONTROLA, "", kTab, WS_TABSTOP, 225, 160, 65, 30);
  add("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 180, 200, 50, 14);
  add("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 240, 200, 50, 14);
  return t;
}

void Fill(HWND dlg) {
  for (const char* s : {"Delta", "Alpha", "Charlie"}) SendDlgItemMessageA(dlg, kList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (const char* s : {"L1", "L2", "L3", "N"}) SendDlgItemMessageA(dlg, kMulti, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (const char* s : {"COM1", "COM2"}) SendDlgItemMessageA(dlg, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  for (const char* s : {"9600", "19200", "38400"}) SendDlgItemMessageA(dlg, kComboList, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
  SendDlgItemMessageA(dlg, kComboList, CB_SETCURSEL, 0, 0);
  HWND tree = GetDlgItem(dlg, kTree);
  HTREEITEM station = AddNode(tree, TVI_ROOT, "Station", 1);
  HTREEITEM bay = AddNode(tree, station, "Bay 1", 2);
  AddNode(tree, bay, "Terminal A", 3);
  AddNode(tree, bay, "Terminal B", 4);
  HWND lv = GetDlgItem(dlg, kListView);
  LVCOLUMNA col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 80;
  col.pszText = const_cast<char*>("Parameter");
  SendMessageA(lv, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  col.pszText = const_cast<char*>("Value");
  SendMessageA(lv, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&col));
  const char* rows[][2] = {{"I>", "1.20"}, {"t>", "0.50"}, {"U<", "80"}};
  for (int i = 0; i < 3; ++i) {
    LVITEMA it;
    it.mask = LVIF_TEXT | LVIF_PARAM;
    it.iItem = i;
    it.pszText = const_cast<char*>(rows[i][0]);
    it.lParam = 100 + i;
    SendMessageA(lv, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
    it.iSubItem = 1;
    it.pszText = const_cast<char*>(rows[i][1]);
    SendMessageA(lv, LVM_SETITEMTEXTA, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&it));
  }
  SendDlgItemMessageA(dlg, kProgress, PBM_SETRANGE, 0, MAKELPARAM(0, 200));
  SendDlgItemMessageA(dlg, kProgress, PBM_SETSTEP, 50, 0);
  SendDlgItemMessageA(dlg, kScroll, SBM_SETRANGE, 0, 10);
  TCITEMA tab;
  tab.mask = TCIF_TEXT;
  for (const char* s : {"General", "Advanced"}) {
    tab.pszText = const_cast<char*>(s);
    SendDlgItemMessageA(dlg, kTab, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&tab));
  }
  CheckRadioButton(dlg, kRadioA, kRadioB, kRadioA);
}

void Collect(HWND dlg, Values* v) {
  char buf[256];
  GetDlgItemTextA(dlg, kName, buf, sizeof(buf));
  v->name = buf;
  GetDlgItemTextA(dlg, kNotes, buf, sizeof(buf));
  v->notes = buf;
  v->checked = IsDlgButtonChecked(dlg, kCheck) == BST_CHECKED;
  v->radio = IsDlgButtonChecked(dlg, kRadioA) ? kRadioA : (IsDlgButtonChecked(dlg, kRadioB) ? kRadioB : 0);
  LRESULT sel = SendDlgItemMessageA(dlg, kList, LB_GETCURSEL, 0, 0);
  if (sel >= 0) {
    SendDlgItemMessageA(dlg, kList, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(buf));
    v->list = buf;
  }
  int items[8];
  LRESULT n = SendDlgItemMessageA(dlg, kMulti, LB_GETSELITEMS, 8, reinterpret_cast<LPARAM>(items));
  v->multi.assign(items, items + n);
  GetDlgItemTextA(dlg, kCombo, buf, sizeof(buf));
  v->combo = buf;
  GetDlgItemTextA(dlg, kComboList, buf, sizeof(buf));
  v->comboList = buf;
  HWND tree = GetDlgItem(dlg, kTree);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_GETNEXTITEM, TVGN_CARET, 0));
  if (item) v->tree = TreeItemText(tree, item);
  v->listView = static_cast<int>(SendDlgItemMessageA(dlg, kListView, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
  v->progress = static_cast<int>(SendDlgItemMessageA(dlg, kProgress, PBM_GETPOS, 0, 0));
  v->scroll = static_cast<int>(SendDlgItemMessageA(dlg, kScroll, SBM_GETPOS, 0, 0));
  v->tab = static_cast<int>(SendDlgItemMessageA(dlg, kTab, TCM_GETCURSEL, 0, 0));
}

INT_PTR DialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_INITDIALOG:
      SetWindowLongPtrA(dlg, DWLP_USER, lParam);
      Fill(dlg);
      return TRUE;
    case WM_COMMAND: {
      auto* v = reinterpret_cast<Values*>(GetWindowLongPtrA(dlg, DWLP_USER));
      if (LOWORD(wParam) == kName && HIWORD(wParam) == EN_CHANGE) v->editChanges++;
      if (LOWORD(wParam) == IDOK) {
        Collect(dlg, v);
        EndDialog(dlg, IDOK);
      }
      if (LOWORD(wParam) == IDCANCEL) EndDialog(dlg, IDCANCEL);
      return TRUE;
    }
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      auto* v = reinterpret_cast<Values*>(GetWindowLongPtrA(dlg, DWLP_USER));
      if (hdr->idFrom == kTree && hdr->code == TVN_SELCHANGEDA) v->treeChanges++;
      return FALSE;
    }
    default: return FALSE;
  }
}

void FillIn(HWND dlg) {
  automation::TypeText(GetDlgItem(dlg, kName), "Relay 7");
  automation::TypeText(GetDlgItem(dlg, kNotes), "first");
  automation::PressKey(GetDlgItem(dlg, kNotes), VK_RETURN);  // a new line, not OK
  automation::TypeText(GetDlgItem(dlg, kNotes), "second");
  automation::TypeText(GetDlgItem(dlg, kReadOnly), "x");  // refused
  automation::Click(GetDlgItem(dlg, kCheck));
  automation::Click(GetDlgItem(dlg, kRadioB));
  ASSERT_TRUE(automation::SelectListItem(GetDlgItem(dlg, kList), "Charlie"));
  ASSERT_TRUE(automation::SelectListItem(GetDlgItem(dlg, kMulti), "L1"));
  ASSERT_TRUE(automation::SelectListItem(GetDlgItem(dlg, kMulti), "L3"));
  automation::TypeText(GetDlgItem(dlg, kCombo), "COM9");
  ASSERT_TRUE(automation::SelectComboItem(GetDlgItem(dlg, kComboList), "38400"));
  ASSERT_TRUE(automation::SelectTreeItem(GetDlgItem(dlg, kTree), "Station\\Bay 1\\Terminal B"));
  ASSERT_TRUE(automation::SelectListViewItem(GetDlgItem(dlg, kListView), 1));
  SendDlgItemMessageA(dlg, kProgress, PBM_STEPIT, 0, 0);
  SendDlgItemMessageA(dlg, kScroll, SBM_SETPOS, 7, TRUE);
  ASSERT_TRUE(automation::SelectTab(GetDlgItem(dlg, kTab), 1));
  EXPECT_NE(automation::DescribeTree(dlg).find("Edit#103 text=\"fixed\""), std::string::npos)
      << automation::DescribeTree(dlg);
}

TEST_F(UiTest, DialogWithEveryControlCollectsWhatThePersonEntered) {
  Values v;
  automation::OnNextDialog([](HWND dlg) {
    FillIn(dlg);
    if (const char* keep = std::getenv("TQV_KEEP_SNAPSHOT")) tqv::ui::SaveWindowPng(dlg, keep);
    automation::Click(GetDlgItem(dlg, IDOK));
  });
  DialogTemplate t = EveryControl();
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, nullptr, DialogProc, reinterpret_cast<LPARAM>(&v));
  EXPECT_EQ(r, IDOK);
  EXPECT_EQ(v.name, "Relay 7");
  EXPECT_EQ(v.notes, "first\r\nsecond");
  EXPECT_TRUE(v.checked);
  EXPECT_EQ(v.radio, kRadioB);
  EXPECT_EQ(v.list, "Charlie");
  EXPECT_EQ(v.multi, (std::vector<int>{0, 2}));
  EXPECT_EQ(v.combo, "COM9");
  EXPECT_EQ(v.comboList, "38400");
  EXPECT_EQ(v.tree, "Terminal B");
  EXPECT_EQ(v.treeChanges, 1);
  EXPECT_EQ(v.listView, 1);
  EXPECT_EQ(v.progress, 50);
  EXPECT_EQ(v.scroll, 7);
  EXPECT_EQ(v.tab, 1);
  EXPECT_EQ(v.editChanges, 7);  // one per typed character
  auto shown = automation::Transcript();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].kind, "Dialog");
  EXPECT_EQ(shown[0].caption, "Every control");
}

TEST_F(UiTest, CancelledDialogChangesNothing) {
  Values v;
  automation::OnNextDialog([](HWND dlg) {
    FillIn(dlg);
    automation::PressKey(GetDlgItem(dlg, kName), VK_ESCAPE);
  });
  DialogTemplate t = EveryControl();
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, nullptr, DialogProc, reinterpret_cast<LPARAM>(&v));
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(v.name, "unchanged");
  EXPECT_FALSE(v.checked);
  EXPECT_EQ(v.tab, -1);
}

TEST_F(UiTest, EnterPressesTheDefaultButtonAndTabMovesFocus) {
  Values v;
  automation::OnNextDialog([](HWND dlg) {
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));  // the first tab stop
    automation::PressKey(GetFocus(), VK_TAB);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kNotes));
    automation::PressKey(GetFocus(), VK_TAB, automation::kShift);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    // Arrow keys move through the radio group and select; mnemonics jump.
    SetFocus(GetDlgItem(dlg, kRadioA));
    automation::PressKey(GetFocus(), VK_DOWN);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kRadioB));
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadioB), BST_CHECKED);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kRadioA), BST_UNCHECKED);
    automation::PressKey(GetFocus(), 'V', automation::kAlt);
    EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
    automation::PressKey(GetFocus(), 'N', automation::kAlt);  // "&Name:" labels the name field
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, kName));
    automation::TypeText(GetDlgItem(dlg, kName), "42");
    EXPECT_EQ(GetDlgItemInt(dlg, kName, nullptr, FALSE), 42u);
    automation::PressKey(GetDlgItem(dlg, kName), VK_RETURN);
  });
  DialogTemplate t = EveryControl();
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, DialogProc, reinterpret_cast<LPARAM>(&v)), IDOK);
  EXPECT_EQ(v.name, "42");
}

// A dialog opens with the focus on its first tab stop that takes input (a
// push button only acts), else on its first tab stop; a field to type in
// shows its text selected then, so what is typed at once replaces it.
TEST_F(UiTest, ADialogOpensOnItsFirstControlThatTakesInput) {
  const DWORD disabledDefault = BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED;
  struct Case {
    const char* what;
    std::vector<DialogItem> items;
    int focused;
  };
  const std::vector<Case> cases = {
      {"buttons first, the default one disabled",
       {MakeDialogItem("Button", "&Save", IDOK, disabledDefault, 130, 7, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 130, 25, 50, 14),
        MakeDialogItem("Static", "Name:", 50, SS_LEFT, 7, 8, 40, 10),
        MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWN | WS_TABSTOP, 50, 7, 70, 60),
        MakeDialogItem("Edit", "", kName, ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 50, 26, 70, 12)},
       kCombo},
      {"a list after the buttons",
       {MakeDialogItem("Button", "&Open", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 130, 7, 50, 14),
        MakeDialogItem("ListBox", "", kList, LBS_NOTIFY | WS_BORDER | WS_TABSTOP, 7, 7, 100, 40)},
       kList},
      {"a check box before an edit",
       {MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 130, 7, 50, 14),
        MakeDialogItem("Button", "&Verbose", kCheck, BS_AUTOCHECKBOX | WS_TABSTOP, 7, 7, 60, 12),
        MakeDialogItem("Edit", "", kName, WS_BORDER | WS_TABSTOP, 7, 25, 60, 12)},
       kCheck},
      {"buttons only",
       {MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 130, 7, 50, 14),
        MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 130, 25, 50, 14)},
       IDOK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DialogTemplate t;
    t.caption = "First focus";
    t.items = c.items;
    HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, nullptr, 0);
    ASSERT_NE(dlg, nullptr);
    EXPECT_EQ(GetFocus(), GetDlgItem(dlg, c.focused));
    DestroyWindow(dlg);
  }
  // The name field showing a name: typed at once, a new name replaces it;
  // after a click into it, typing goes on behind it.
  DialogTemplate t;
  t.caption = "Save Template";
  t.items = cases[0].items;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr,
                                   [](HWND d, UINT msg, WPARAM, LPARAM) -> INT_PTR {
                                     if (msg != WM_INITDIALOG) return FALSE;
                                     HWND cb = GetDlgItem(d, kCombo);
                                     SendMessageA(cb, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("Line1"));
                                     SendMessageA(cb, CB_SETCURSEL, 0, 0);
                                     return TRUE;
                                   },
                                   0);
  ASSERT_NE(dlg, nullptr);
  HWND combo = GetDlgItem(dlg, kCombo);
  ASSERT_EQ(GetFocus(), combo);
  automation::TypeText(combo, "Line2");
  char text[32] = {};
  GetWindowTextA(combo, text, sizeof text);
  EXPECT_STREQ(text, "Line2");
  automation::Click(combo);
  automation::TypeText(combo, "b");
  GetWindowTextA(combo, text, sizeof text);
  EXPECT_STREQ(text, "Line2b");
  DestroyWindow(dlg);
}

// A control enabled or disabled is drawn again at once (its look changes).
TEST_F(UiTest, AControlEnabledOrDisabledIsDrawnAgain) {
  DialogTemplate t;
  t.caption = "Enabled";
  t.items = {MakeDialogItem("Button", "&Save", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_DISABLED, 130, 7, 50, 14),
             MakeDialogItem("Static", "Name:", 50, SS_LEFT, 7, 8, 40, 10),
             MakeDialogItem("ListBox", "", kList, WS_BORDER | WS_TABSTOP, 7, 20, 60, 40),
             MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWN | WS_TABSTOP, 70, 20, 50, 60),
             MakeDialogItem("Edit", "", kName, WS_BORDER | WS_TABSTOP, 7, 70, 60, 12)};
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, nullptr, 0);
  ASSERT_NE(dlg, nullptr);
  for (int id : {IDOK, 50, int{kList}, int{kCombo}, int{kName}}) {
    SCOPED_TRACE(id);
    HWND c = GetDlgItem(dlg, id);
    for (BOOL enable : {TRUE, FALSE}) {
      if (static_cast<bool>(IsWindowEnabled(c)) == static_cast<bool>(enable)) EnableWindow(c, !enable);
      ValidateRect(c, nullptr);
      RECT dirty{};
      ASSERT_FALSE(GetUpdateRect(c, &dirty, FALSE));
      EnableWindow(c, enable);
      EXPECT_TRUE(GetUpdateRect(c, &dirty, FALSE)) << (enable ? "enabled" : "disabled");
    }
  }
  DestroyWindow(dlg);
}

// The focus entering an edit from the keyboard selects its text; a letter
// marked by two labels goes round them; labels drawn without prefixes and
// texts that are data (an edit's) mark no letter; a tab control's arrows
// pick the tab beside.
TEST_F(UiTest, MnemonicsAndTabEnterControlsAsAPersonExpects) {
  enum : int { kFirst = 201, kSecond, kPlain, kData, kTabs };
  DialogTemplate t;
  t.caption = "Letters";
  t.cx = 200;
  t.cy = 120;
  t.items = {
      MakeDialogItem("Static", "&Name:", -1, SS_LEFT, 5, 5, 40, 10),
      MakeDialogItem("Edit", "alpha", kFirst, WS_BORDER | WS_TABSTOP, 50, 5, 100, 12),
      MakeDialogItem("Static", "&Number:", -1, SS_LEFT, 5, 20, 40, 10),
      MakeDialogItem("Edit", "beta", kSecond, WS_BORDER | WS_TABSTOP, 50, 20, 100, 12),
      MakeDialogItem("Static", "R&D", kPlain, SS_LEFT | SS_NOPREFIX, 5, 35, 40, 10),
      MakeDialogItem("Edit", "x&y", kData, WS_BORDER | WS_TABSTOP, 50, 35, 100, 12),
      MakeDialogItem(WC_TABCONTROLA, "", kTabs, WS_TABSTOP, 5, 55, 150, 30),
      MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 100, 50, 14),
  };
  auto selection = [](HWND edit) {
    DWORD from = 0, to = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
    return std::pair<DWORD, DWORD>(from, to);
  };
  int tabChanges = 0;
  automation::OnNextDialog([&](HWND dlg) {
    HWND first = GetDlgItem(dlg, kFirst), second = GetDlgItem(dlg, kSecond), tabs = GetDlgItem(dlg, kTabs);
    EXPECT_EQ(GetFocus(), first);
    EXPECT_EQ(selection(first), std::make_pair(DWORD{0}, DWORD{5})) << "the first focus selects the text";
    automation::PressKey(first, 'N', automation::kAlt);
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(selection(second), std::make_pair(DWORD{0}, DWORD{4}));
    automation::PressKey(second, 'N', automation::kAlt);
    EXPECT_EQ(GetFocus(), first) << "round to the first label marked N";
    for (char letter : {'D', 'Y'}) {
      automation::PressKey(first, letter, automation::kAlt);
      EXPECT_EQ(GetFocus(), first) << letter;
    }
    SendMessageA(second, EM_SETSEL, 2, 2);
    automation::PressKey(first, VK_TAB);
    EXPECT_EQ(GetFocus(), second);
    EXPECT_EQ(selection(second), std::make_pair(DWORD{0}, DWORD{4})) << "Tab selects the text";
    for (const char* name : {"General", "Print"}) {
      TCITEMA item;
      item.mask = TCIF_TEXT;
      item.pszText = const_cast<char*>(name);
      SendMessageA(tabs, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
    }
    SetFocus(tabs);
    automation::PressKey(tabs, VK_RIGHT);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    automation::PressKey(tabs, VK_RIGHT);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 1);
    automation::PressKey(tabs, VK_LEFT);
    EXPECT_EQ(SendMessageA(tabs, TCM_GETCURSEL, 0, 0), 0);
    EXPECT_EQ(GetFocus(), tabs) << "the arrows stay in the tab control";
    EndDialog(dlg, IDOK);
  });
  struct Counter {
    static INT_PTR Proc(HWND dlg, UINT msg, WPARAM, LPARAM lParam) {
      if (msg == WM_INITDIALOG) {
        SetWindowLongPtrA(dlg, DWLP_USER, lParam);
        return TRUE;
      }
      if (msg == WM_NOTIFY && reinterpret_cast<NMHDR*>(lParam)->code == TCN_SELCHANGE)
        ++*reinterpret_cast<int*>(GetWindowLongPtrA(dlg, DWLP_USER));
      return FALSE;
    }
  };
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, Counter::Proc, reinterpret_cast<LPARAM>(&tabChanges)), IDOK);
  EXPECT_EQ(tabChanges, 2);
}

TEST_F(UiTest, ModelessDialogAndItemHelpers) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(300), EveryControl());
  Values v;
  HWND dlg = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(300), nullptr, DialogProc, reinterpret_cast<LPARAM>(&v));
  ASSERT_NE(dlg, nullptr);
  EXPECT_FALSE(IsWindowVisible(dlg));  // the template has no WS_VISIBLE
  SetDlgItemInt(dlg, kName, static_cast<UINT>(-15), TRUE);
  BOOL ok = FALSE;
  EXPECT_EQ(static_cast<int>(GetDlgItemInt(dlg, kName, &ok, TRUE)), -15);
  EXPECT_TRUE(ok);
  GetDlgItemInt(dlg, kName, &ok, FALSE);
  EXPECT_FALSE(ok);
  SetDlgItemTextA(dlg, kName, "abc");
  GetDlgItemInt(dlg, kName, &ok, TRUE);
  EXPECT_FALSE(ok);
  CheckDlgButton(dlg, kCheck, BST_CHECKED);
  EXPECT_EQ(IsDlgButtonChecked(dlg, kCheck), BST_CHECKED);
  // The combo box's list keeps the order, limits and data.
  HWND list = GetDlgItem(dlg, kList);
  EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 3);
  char buf[32];
  SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "Alpha");  // sorted
  SendMessageA(list, LB_SETITEMDATA, 1, 77);
  EXPECT_EQ(SendMessageA(list, LB_GETITEMDATA, 1, 0), 77);
  EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 9, reinterpret_cast<LPARAM>(buf)), LB_ERR);
  HWND edit = GetDlgItem(dlg, kName);
  SendMessageA(edit, EM_LIMITTEXT, 4, 0);
  SetWindowTextA(edit, "");
  automation::TypeText(edit, "123456");
  GetWindowTextA(edit, buf, sizeof(buf));
  EXPECT_STREQ(buf, "1234");
  EXPECT_TRUE(IsDialogMessageA(dlg, nullptr) == FALSE);
  DestroyWindow(dlg);
  EXPECT_FALSE(IsWindow(dlg));
}

TEST_F(UiTest, UnexpectedDialogIsCancelledAndReported) {
  Values v;
  DialogTemplate t = EveryControl();
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, DialogProc, reinterpret_cast<LPARAM>(&v)), IDCANCEL);
  auto problems = automation::End();
  ASSERT_EQ(problems.size(), 1u);
  EXPECT_NE(problems[0].find("Every control"), std::string::npos);
  automation::Begin();
}

// A dialog with hooks: its first look at a message, and a close box that
// keeps it open the first time.
struct Hooked {
  std::vector<UINT> seen;
  int closes = 0;
};
INT_PTR HookedProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* h = reinterpret_cast<Hooked*>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    h = reinterpret_cast<Hooked*>(lParam);
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    tqv::ui::DialogHooks hooks;
    hooks.preTranslate = [h](MSG* m) {
      if (m->message != WM_KEYDOWN) return FALSE;
      h->seen.push_back(static_cast<UINT>(m->wParam));
      return m->wParam == VK_ESCAPE ? TRUE : FALSE;  // Escape is the dialog's own
    };
    hooks.closeWhenIdle = true;
    EXPECT_TRUE(tqv::ui::SetDialogHooks(dlg, std::move(hooks)));
    return TRUE;
  }
  if (msg == WM_CLOSE && h) {
    if (++h->closes == 2) EndDialog(dlg, 7);
    return TRUE;
  }
  if (msg == WM_COMMAND && (LOWORD(wParam) == IDOK || LOWORD(wParam) == IDCANCEL)) {
    EndDialog(dlg, LOWORD(wParam));
    return TRUE;
  }
  return FALSE;
}

TEST_F(UiTest, AHookedDialogSeesItsKeysFirst) {
  Hooked h;
  DialogTemplate t = EveryControl();
  automation::OnNextDialog([&](HWND dlg) {
    automation::PressKey(GetDlgItem(dlg, kName), VK_ESCAPE);
    EXPECT_TRUE(IsWindowVisible(dlg)) << "the hook used Escape: no Cancel";
    automation::PressKey(GetDlgItem(dlg, kName), VK_RETURN);
  });
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, HookedProc, reinterpret_cast<LPARAM>(&h)), IDOK)
      << "Enter went on to the dialog keys";
  EXPECT_EQ(h.seen, (std::vector<UINT>{VK_ESCAPE, VK_RETURN}));
  EXPECT_FALSE(tqv::ui::SetDialogHooks(nullptr, {}));
}

TEST_F(UiTest, AnIdleDialogWithHooksIsClosedAsByItsCloseBox) {
  automation::End();  // no script: the program runs unattended
  setenv("TQV_DIALOG_IDLE_MS", "30", 1);
  Hooked h;
  DialogTemplate t = EveryControl();
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, HookedProc, reinterpret_cast<LPARAM>(&h)), 7);
  unsetenv("TQV_DIALOG_IDLE_MS");
  EXPECT_EQ(h.closes, 2) << "a dialog that stays open is closed again after the next idle time";
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\Temp\\ui-answers.log", log));
  EXPECT_NE(log.find("dialog \"Every control\" idle: closed"), std::string::npos) << log;
  automation::Begin();
}

TEST_F(UiTest, UnattendedPolicyAnswersWithoutWaiting) {
  automation::End();  // no script: the program runs unattended
  setenv("TQV_DIALOG_IDLE_MS", "30", 1);
  setenv("TQV_MSGBOX_ANSWER", "no", 1);
  Values v;
  DialogTemplate t = EveryControl();
  EXPECT_EQ(DialogBoxIndirectParamA(nullptr, &t, nullptr, DialogProc, reinterpret_cast<LPARAM>(&v)), IDCANCEL);
  EXPECT_EQ(MessageBoxA(nullptr, "Delete?", "Q", MB_YESNO), IDNO);
  EXPECT_EQ(MessageBoxA(nullptr, "Done", "I", MB_OK), IDOK);  // no "No" button: the default one
  unsetenv("TQV_DIALOG_IDLE_MS");
  unsetenv("TQV_MSGBOX_ANSWER");
  std::string log;
  ASSERT_TRUE(tqv::fs::ReadFileBytes("C:\\Temp\\ui-answers.log", log));
  EXPECT_NE(log.find("dialog \"Every control\" idle: cancelled"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Delete?\" (YesNo): answered 7"), std::string::npos) << log;
  automation::Begin();
}

// A dialog whose process keeps getting messages that nobody typed or
// clicked: a fast timer of its own and messages posted by another thread.
// Only a person's input holds the unattended policy off, so it still ends.
// Both stop after 20 s, so that a dialog that does not end is a failure,
// not a hang.
constexpr auto kBusyFor = std::chrono::seconds(20);

INT_PTR BusyDialogProc(HWND dlg, UINT msg, WPARAM, LPARAM) {
  static std::chrono::steady_clock::time_point until;
  if (msg == WM_INITDIALOG) {
    until = std::chrono::steady_clock::now() + kBusyFor;
    SetTimer(dlg, 1, 5, nullptr);
    return TRUE;
  }
  if (msg == WM_TIMER && std::chrono::steady_clock::now() > until) KillTimer(dlg, 1);
  return FALSE;
}

TEST_F(UiTest, UnattendedDialogEndsWhilePostedMessagesKeepArriving) {
  automation::End();
  setenv("TQV_DIALOG_IDLE_MS", "200", 1);
  const DWORD self = GetCurrentThreadId();
  std::atomic<bool> stop{false};
  std::thread poster([&] {
    const auto until = std::chrono::steady_clock::now() + kBusyFor;
    while (!stop && std::chrono::steady_clock::now() < until) {
      PostThreadMessageA(self, WM_USER + 7, 0, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  });
  DialogTemplate t;
  t.caption = "Busy";
  t.cx = 100;
  t.cy = 40;
  const auto start = std::chrono::steady_clock::now();
  const INT_PTR result = DialogBoxIndirectParamA(nullptr, &t, nullptr, BusyDialogProc, 0);
  const auto took = std::chrono::steady_clock::now() - start;
  stop = true;
  poster.join();
  unsetenv("TQV_DIALOG_IDLE_MS");
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_LT(took, std::chrono::seconds(15));
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  automation::Begin();
}

// A modal dialog's loop sleeps until something comes for the thread, and
// wakes for each kind of thing that can come: a timer of its own, a message
// another thread posts, a window of the dialog that another thread
// invalidated (it is painted), a message another thread sends that ends
// the dialog (served inside the wait), and its owner closed by another
// thread's message (the dialog goes with it). The dialog ends on each; one
// that slept through would be cancelled by the unattended policy instead.
enum class Wake { kTimer, kPosted, kInvalidated, kSentEnd, kOwnerClosed };
struct WakeCase {
  Wake wake;
  HWND owner = nullptr;
  std::atomic<bool> cancelled{false};  // by the unattended policy
  std::atomic<bool> painted{false};  // the loop has been idle once
  std::atomic<HWND> dialog{nullptr};
  std::atomic<bool> invalidated{false};
};

INT_PTR WakeDialogProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  static WakeCase* c = nullptr;
  if (msg == WM_INITDIALOG) {
    c = reinterpret_cast<WakeCase*>(lParam);
    if (c->wake == Wake::kTimer) SetTimer(dlg, 1, 300, nullptr);
    c->dialog = dlg;
    return TRUE;
  }
  if (msg == WM_PAINT) c->painted = true;
  if (msg == WM_COMMAND && LOWORD(wParam) == IDCANCEL) c->cancelled = true;
  const bool ends = (msg == WM_TIMER && c->wake == Wake::kTimer) ||
                    (msg == WM_COMMAND && LOWORD(wParam) == IDOK &&
                     (c->wake == Wake::kPosted || c->wake == Wake::kSentEnd)) ||
                    (msg == WM_PAINT && c->invalidated && c->wake == Wake::kInvalidated);
  if (ends) {
    KillTimer(dlg, 1);
    EndDialog(dlg, IDOK);
  }
  return FALSE;
}

TEST_F(UiTest, ModalDialogLoopWakesForTimersPostsAndPaintsFromOtherThreads) {
  automation::End();
  setenv("TQV_DIALOG_IDLE_MS", "10000", 1);
  WNDCLASSA wc{};
  wc.lpfnWndProc = DefWindowProcA;
  wc.lpszClassName = "TqvDialogOwner";
  RegisterClassA(&wc);
  for (Wake wake : {Wake::kTimer, Wake::kPosted, Wake::kInvalidated, Wake::kSentEnd, Wake::kOwnerClosed}) {
    SCOPED_TRACE(static_cast<int>(wake));
    WakeCase c;
    c.wake = wake;
    c.owner = CreateWindowExA(0, wc.lpszClassName, "Owner", WS_POPUP | WS_CAPTION | WS_VISIBLE, 0, 0, 300, 200,
                              nullptr, nullptr, nullptr, nullptr);
    std::thread other([&] {
      if (wake == Wake::kTimer) return;
      // Once the loop has run out of messages (it painted the dialog).
      RECT r;
      EXPECT_TRUE(tqv::testing::WaitUntil([&] { return c.painted && !GetUpdateRect(c.dialog, &r, FALSE); }));
      if (wake == Wake::kPosted) PostMessageA(c.dialog, WM_COMMAND, IDOK, 0);
      if (wake == Wake::kSentEnd) SendMessageA(c.dialog, WM_COMMAND, IDOK, 0);
      if (wake == Wake::kOwnerClosed) SendMessageA(c.owner, WM_CLOSE, 0, 0);
      if (wake == Wake::kInvalidated) {
        c.invalidated = true;
        InvalidateRect(c.dialog, nullptr, TRUE);
      }
    });
    DialogTemplate t;
    t.caption = "Sleeping";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 100;
    t.cy = 40;
    const auto start = std::chrono::steady_clock::now();
    const INT_PTR result = DialogBoxIndirectParamA(nullptr, &t, c.owner, WakeDialogProc, reinterpret_cast<LPARAM>(&c));
    const auto took = std::chrono::steady_clock::now() - start;
    other.join();
    EXPECT_EQ(result, wake == Wake::kOwnerClosed ? IDCANCEL : IDOK);
    EXPECT_FALSE(c.cancelled.load()) << "the loop slept through: the unattended policy cancelled";
    // Not a speed: the loop looks again at the policy's time (10 s) only.
    EXPECT_LT(took, std::chrono::seconds(8)) << "the loop slept until the unattended policy's time";
    if (IsWindow(c.owner)) DestroyWindow(c.owner);
  }
  unsetenv("TQV_DIALOG_IDLE_MS");
  MSG m;
  while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
  }
  automation::Begin();
}

}  // namespace

namespace {

TEST_F(UiTest, EditControlMessages) {
  HWND edit = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_MULTILINE | ES_WANTRETURN, 0, 0, 200, 80, nullptr,
                              nullptr, nullptr, nullptr);
  ASSERT_NE(edit, nullptr);
  SetWindowTextA(edit, "line one\r\nline two\r\nend");
  EXPECT_EQ(SendMessageA(edit, EM_GETLINECOUNT, 0, 0), 3);
  EXPECT_EQ(SendMessageA(edit, EM_LINEINDEX, 1, 0), 10);
  EXPECT_EQ(SendMessageA(edit, EM_LINEFROMCHAR, 12, 0), 1);
  EXPECT_EQ(SendMessageA(edit, EM_LINELENGTH, 20, 0), 3);
  char line[32];
  WORD max = sizeof(line);
  std::memcpy(line, &max, sizeof(max));
  LRESULT n = SendMessageA(edit, EM_GETLINE, 1, reinterpret_cast<LPARAM>(line));
  EXPECT_EQ(std::string(line, static_cast<size_t>(n)), "line two");
  SendMessageA(edit, EM_SETSEL, 5, 8);
  SendMessageA(edit, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("1"));
  char buf[64];
  GetWindowTextA(edit, buf, sizeof(buf));
  EXPECT_STREQ(buf, "line 1\r\nline two\r\nend");
  DWORD a = 0, b = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  EXPECT_EQ(a, 6u);
  EXPECT_EQ(b, 6u);
  EXPECT_TRUE(SendMessageA(edit, EM_GETMODIFY, 0, 0));
  EXPECT_TRUE(SendMessageA(edit, EM_CANUNDO, 0, 0));
  SendMessageA(edit, EM_UNDO, 0, 0);
  GetWindowTextA(edit, buf, sizeof(buf));
  EXPECT_STREQ(buf, "line one\r\nline two\r\nend");
  SendMessageA(edit, EM_SETREADONLY, TRUE, 0);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  PostMessageA(edit, WM_CHAR, 'x', 1);
  automation::Pump();
  GetWindowTextA(edit, buf, sizeof(buf));
  EXPECT_STREQ(buf, "line one\r\nline two\r\nend");
  DestroyWindow(edit);

  HWND number = CreateWindowExA(0, "Edit", "", WS_POPUP | ES_NUMBER | ES_UPPERCASE, 0, 0, 50, 20, nullptr, nullptr,
                                nullptr, nullptr);
  automation::TypeText(number, "1a2");
  GetWindowTextA(number, buf, sizeof(buf));
  EXPECT_STREQ(buf, "12");
  automation::PressKey(number, VK_BACK);
  automation::PressKey(number, VK_HOME);
  automation::PressKey(number, VK_DELETE);
  GetWindowTextA(number, buf, sizeof(buf));
  EXPECT_STREQ(buf, "");
  DestroyWindow(number);
}

}  // namespace
