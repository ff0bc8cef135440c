// The edit control as a person uses it, in process: clicks, drags and keys
// from the automation, the session's clipboard; and the text model under
// it (rows, wrapping, word moves) on its own.
#include <algorithm>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/text/shown_text.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/edit_model.h"
#include "platform/ui/edit_text.h"
#include "platform/ui/tests/edit_points.h"
#include "platform/ui/tests/ui_fixture.h"

namespace {

using tqv::ui::detail::EditFont;
using tqv::ui::detail::EditModel;
using tqv::ui::detail::EditOutcome;
using tqv::ui::detail::EditRules;
using tqv::ui::detail::EditText;
using tqv::ui::testing::UiTest;
namespace automation = tqv::ui::automation;

// ---- The text model ----

// Every character 10 pixels wide, rows 13 high, tab stops every 40.
EditFont TenWide() {
  EditFont f;
  f.advance.fill(10);
  f.tabStop = 40;
  return f;
}

std::vector<size_t> RowsOf(const EditText& t) {
  std::vector<size_t> rows;
  for (size_t r = 0; r < t.Rows(); ++r) rows.push_back(t.RowStart(r));
  return rows;
}

TEST(EditTextTest, RowsEndAtLineBreaksAndWrapAtTheWidth) {
  struct Case {
    const char* text;
    int wrap;
    std::vector<size_t> rows;
    std::vector<size_t> ends;
  };
  const Case cases[] = {
      {"ab\r\ncd\nef", 0, {0, 4, 7}, {2, 6, 9}},
      {"ab\r\n", 0, {0, 4}, {2, 4}},  // a last empty line after the break
      {"", 0, {0}, {0}},
      // Breaks after the last space that fits; the space hangs at the row's end.
      {"aaa bbb ccc", 50, {0, 4, 8}, {4, 8, 11}},
      // A word wider than the row breaks where the width ends.
      {"abcdefghij", 50, {0, 5}, {5, 10}},
      {"ab cdefghijkl", 50, {0, 3, 8}, {3, 8, 13}},
      // Wrapped lines and line breaks together.
      {"aaa bbb\r\ncc", 50, {0, 4, 9}, {4, 7, 11}},
  };
  for (const Case& c : cases) {
    EditText t;
    t.SetLayout(TenWide(), false, false, c.wrap);
    t.Set(c.text);
    EXPECT_EQ(RowsOf(t), c.rows) << c.text;
    std::vector<size_t> ends;
    for (size_t r = 0; r < t.Rows(); ++r) ends.push_back(t.RowEnd(r));
    EXPECT_EQ(ends, c.ends) << c.text;
  }
  // A single-line edit has one row whatever it holds.
  EditText single;
  single.SetLayout(TenWide(), true, false, 0);
  single.Set("one\r\ntwo");
  EXPECT_EQ(single.Rows(), 1u);
  EXPECT_EQ(single.RowEnd(0), 8u);
}

// Changes lay out only the lines they touch and keep the positions found
// before the change; rows and positions must be those of a layout of the
// whole text.
TEST(EditTextTest, ChangesMatchALayoutOfTheWholeText) {
  std::mt19937 random(7);
  const std::string pieces[] = {"a", "bb ", " ", "\r\n", "\n", "word ", "longerword", "\r", "x\ty z ", "", "\t"};
  std::string start;
  for (int i = 0; i < 12; ++i) start += "line " + std::to_string(i) + " of the first text\tand more words here\r\n";
  struct Mode {
    bool single;
    int wrap;
  };
  for (Mode mode : {Mode{false, 0}, Mode{false, 45}, Mode{true, 0}}) {
    EditText t;
    t.SetLayout(TenWide(), mode.single, false, mode.wrap);
    t.Set(start);
    for (int step = 0; step < 1500; ++step) {
      size_t a = random() % (t.Size() + 1);
      size_t b = std::min(t.Size(), a + random() % 6);
      std::string with = pieces[random() % std::size(pieces)];
      // Positions looked up before the change (remembered along the way).
      for (int i = 0; i < 3; ++i) t.X(random() % (t.Size() + 1));
      t.Replace(a, b, with);
      EditText whole;
      whole.SetLayout(TenWide(), mode.single, false, mode.wrap);
      whole.Set(t.Text());
      ASSERT_EQ(RowsOf(t), RowsOf(whole)) << "wrap " << mode.wrap << " step " << step;
      for (int i = 0; i < 4; ++i) {
        size_t pos = random() % (t.Size() + 1);
        ASSERT_EQ(t.X(pos), whole.X(pos)) << "single " << mode.single << " wrap " << mode.wrap << " step " << step
                                          << " pos " << pos;
        size_t row = t.RowOf(pos);
        double x = whole.X(pos) + 3;
        ASSERT_EQ(t.PosAt(row, x), whole.PosAt(row, x)) << step;
      }
    }
  }
}

TEST(EditTextTest, WordMovesAndWordsOfDoubleClicks) {
  EditText t;
  t.Set("set  point_2.5 = x\r\nnext");
  //     0123456789012345678 9 0123
  struct Move {
    size_t from, prev, next;
  };
  const Move moves[] = {
      {0, 0, 5},    // from the start: the next word after the spaces
      {2, 0, 5},    // inside a word: its start, the next word
      {5, 0, 12},   // "point_2" is one word; "." a sign of its own
      {12, 5, 13},  //
      {13, 12, 15}, // after the sign: the next word ("=")
      {18, 17, 20}, // the line break counts as space
      {24, 20, 24},
  };
  for (const Move& m : moves) {
    EXPECT_EQ(t.PrevWord(m.from), m.prev) << m.from;
    EXPECT_EQ(t.NextWord(m.from), m.next) << m.from;
  }
  EXPECT_EQ(t.WordAt(7), std::make_pair(size_t{5}, size_t{12}));   // a word
  EXPECT_EQ(t.WordAt(3), std::make_pair(size_t{3}, size_t{5}));    // the spaces
  EXPECT_EQ(t.WordAt(12), std::make_pair(size_t{12}, size_t{13})); // a sign
  EXPECT_EQ(t.WordAt(18), std::make_pair(size_t{17}, size_t{18})); // right of the line's end: its last word
  EXPECT_EQ(t.WordAt(24), std::make_pair(size_t{20}, size_t{24}));
  // "\r\n" is one step, and no position falls inside it.
  EXPECT_EQ(t.Next(18), 20u);
  EXPECT_EQ(t.Prev(20), 18u);
  EXPECT_EQ(t.Snap(19), 18u);
}

TEST(EditTextTest, PositionsComeFromTheAdvancesAndTabStops) {
  EditText t;
  t.SetLayout(TenWide(), false, false, 0);
  t.Set("ab\tc\r\nxyz");
  EXPECT_EQ(t.X(2), 20);
  EXPECT_EQ(t.X(3), 40);  // the tab runs to the next stop
  EXPECT_EQ(t.X(4), 50);
  EXPECT_EQ(t.PosAt(0, 14), 1u);   // nearer to the boundary after "a"
  EXPECT_EQ(t.PosAt(0, 16), 2u);
  EXPECT_EQ(t.PosAt(0, 500), 4u);  // right of the row's end: before its break
  EXPECT_EQ(t.RowOf(7), 1u);
  EXPECT_EQ(t.X(7), 10);
  double start = 0;
  EXPECT_EQ(t.FirstRightOf(1, 15, &start), 7u);
  EXPECT_EQ(start, 10);
  // A password shows every character as '*'.
  EditFont f = TenWide();
  f.advance['*'] = 7;
  t.SetLayout(f, true, true, 0);
  EXPECT_EQ(t.X(3), 21);
}

// ---- What editing does, on the model alone ----

// Each step on one model: what it leaves (text and caret) and what it came to.
struct EditStep {
  std::function<EditOutcome(EditModel&)> act;
  std::string text;
  size_t caret;
  bool changed = true, cut = false, refused = false;
};

void RunSteps(EditModel& m, const std::vector<EditStep>& steps) {
  for (size_t i = 0; i < steps.size(); ++i) {
    const EditStep& s = steps[i];
    EditOutcome out = s.act(m);
    EXPECT_EQ(m.Text().Text(), s.text) << "step " << i;
    EXPECT_EQ(m.Caret(), s.caret) << "step " << i;
    EXPECT_EQ(out.changed, s.changed) << "step " << i;
    EXPECT_EQ(out.cut, s.cut) << "step " << i;
    EXPECT_EQ(out.refused, s.refused) << "step " << i;
  }
}

auto Type(const std::string& chars, EditRules rules = {}) {
  return [chars, rules](EditModel& m) {
    EditOutcome all;
    for (char c : chars) {
      EditOutcome one = m.Type(static_cast<unsigned char>(c), rules);
      all.changed |= one.changed;
      all.cut |= one.cut;
      all.refused |= one.refused;
    }
    return all;
  };
}
auto Paste(const std::string& text, EditRules rules = {}) {
  return [text, rules](EditModel& m) { return m.Paste(text, rules); };
}
auto Delete(bool word = false) {
  return [word](EditModel& m) { return m.Delete(word, {}); };
}
auto Undo() {
  return [](EditModel& m) { return m.UndoLast(); };
}
auto Caret(size_t pos) {
  return [pos](EditModel& m) {
    m.MoveCaret(pos, false);
    return EditOutcome{};
  };
}

TEST(EditModelTest, TypedCharactersAndRunsOfBackspaceOrDeleteAreOneEditToUndo) {
  EditModel m;
  m.SetText("value");
  RunSteps(m, {
                  {Caret(5), "value", 5, false},
                  {Type(" 42"), "value 42", 8},
                  {Undo(), "value", 5},
                  {Undo(), "value 42", 8},  // a second undo takes the undo back (and selects it)
                  {Caret(8), "value 42", 8, false},
                  {Type("\b\b\b"), "value", 5},
                  {Undo(), "value 42", 8},
                  {Caret(0), "value 42", 0, false},
                  {Delete(), "alue 42", 0},
                  {Delete(), "lue 42", 0},
                  {Undo(), "value 42", 2},
                  {Caret(2), "value 42", 2, false},
                  {Delete(true), "va42", 2},  // to the next word's start
              });
  EXPECT_TRUE(m.Modified());
  EXPECT_TRUE(m.CanUndo());
  m.SetText("set");
  EXPECT_FALSE(m.Modified());
  EXPECT_FALSE(m.CanUndo());
  EXPECT_EQ(m.Caret(), 0u);
}

TEST(EditModelTest, LineBreaksTabsAndControlCharactersAsTheEditsLinesAllow) {
  EditRules multi;
  multi.multiLine = true;
  EditModel m;
  RunSteps(m, {
                  {Type("a\rb"), "ab", 2},  // a single-line edit takes no line break
                  {Type("\t\x01\x7f", {}), "ab", 2, false},
                  {Type("\r\t", multi), "ab\r\n\t", 5},
                  {Type("\b\b"), "ab", 2},  // Backspace takes "\r\n" whole
              });
  // The caret never stands inside a line break.
  m.SetText("x\r\ny");
  m.Select(2, 2);
  EXPECT_EQ(m.Caret(), 1u);
}

TEST(EditModelTest, TheLimitAndTheStylesHoldForTypedAndPastedText) {
  struct Case {
    const char* what;
    size_t limit;
    EditRules rules;
    std::function<EditOutcome(EditModel&)> act;
    std::string text;
    bool cut, refused;
  };
  EditRules number, upper, lower, multi;
  number.number = true;
  upper.upper = true;
  lower.lower = true;
  multi.multiLine = true;
  const Case cases[] = {
      {"typed past the limit", 3, {}, Type("abcd"), "abc", true, false},
      {"pasted past the limit", 4, {}, Paste("123456"), "1234", true, false},
      {"never half a line break", 3, multi, Paste("ab\r\ncd", multi), "ab", true, false},
      {"no limit", 0, {}, Paste(std::string(40000, 'x')), std::string(40000, 'x'), false, false},
      {"the default limit", EditModel::kDefaultLimit, {}, Paste(std::string(40000, 'x')), std::string(30000, 'x'),
       true, false},
      {"a typed non-digit", 0, number, Type("1x2", number), "12", false, true},
      {"a pasted non-digit refuses the whole text", 0, number, Paste("12a", number), "", false, true},
      {"upper case", 0, upper, Paste("ab\xe4", upper), "AB\xc4", false, false},
      {"lower case", 0, lower, Type("AbC", lower), "abc", false, false},
      {"a single-line edit pastes the first line", 0, {}, Paste("one\r\ntwo"), "one", false, false},
      {"a paste ends at a NUL", 0, multi, Paste(std::string("ab\0cd", 5), multi), "ab", false, false},
  };
  for (const Case& c : cases) {
    EditModel m;
    m.SetLimit(c.limit);
    EditOutcome out = c.act(m);
    EXPECT_EQ(m.Text().Text(), c.text) << c.what;
    EXPECT_EQ(out.cut, c.cut) << c.what;
    EXPECT_EQ(out.refused, c.refused) << c.what;
  }
  // Full: a key changes nothing and says so.
  EditModel full;
  full.SetLimit(2);
  full.SetText("ab");
  full.MoveCaret(2, false);
  EditOutcome out = full.Type('c', {});
  EXPECT_FALSE(out.changed);
  EXPECT_TRUE(out.cut);
  EXPECT_EQ(full.Limit(), 2u);
}

// ---- The control, driven as a person drives it ----

constexpr int kSingleId = 101, kMultiId = 102, kButtonId = 103;

struct EditNotes {
  int changes = 0;
  int maxText = 0;
};
EditNotes g_editNotes;

INT_PTR EditDialogProc(HWND, UINT msg, WPARAM wParam, LPARAM) {
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_CHANGE) ++g_editNotes.changes;
  if (msg == WM_COMMAND && HIWORD(wParam) == EN_MAXTEXT) ++g_editNotes.maxText;
  return msg == WM_INITDIALOG ? TRUE : FALSE;
}

class EditTest : public UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    g_editNotes = EditNotes{};
  }
  void TearDown() override {
    if (dialog_ && IsWindow(dialog_)) DestroyWindow(dialog_);
    UiTest::TearDown();
  }
  // A dialog with a single-line edit (style added), a multi-line one and a button.
  HWND Open(const char* text, DWORD style = 0, const char* multiText = "") {
    DialogTemplate t;
    t.caption = "Edits";
    t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
    t.cx = 240;
    t.cy = 150;
    t.items = {MakeDialogItem("Edit", text, kSingleId, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | style, 10, 10, 200, 12),
               MakeDialogItem("Edit", multiText, kMultiId,
                              WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 10,
                              30, 200, 60),
               MakeDialogItem("Button", "Other", kButtonId, WS_TABSTOP, 10, 100, 50, 14)};
    dialog_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, EditDialogProc, 0);
    return GetDlgItem(dialog_, kSingleId);
  }
  static std::string Text(HWND edit) {
    std::string s(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(edit, s.data(), static_cast<int>(s.size()))));
    return s;
  }
  static std::pair<DWORD, DWORD> Sel(HWND edit) {
    DWORD a = 0, b = 0;
    SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  static POINT At(HWND edit, const std::string& rowText, size_t n, int row = 0) {
    return tqv::ui::testing::EditPointAt(edit, rowText, n, row);
  }
  static void ClickAt(HWND edit, POINT p, UINT mods = 0) { automation::Drag(edit, p, p, mods); }
  HWND dialog_ = nullptr;
};

TEST_F(EditTest, AClickPlacesTheCaretAndADragOrShiftClickSelects) {
  const std::string text = "station seven report";
  HWND edit = Open(text.c_str());
  SendMessageA(edit, EM_SETSEL, 0, -1);  // as entering by Tab leaves it
  ClickAt(edit, At(edit, text, 8));
  EXPECT_EQ(GetFocus(), edit);
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{8}, DWORD{8}));  // a click selects nothing
  automation::Drag(edit, At(edit, text, 2), At(edit, text, 13));
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{2}, DWORD{13}));
  // Shift and a click: from the anchor to the click, either side.
  ClickAt(edit, At(edit, text, 4));
  ClickAt(edit, At(edit, text, 16), automation::kShift);
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{4}, DWORD{16}));
  ClickAt(edit, At(edit, text, 1), automation::kShift);
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{1}, DWORD{4}));
  // Right of the text: its end.
  RECT c;
  GetClientRect(edit, &c);
  ClickAt(edit, POINT{c.right - 3, c.bottom / 2});
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{20}, DWORD{20}));
  // A double click selects the word under it.
  POINT p = At(edit, text, 10);
  PostMessageA(edit, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  PostMessageA(edit, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(p.x, p.y));
  PostMessageA(edit, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
  automation::Pump();
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{8}, DWORD{13}));
}

TEST_F(EditTest, ShiftAndCtrlWithTheArrowsHomeAndEndSelectAndMove) {
  HWND edit = Open("set point 25 Hz");
  //                 012345678901234
  using automation::kControl;
  using automation::kShift;
  struct Step {
    int vk;
    UINT mods;
    DWORD a, b;
  };
  const Step steps[] = {
      {VK_HOME, 0, 0, 0},
      {VK_RIGHT, kShift, 0, 1},
      {VK_RIGHT, kShift, 0, 2},
      {VK_LEFT, kShift, 0, 1},
      {VK_RIGHT, kShift | kControl, 0, 4},   // to the next word's start
      {VK_RIGHT, kShift | kControl, 0, 10},
      {VK_END, kShift, 0, 15},
      {VK_LEFT, 0, 0, 0},                    // Left ends a selection at its start
      {VK_END, 0, 15, 15},
      {VK_LEFT, kControl, 13, 13},
      {VK_LEFT, kShift | kControl, 10, 13},  // the caret is at 10, the anchor stays at 13
      {VK_RIGHT, 0, 13, 13},                 // Right ends it at its end
      {VK_HOME, kShift, 0, 13},
      {'A', kControl, 0, 15},
  };
  SetFocus(edit);
  for (const Step& s : steps) {
    automation::PressKey(edit, s.vk, s.mods);
    EXPECT_EQ(Sel(edit), std::make_pair(s.a, s.b)) << "key " << s.vk << " mods " << s.mods;
  }
  // Typing replaces the selection.
  automation::TypeText(edit, "50");
  EXPECT_EQ(Text(edit), "50");
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{2}, DWORD{2}));
}

TEST_F(EditTest, ClipboardKeysCopyCutAndPasteThroughTheSessionClipboard) {
  HWND edit = Open("alpha beta");
  SetFocus(edit);
  using automation::kControl;
  using automation::kShift;
  SendMessageA(edit, EM_SETSEL, 0, 5);
  automation::PressKey(edit, 'C', kControl);
  std::string got;
  ASSERT_TRUE(tqv::ui::GetClipboardText(edit, &got));
  EXPECT_EQ(got, "alpha");
  SendMessageA(edit, EM_SETSEL, 6, 10);
  automation::PressKey(edit, VK_INSERT, kControl);  // Ctrl+Insert copies
  ASSERT_TRUE(tqv::ui::GetClipboardText(edit, &got));
  EXPECT_EQ(got, "beta");
  SendMessageA(edit, EM_SETSEL, 0, 6);
  automation::PressKey(edit, 'X', kControl);
  EXPECT_EQ(Text(edit), "beta");
  ASSERT_TRUE(tqv::ui::GetClipboardText(edit, &got));
  EXPECT_EQ(got, "alpha ");
  automation::PressKey(edit, VK_END);
  automation::PressKey(edit, 'V', kControl);
  EXPECT_EQ(Text(edit), "betaalpha ");
  automation::PressKey(edit, VK_HOME);
  automation::PressKey(edit, VK_INSERT, kShift);  // Shift+Insert pastes
  EXPECT_EQ(Text(edit), "alpha betaalpha ");
  SendMessageA(edit, EM_SETSEL, 0, 6);
  automation::PressKey(edit, VK_DELETE, kShift);  // Shift+Delete cuts
  EXPECT_EQ(Text(edit), "betaalpha ");
  ASSERT_TRUE(tqv::ui::GetClipboardText(edit, &got));
  EXPECT_EQ(got, "alpha ");
  // A single-line edit takes the first line of a text of several.
  ASSERT_TRUE(tqv::ui::SetClipboardText(edit, "one\r\ntwo"));
  SendMessageA(edit, EM_SETSEL, 0, -1);
  automation::PressKey(edit, 'V', kControl);
  EXPECT_EQ(Text(edit), "one");
}

TEST_F(EditTest, CtrlZUndoesTheLastEditAndAgainTakesTheUndoBack) {
  HWND edit = Open("value");
  SetFocus(edit);
  automation::PressKey(edit, VK_END);
  automation::TypeText(edit, " 42");  // typed one after another: one edit
  EXPECT_EQ(Text(edit), "value 42");
  automation::PressKey(edit, 'Z', automation::kControl);
  EXPECT_EQ(Text(edit), "value");
  automation::PressKey(edit, 'Z', automation::kControl);
  EXPECT_EQ(Text(edit), "value 42");
  // Typing over a selection: the undo brings the selected text back.
  SendMessageA(edit, EM_SETSEL, 0, 5);
  automation::TypeText(edit, "set");
  EXPECT_EQ(Text(edit), "set 42");
  automation::PressKey(edit, 'Z', automation::kControl);
  EXPECT_EQ(Text(edit), "value 42");
  // Backspaces in a row are one edit too.
  automation::PressKey(edit, VK_END);
  automation::PressKey(edit, VK_BACK);
  automation::PressKey(edit, VK_BACK);
  automation::PressKey(edit, VK_BACK);
  EXPECT_EQ(Text(edit), "value");
  SendMessageA(edit, WM_UNDO, 0, 0);
  EXPECT_EQ(Text(edit), "value 42");
}

TEST_F(EditTest, AReadOnlyEditSelectsAndCopiesButDoesNotChange) {
  HWND edit = Open("fixed 17", ES_READONLY);
  SetFocus(edit);
  using automation::kControl;
  ASSERT_TRUE(tqv::ui::SetClipboardText(edit, "pasted"));
  automation::PressKey(edit, 'A', kControl);
  EXPECT_EQ(Sel(edit), std::make_pair(DWORD{0}, DWORD{8}));
  automation::PressKey(edit, 'C', kControl);
  std::string got;
  ASSERT_TRUE(tqv::ui::GetClipboardText(edit, &got));
  EXPECT_EQ(got, "fixed 17");
  automation::PressKey(edit, 'X', kControl);
  automation::PressKey(edit, 'V', kControl);
  automation::TypeText(edit, "x");
  automation::PressKey(edit, VK_BACK);
  automation::PressKey(edit, VK_DELETE);
  EXPECT_EQ(Text(edit), "fixed 17");
  EXPECT_EQ(g_editNotes.changes, 0);
}

TEST_F(EditTest, APasswordIsNeverCopiedOrCut) {
  HWND edit = Open("secret", ES_PASSWORD);
  SetFocus(edit);
  ASSERT_TRUE(tqv::ui::SetClipboardText(edit, "before"));
  SendMessageA(edit, EM_SETSEL, 0, -1);
  automation::PressKey(edit, 'C', automation::kControl);
  automation::PressKey(edit, 'X', automation::kControl);
  automation::PressKey(edit, VK_INSERT, automation::kControl);
  SendMessageA(edit, WM_COPY, 0, 0);
  std::string got;
  ASSERT_TRUE(tqv::ui::GetClipboardText(edit, &got));
  EXPECT_EQ(got, "before");
  EXPECT_EQ(Text(edit), "secret");
}

TEST_F(EditTest, LimitsAndStylesHoldForPastedText) {
  struct Case {
    DWORD style;
    int limit;
    const char* pasted;
    const char* expected;
    int maxText;
  };
  const Case cases[] = {
      {0, 5, "123456789", "12345", 1},
      {ES_NUMBER, 0, "12a", "", 0},  // refused whole
      {ES_NUMBER, 0, "1234", "1234", 0},
      {ES_UPPERCASE, 0, "abc", "ABC", 0},
      {ES_LOWERCASE, 0, "AbC", "abc", 0},
  };
  for (const Case& c : cases) {
    HWND edit = Open("", c.style);
    g_editNotes = EditNotes{};
    if (c.limit) SendMessageA(edit, EM_LIMITTEXT, static_cast<WPARAM>(c.limit), 0);
    SetFocus(edit);
    ASSERT_TRUE(tqv::ui::SetClipboardText(edit, c.pasted));
    automation::PressKey(edit, 'V', automation::kControl);
    EXPECT_EQ(Text(edit), c.expected) << c.pasted;
    EXPECT_EQ(g_editNotes.maxText, c.maxText) << c.pasted;
    if (c.limit) {
      // Full: typing changes nothing and says so.
      int changes = g_editNotes.changes;
      automation::TypeText(edit, "x");
      EXPECT_EQ(Text(edit), c.expected);
      EXPECT_EQ(g_editNotes.changes, changes);
      EXPECT_EQ(g_editNotes.maxText, c.maxText + 1);
    }
    DestroyWindow(dialog_);
  }
}

TEST_F(EditTest, MultiLineCaretMovesByRowsAndScrollsIntoView) {
  std::string text;
  for (int i = 0; i < 40; ++i) text += "line " + std::to_string(i) + (i < 39 ? "\r\n" : "");
  Open("", 0, text.c_str());
  HWND multi = GetDlgItem(dialog_, kMultiId);
  SetFocus(multi);
  using automation::kControl;
  using automation::kShift;
  SendMessageA(multi, EM_SETSEL, 0, 0);
  EXPECT_EQ(SendMessageA(multi, EM_GETLINECOUNT, 0, 0), 40);
  // A click on the second row.
  ClickAt(multi, At(multi, "line 1", 3, 1));
  EXPECT_EQ(Sel(multi), std::make_pair(DWORD{11}, DWORD{11}));
  // Down keeps the column; Shift+Down selects.
  automation::PressKey(multi, VK_DOWN);
  EXPECT_EQ(Sel(multi), std::make_pair(DWORD{19}, DWORD{19}));
  automation::PressKey(multi, VK_DOWN, kShift);
  EXPECT_EQ(Sel(multi), std::make_pair(DWORD{19}, DWORD{27}));
  automation::PressKey(multi, VK_END, kShift);
  EXPECT_EQ(Sel(multi), std::make_pair(DWORD{19}, DWORD{30}));
  // Ctrl+End goes to the end, and the rows scroll so it shows.
  automation::PressKey(multi, VK_END, kControl);
  EXPECT_EQ(Sel(multi).second, text.size());
  int first = static_cast<int>(SendMessageA(multi, EM_GETFIRSTVISIBLELINE, 0, 0));
  RECT c;
  GetClientRect(multi, &c);
  EXPECT_GT(first, 0);
  EXPECT_LE(first, 39);
  EXPECT_GE(first + c.bottom / 13, 39);
  automation::PressKey(multi, VK_PRIOR);
  EXPECT_LT(SendMessageA(multi, EM_GETFIRSTVISIBLELINE, 0, 0), first);
  automation::PressKey(multi, VK_HOME, kControl);
  EXPECT_EQ(SendMessageA(multi, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
  // Enter breaks the line (ES_WANTRETURN) and Ctrl+A takes every row.
  automation::PressKey(multi, VK_RETURN);
  EXPECT_EQ(Text(multi).substr(0, 6), "\r\nline");
  automation::PressKey(multi, 'A', kControl);
  EXPECT_EQ(Sel(multi), std::make_pair(DWORD{0}, static_cast<DWORD>(text.size() + 2)));
}

TEST_F(EditTest, AMultiLineEditWithoutAutoHScrollWrapsItsRows) {
  DialogTemplate t;
  t.caption = "Wrap";
  t.style = WS_POPUP | WS_CAPTION | WS_VISIBLE;
  t.cx = 100;
  t.cy = 80;
  t.items = {MakeDialogItem("Edit", "", kMultiId, WS_BORDER | ES_MULTILINE, 5, 5, 60, 60)};
  dialog_ = CreateDialogIndirectParamA(nullptr, &t, nullptr, EditDialogProc, 0);
  HWND multi = GetDlgItem(dialog_, kMultiId);
  SetWindowTextA(multi, "the relay trips when the current exceeds the set point");
  int rows = static_cast<int>(SendMessageA(multi, EM_GETLINECOUNT, 0, 0));
  EXPECT_GT(rows, 2);
  // Each row starts at a word.
  for (int r = 1; r < rows; ++r) {
    LRESULT start = SendMessageA(multi, EM_LINEINDEX, static_cast<WPARAM>(r), 0);
    EXPECT_EQ(Text(multi)[static_cast<size_t>(start) - 1], ' ') << r;
  }
}

// The end of a long single-line text shows once the caret is there: the
// text scrolls left, and the characters drawn before the caret are the
// text's last ones.
TEST_F(EditTest, ALongSingleLineScrollsToKeepTheCaretInView) {
  std::string text(3000, 'a');
  text += "END";
  HWND edit = Open(text.c_str());
  SetFocus(edit);
  automation::PressKey(edit, VK_END);
  automation::Pump();
  RECT c;
  GetClientRect(edit, &c);
  HDC dc = CreateCompatibleDC(nullptr);
  SelectObject(dc, reinterpret_cast<HFONT>(SendMessageA(edit, WM_GETFONT, 0, 0)));
  bool endShown = false;
  // The text is drawn in runs; the last character's run ends inside the edit.
  for (const auto& rec : tqv::ui::LastDrawing(edit)) {
    if (rec.op != tqv::gdi::Op::Text) continue;
    size_t at = rec.text.find('D');
    if (at == std::string::npos) continue;
    int x = rec.points[0].x + tqv::gdi::DrawnTextExtent(dc, rec.text.substr(0, at));
    if (x >= 0 && x + tqv::gdi::DrawnTextExtent(dc, "D") <= c.right) endShown = true;
  }
  DeleteDC(dc);
  EXPECT_TRUE(endShown);
  // Home brings the start back.
  automation::PressKey(edit, VK_HOME);
  EXPECT_EQ(SendMessageA(edit, EM_GETFIRSTVISIBLELINE, 0, 0), 0);
}

// A row is drawn as one text from its start, the glyphs at the font's own
// advances, however wide its characters are: only a selection or a tab
// begins another piece.
TEST_F(EditTest, ARowIsDrawnAsOneTextUnlessASelectionOrTabSplitsIt) {
  struct Case {
    const char* text;
    DWORD selA, selB;
    std::vector<std::string> drawn;
  };
  const Case cases[] = {
      {"WWWW mmmm iiii", 0, 0, {"WWWW mmmm iiii"}},
      {"WWWW mmmm iiii", 5, 9, {"WWWW ", "mmmm", " iiii"}},
  };
  for (const Case& c : cases) {
    HWND edit = Open(c.text);
    SetFocus(edit);
    SendMessageA(edit, EM_SETSEL, c.selA, c.selB);
    automation::Pump();
    std::vector<std::string> drawn;
    for (const auto& rec : tqv::ui::LastDrawing(edit)) {
      if (rec.op == tqv::gdi::Op::Text && !rec.text.empty()) drawn.push_back(rec.text);
    }
    EXPECT_EQ(drawn, c.drawn) << c.text << " " << c.selA << "-" << c.selB;
    DestroyWindow(dialog_);
  }
}

TEST_F(EditTest, TheEditAnswersSelectAllAsDialogsEnteringItAsk) {
  HWND edit = Open("0");
  EXPECT_TRUE(SendMessageA(edit, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL);
  SetFocus(edit);
  SendMessageA(edit, EM_SETSEL, 0, -1);
  automation::TypeText(edit, "20");
  EXPECT_EQ(Text(edit), "20");  // not "200"
}

}  // namespace

namespace {

// A text shown as UTF-8 (a recording's names in a process that shows them
// so) is edited a character at a time.
TEST(EditTextTest, ATextShownAsUtf8IsEditedACharacterAtATime) {
  tqv::text::ShowUtf8Texts(true);
  const std::string busbar = "\xE6\xAF\x8D\xE7\xB7\x9A";  // two letters of three bytes
  EditModel m;
  EditFont font = TenWide();
  font.utf8Advance = [](std::string_view character) { return character.size() == 3 ? 20.0 : 10.0; };
  m.Layout().SetLayout(font, true, false, 0);
  m.SetText("a" + busbar + "b");
  ASSERT_TRUE(m.Text().Utf8());
  // Positions: 0 a 1 母 4 線 7 b 8.
  EXPECT_EQ(m.Text().Next(1), 4u);
  EXPECT_EQ(m.Text().Prev(7), 4u);
  EXPECT_EQ(m.Text().Snap(2), 4u);
  EXPECT_EQ(m.Text().X(4), 30.0);
  EXPECT_EQ(m.Text().X(8), 60.0);
  EXPECT_EQ(m.Text().PosAt(0, 36), 4u);
  EXPECT_EQ(m.Text().NextWord(0), 8u) << "letters of another script are letters";
  // Backspace takes a whole letter; a letter typed goes in as UTF-8.
  m.MoveCaret(7, false);
  m.Type('\b', EditRules{});
  EXPECT_EQ(m.Text().Text(), "a\xE6\xAF\x8D" "b");
  m.Type(0xF6, EditRules{});
  EXPECT_EQ(m.Text().Text(), "a\xE6\xAF\x8D\xC3\xB6" "b");
  // The limit never parts a letter; pasted Windows-1252 goes in as UTF-8.
  m.SetLimit(m.Text().Size() + 2);
  m.MoveCaret(0, false);
  EXPECT_TRUE(m.Paste(busbar, EditRules{}).cut);
  EXPECT_EQ(m.Text().Text().substr(0, 2), "a\xE6");
  m.SetLimit(0);
  m.Paste("\xF6", EditRules{});
  EXPECT_EQ(m.Text().Text().substr(0, 2), "\xC3\xB6");
  tqv::text::ShowUtf8Texts(false);
}

}  // namespace
