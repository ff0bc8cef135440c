// The dialog keys on a real X11 display (an Xvfb of the test's own), driven
// as a person drives them with xdotool: mnemonics of labels and buttons,
// Tab into an edit, Esc and Enter on message boxes, keys typed faster than
// the program takes them, and the focus marks the person follows.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/ui/icons.h"
#include "platform/ui/tests/display_person.h"

namespace {

using tqv::testing::Person;
using tqv::testing::WaitUntil;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

using DialogKeysDisplayTest = tqv::testing::PersonDisplayTest;

DialogTemplate Template(const char* caption, int cx, int cy, std::vector<DialogItem> items) {
  DialogTemplate t;
  t.caption = caption;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = cx;
  t.cy = cy;
  t.items = std::move(items);
  return t;
}

std::string ItemText(HWND dlg, int id) {
  char t[256] = "";
  GetDlgItemTextA(dlg, id, t, sizeof t);
  return t;
}

// ---- Mnemonics and Tab ----

// Two labels marked "N" (the person's letter goes round them, selecting
// each field's text; a click selects nothing), a check box "K" and a push
// button "A" (pressed by their letters, with Alt or, while the focus takes
// no characters, without).
enum : int { kFirst = 201, kSecond = 202, kKeep = 203, kApply = 204 };
struct Answers {
  std::string first, second;
  UINT keep = BST_UNCHECKED;
  int applied = 0;
};
Answers g_answers;

INT_PTR MnemonicsProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_INITDIALOG) {
    SetDlgItemTextA(dlg, kFirst, "old");
    SetDlgItemTextA(dlg, kSecond, "old");
    return TRUE;
  }
  if (msg != WM_COMMAND || HIWORD(wParam) != BN_CLICKED) return FALSE;
  switch (LOWORD(wParam)) {
    case kApply: ++g_answers.applied; return TRUE;
    case IDOK:
    case IDCANCEL:
      g_answers.first = ItemText(dlg, kFirst);
      g_answers.second = ItemText(dlg, kSecond);
      g_answers.keep = IsDlgButtonChecked(dlg, kKeep);
      EndDialog(dlg, LOWORD(wParam));
      return TRUE;
    default: return FALSE;
  }
}

TEST_F(DialogKeysDisplayTest, ALetterUsedTwiceGoesRoundAndButtonsArePressedByTheirLetters) {
  g_answers = Answers{};
  DialogTemplate t = Template("Letters", 200, 100,
                              {
                                  MakeDialogItem("Static", "&Name:", -1, SS_LEFT, 6, 8, 40, 9),
                                  MakeDialogItem("Edit", "", kFirst, WS_BORDER | WS_TABSTOP, 50, 6, 60, 12),
                                  MakeDialogItem("Static", "&Number:", -1, SS_LEFT, 6, 26, 40, 9),
                                  MakeDialogItem("Edit", "", kSecond, WS_BORDER | WS_TABSTOP, 50, 24, 60, 12),
                                  MakeDialogItem("Button", "&Keep", kKeep, BS_AUTOCHECKBOX | WS_TABSTOP, 6, 44, 60, 10),
                                  MakeDialogItem("Button", "&Apply", kApply, BS_PUSHBUTTON | WS_TABSTOP, 6, 60, 50, 14),
                                  MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 6, 50, 14),
                                  MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 140, 24, 50,
                                                 14),
                              });
  Person person([&](Person& p) {
    HWND dlg = p.WaitForWindow("Letters");
    if (!dlg) return;
    // The focus starts in the first field: Alt+N goes on to the second one,
    // again back to the first; each time the text is selected and replaced.
    p.Keys(dlg, {"alt+n"});
    p.Type(dlg, "b");
    p.Keys(dlg, {"alt+n"});
    p.Type(dlg, "c");
    // A click into the second field does not select its text: what the
    // person types is added to it.
    p.Click(GetDlgItem(dlg, kSecond));
    p.Type(dlg, "d");
    // Alt+K ticks Keep, Alt+A presses Apply (and leaves the focus on it);
    // there a plain "k" clears Keep again.
    p.Keys(dlg, {"alt+k", "alt+a", "k", "Escape"});
  });
  INT_PTR r = DialogBoxIndirectParamA(nullptr, &t, nullptr, MnemonicsProc, 0);
  person.Join();
  EXPECT_EQ(r, IDCANCEL);
  EXPECT_EQ(g_answers.first, "c");
  EXPECT_EQ(g_answers.second, "bd") << "a click selected the text";
  EXPECT_EQ(g_answers.keep, static_cast<UINT>(BST_UNCHECKED));
  EXPECT_EQ(g_answers.applied, 1);
}

// ---- Message boxes ----

TEST_F(DialogKeysDisplayTest, EscAndEnterAnswerMessageBoxesAsTheirButtonsSay) {
  const struct {
    UINT type;
    std::vector<std::string> keys;
    int answer;
  } cases[] = {
      {MB_OK, {"Escape"}, IDOK},
      {MB_OKCANCEL, {"Escape"}, IDCANCEL},
      {MB_YESNOCANCEL, {"Escape"}, IDCANCEL},
      {MB_RETRYCANCEL, {"Escape"}, IDCANCEL},
      // No Cancel: Esc does nothing, Enter answers the default button.
      {MB_YESNO, {"Escape", "Return"}, IDYES},
      {MB_YESNO | MB_DEFBUTTON2, {"Return"}, IDNO},
      {MB_OKCANCEL | MB_DEFBUTTON2, {"Return"}, IDCANCEL},
      {MB_ABORTRETRYIGNORE | MB_DEFBUTTON3, {"Return"}, IDIGNORE},
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string caption = "Box " + std::to_string(++n);
    SCOPED_TRACE(caption);
    std::atomic<bool> unanswered{false};
    Person person([&](Person& p) {
      HWND box = p.WaitForWindow(caption);
      if (!box) return;
      p.Keys(box, c.keys);
      if (!WaitUntil([&] { return !IsWindow(box) || !IsWindowVisible(box); }, 15000)) {
        // The keys were not taken: any button ends the box, the test fails.
        unanswered = true;
        for (int id : {IDOK, IDCANCEL, IDYES, IDNO, IDABORT, IDRETRY, IDIGNORE}) {
          if (GetDlgItem(box, id)) {
            PostMessageA(box, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0);
            break;
          }
        }
      }
    });
    int answer = MessageBoxA(nullptr, "Go on?", caption.c_str(), c.type);
    person.Join();
    EXPECT_FALSE(unanswered.load());
    EXPECT_EQ(answer, c.answer);
  }
}


// Where the icon's picture (its opaque pixels) lies in a window's pixels
// (0xRRGGBB rows of that width); false when it is nowhere.
bool ShowsPicture(const std::vector<std::uint32_t>& px, int width, const tqv::ui::IconPicture& icon) {
  if (icon.width == 0 || width < icon.width) return false;
  const int height = static_cast<int>(px.size()) / width;
  for (int y0 = 0; y0 + icon.height <= height; ++y0) {
    for (int x0 = 0; x0 + icon.width <= width; ++x0) {
      bool all = true;
      for (int y = 0; y < icon.height && all; ++y) {
        for (int x = 0; x < icon.width && all; ++x) {
          const std::uint32_t want = icon.at(x, y);
          if ((want >> 24) != 0xFF) continue;
          all = (px[static_cast<size_t>(y0 + y) * width + x0 + x] & 0xFFFFFFu) == (want & 0xFFFFFFu);
        }
      }
      if (all) return true;
    }
  }
  return false;
}

// Each box shows the icon its type asks for, left of its text, and no other.
TEST_F(DialogKeysDisplayTest, MessageBoxesShowTheIconTheirTypeAsksFor) {
  struct Kind {
    const char* name;
    UINT type;
    LPCSTR icon;
  };
  const Kind kinds[] = {{"error", MB_ICONERROR, IDI_HAND},
                        {"warning", MB_ICONWARNING, IDI_EXCLAMATION},
                        {"information", MB_ICONINFORMATION, IDI_ASTERISK},
                        {"question", MB_ICONQUESTION, IDI_QUESTION},
                        {"none", 0, nullptr}};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    const std::string caption = std::string("Illegal value (") + k.name + ")";
    std::vector<std::string> shown;
    Person person([&](Person& p) {
      HWND box = p.WaitForWindow(caption);
      if (!box) return;
      int w = 0, h = 0;
      std::vector<std::uint32_t> px;
      auto picture = [](LPCSTR icon) {
        std::vector<tqv::ui::IconPicture> pictures = tqv::ui::IconPictures(LoadIconA(nullptr, icon));
        return pictures.empty() ? tqv::ui::IconPicture{} : pictures.front();
      };
      // The box as the person sees it: with its icon once painted, if it has one.
      WaitUntil([&] {
        px = tqv::testing::GrabWindow(XvfbEnvironment::server.display, std::stoul(Person::Id(box)), &w, &h);
        return !px.empty() && (!k.icon || ShowsPicture(px, w, picture(k.icon)));
      }, 10000);
      for (const Kind& other : kinds) {
        if (other.icon && ShowsPicture(px, w, picture(other.icon))) shown.push_back(other.name);
      }
      p.Keys(box, {"Return"});
    });
    MessageBoxA(nullptr, "The value is out of range.", caption.c_str(), MB_OK | k.type);
    person.Join();
    EXPECT_EQ(shown, k.icon ? std::vector<std::string>{k.name} : std::vector<std::string>{});
  }
}


// ---- Keys typed faster than the program takes them ----

bool ServeDialog(HWND dlg, const std::function<bool()>& done, int ms = 10000) {
  return tqv::testing::ServeUntil(done, [&](MSG* m) { return IsWindow(dlg) && IsDialogMessageA(dlg, m); }, ms);
}

// A look at the screen now and then (each opens a connection to the
// server), while the messages are served in between.
std::function<bool()> LookEvery50Ms(std::function<bool()> look) {
  auto last = std::make_shared<std::chrono::steady_clock::time_point>();
  return [look = std::move(look), last] {
    auto now = std::chrono::steady_clock::now();
    if (now - *last < std::chrono::milliseconds(50)) return false;
    *last = now;
    return look();
  };
}

// A modeless dialog served by ServeDialog, shown on the screen.
HWND ShowModeless(DialogTemplate t, DLGPROC proc) {
  t.style |= WS_VISIBLE;
  HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, proc, 0);
  if (dlg && !ServeDialog(dlg, [&] { return Person::Viewable(dlg); })) return nullptr;
  return dlg;
}

INT_PTR PlainProc(HWND, UINT msg, WPARAM, LPARAM) { return msg == WM_INITDIALOG ? TRUE : FALSE; }

void AddItems(HWND list, int n) {
  for (int i = 0; i < n; ++i) {
    std::string t = "Item " + std::to_string(i + 1);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(t.c_str()));
  }
}

// Each key goes to the control that has the focus once the keys before it
// are handled, as when the person types slowly: Tab leaves the name field
// and the arrows walk the list, though all three came while the program
// was busy.
TEST_F(DialogKeysDisplayTest, KeysTypedWhileTheProgramIsBusyGoWhereTheKeysBeforeThemLeftTheFocus) {
  HWND dlg = ShowModeless(Template("Busy", 200, 100,
                                   {
                                       MakeDialogItem("Edit", "", kFirst, WS_BORDER | WS_TABSTOP, 6, 6, 100, 12),
                                       MakeDialogItem("ListBox", "", kSecond, WS_BORDER | WS_TABSTOP, 6, 24, 100, 60),
                                   }),
                          PlainProc);
  ASSERT_TRUE(dlg);
  HWND edit = GetDlgItem(dlg, kFirst), list = GetDlgItem(dlg, kSecond);
  AddItems(list, 3);
  SetWindowTextA(edit, "name");
  ASSERT_TRUE(ServeDialog(dlg, [&] { return GetFocus() == edit; }));
  // Nothing is served while xdotool types: the program is busy.
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(dlg), "key", "--delay", "30", "Tab", "Down",
                         "Down"}),
            0);
  EXPECT_TRUE(ServeDialog(dlg, [&] { return SendMessageA(list, LB_GETCURSEL, 0, 0) == 1; }))
      << "the list's selection is " << SendMessageA(list, LB_GETCURSEL, 0, 0);
  EXPECT_EQ(GetFocus(), list);
  DestroyWindow(dlg);
}

// ---- Focus marks ----

// The pixels of a row of a list (16 pixels high) as the screen shows them.
std::vector<std::uint32_t> RowOnScreen(HWND list, int row) {
  HWND root = GetAncestorRoot(list);
  int w = 0, h = 0;
  std::vector<std::uint32_t> all =
      tqv::testing::GrabWindow(XvfbEnvironment::server.display, std::stoul(Person::Id(root)), &w, &h);
  RECT c;
  GetClientRect(list, &c);
  POINT at = Person::InRoot(list, POINT{0, row * 16});
  std::vector<std::uint32_t> out;
  for (int y = at.y; y < at.y + 16 && y < h; ++y) {
    for (int x = at.x; x < at.x + c.right && x < w; ++x) out.push_back(all[static_cast<size_t>(y) * w + x]);
  }
  return out;
}

int Luma(std::uint32_t rgb) {
  return (299 * ((rgb >> 16) & 0xFF) + 587 * ((rgb >> 8) & 0xFF) + 114 * (rgb & 0xFF)) / 1000;
}

// A mark a person sees: at least 20 pixels of the row changed, each from
// its colour before to one clearly lighter or darker.
bool MarkSeen(const std::vector<std::uint32_t>& before, const std::vector<std::uint32_t>& now) {
  if (before.size() != now.size() || before.empty()) return false;
  int seen = 0;
  for (size_t i = 0; i < now.size(); ++i) {
    if (now[i] != before[i] && std::abs(Luma(now[i]) - Luma(before[i])) >= 96) ++seen;
  }
  return seen >= 20;
}

// In a list of several choices the focus mark is round the caret's row,
// seen on a selected row as on the others, and the arrows move the caret
// without changing the choices; Space takes or leaves the caret's item.
TEST_F(DialogKeysDisplayTest, AMultipleChoiceListMarksItsCaretRowSelectedOrNot) {
  HWND dlg = ShowModeless(
      Template("Choices", 200, 120,
               {
                   MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 6, 50, 14),
                   MakeDialogItem("ListBox", "", kSecond, WS_BORDER | WS_TABSTOP | LBS_MULTIPLESEL, 6, 6, 100, 90),
               }),
      PlainProc);
  ASSERT_TRUE(dlg);
  HWND list = GetDlgItem(dlg, kSecond);
  AddItems(list, 5);
  for (int i = 0; i < 4; ++i) SendMessageA(list, LB_SETSEL, TRUE, i);
  SendMessageA(list, LB_SETCARETINDEX, 3, 0);
  // The list (the dialog's first field) gives the focus to OK, to show its rows without it.
  SetFocus(GetDlgItem(dlg, IDOK));
  ASSERT_TRUE(ServeDialog(dlg, [&] { return GetFocus() == GetDlgItem(dlg, IDOK); }));
  // The rows as they show without the focus: all the program drew on the
  // screen (a look before would take a picture the program had still to
  // show, the choices not yet marked).
  ASSERT_TRUE(tqv::display::Sync(5000));
  std::vector<std::uint32_t> row3, row4;
  ASSERT_TRUE(ServeDialog(dlg, LookEvery50Ms([&] {
    row3 = RowOnScreen(list, 3);
    row4 = RowOnScreen(list, 4);
    return !row3.empty() && row3 != row4;
  })));
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(dlg), "key", "Tab"}), 0);
  EXPECT_TRUE(ServeDialog(dlg, LookEvery50Ms([&] { return MarkSeen(row3, RowOnScreen(list, 3)); })))
      << "no mark seen on the selected caret row";
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(dlg), "key", "Down"}), 0);
  EXPECT_TRUE(ServeDialog(
      dlg, LookEvery50Ms([&] { return MarkSeen(row4, RowOnScreen(list, 4)) && RowOnScreen(list, 3) == row3; })))
      << "the mark did not move to the next row";
  EXPECT_EQ(SendMessageA(list, LB_GETSELCOUNT, 0, 0), 4) << "the arrow changed the choices";
  EXPECT_EQ(SendMessageA(list, LB_GETCARETINDEX, 0, 0), 4);
  ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(dlg), "key", "space"}), 0);
  EXPECT_TRUE(ServeDialog(dlg, [&] { return SendMessageA(list, LB_GETSELCOUNT, 0, 0) == 5; }));
  DestroyWindow(dlg);
}

// The pixels of a control as the screen shows them.
std::vector<std::uint32_t> ControlOnScreen(HWND control) {
  RECT c;
  GetClientRect(control, &c);
  std::vector<std::uint32_t> out;
  for (int row = 0; row * 16 < c.bottom; ++row) {
    std::vector<std::uint32_t> r = RowOnScreen(control, row);
    out.insert(out.end(), r.begin(), r.end());
  }
  return out;
}

void AddTreeItem(HWND tree, const char* text, bool select) {
  TVINSERTSTRUCTA ins;
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT;
  ins.item.pszText = const_cast<char*>(text);
  auto item = reinterpret_cast<HTREEITEM>(SendMessageA(tree, TVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&ins)));
  if (select) SendMessageA(tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(item));
}

void AddListViewRows(HWND view, int selected) {
  LVCOLUMNA col;
  col.mask = LVCF_TEXT | LVCF_WIDTH;
  col.cx = 180;
  col.pszText = const_cast<char*>("Name");
  SendMessageA(view, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&col));
  for (int i = 0; i < 3; ++i) {
    std::string t = "Row " + std::to_string(i + 1);
    LVITEMA it;
    it.mask = LVIF_TEXT;
    it.iItem = i;
    it.pszText = const_cast<char*>(t.c_str());
    SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&it));
  }
  LVITEMA state;
  state.stateMask = LVIS_SELECTED;
  state.state = LVIS_SELECTED;
  SendMessageA(view, LVM_SETITEMSTATE, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(&state));
}

// Tab from OK onto each kind of control: the person sees where the focus
// went, on a selected (highlighted) item as on a plain one and in an empty
// list too.
TEST_F(DialogKeysDisplayTest, TabShowsAFocusMarkOnEveryKindOfControl) {
  const struct {
    const char* what;
    const char* cls;
    DWORD style;
    std::function<void(HWND)> fill;
  } cases[] = {
      {"push button", "Button", BS_PUSHBUTTON, [](HWND b) { SetWindowTextA(b, "Apply"); }},
      {"check box", "Button", BS_AUTOCHECKBOX, [](HWND b) { SetWindowTextA(b, "Keep"); }},
      {"radio button", "Button", BS_AUTORADIOBUTTON, [](HWND b) { SetWindowTextA(b, "Landscape"); }},
      {"empty list", "ListBox", WS_BORDER, [](HWND) {}},
      {"list with a selected row", "ListBox", WS_BORDER,
       [](HWND l) {
         AddItems(l, 3);
         SendMessageA(l, LB_SETCURSEL, 0, 0);
       }},
      {"empty list view", "SysListView32", WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER, [](HWND) {}},
      {"list view with a selected row", "SysListView32",
       WS_BORDER | LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SHOWSELALWAYS, [](HWND v) { AddListViewRows(v, 0); }},
      {"tree with a selected item", "SysTreeView32", WS_BORDER | TVS_SHOWSELALWAYS,
       [](HWND t) {
         AddTreeItem(t, "Station", true);
         AddTreeItem(t, "Bay", false);
       }},
      {"tab control", "SysTabControl32", 0,
       [](HWND t) {
         for (const char* name : {"General", "Print"}) {
           TCITEMA item;
           item.mask = TCIF_TEXT;
           item.pszText = const_cast<char*>(name);
           SendMessageA(t, TCM_INSERTITEMA, 9, reinterpret_cast<LPARAM>(&item));
         }
       }},
      {"drop-down list", "ComboBox", CBS_DROPDOWNLIST,
       [](HWND c) {
         SendMessageA(c, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("COM1"));
         SendMessageA(c, CB_SETCURSEL, 0, 0);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HWND dlg = ShowModeless(Template("Marks", 200, 100,
                                     {
                                         MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 140, 6, 50, 14),
                                         MakeDialogItem(c.cls, "", kSecond, c.style | WS_TABSTOP, 6, 6, 100, 60),
                                     }),
                            PlainProc);
    ASSERT_TRUE(dlg);
    HWND control = GetDlgItem(dlg, kSecond);
    c.fill(control);
    // The control (the dialog's first field) starts without the focus: OK has it.
    SetFocus(GetDlgItem(dlg, IDOK));
    std::vector<std::uint32_t> before;
    ASSERT_TRUE(ServeDialog(dlg, LookEvery50Ms([&] {
      std::vector<std::uint32_t> now = ControlOnScreen(control);
      bool settled = GetFocus() == GetDlgItem(dlg, IDOK) && !now.empty() && now == before;
      before = now;
      return settled;
    })));
    ASSERT_EQ(Person::Run({"xdotool", "windowfocus", "--sync", Person::Id(dlg), "key", "Tab"}), 0);
    EXPECT_TRUE(ServeDialog(dlg, LookEvery50Ms([&] { return MarkSeen(before, ControlOnScreen(control)); })));
    DestroyWindow(dlg);
  }
}

}  // namespace
