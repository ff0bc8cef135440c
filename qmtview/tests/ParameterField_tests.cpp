// Rows in a test host, driven by the automation: heading rows, drop-down
// lists, text boxes with their formats, access and level, the check on
// leaving, the present value's tool tip and bad info strings.
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/record.h"
#include "qmtview/tests/view_fixture.h"

namespace {

using namespace qmtview;
using namespace qmtview::testing;

// Records every ValueChanged report as an (id, value) pair and every Exception it is handed, in
// arrival order, so a test can check both what a row reported and that it reported nothing.
struct Recorder : ParameterFieldEvents {
  std::vector<std::pair<std::string, std::string>> changes;
  std::vector<ControlError> errors;
  void ValueChanged(ParameterField&, const std::string& id, const std::string& value) override {
    changes.emplace_back(id, value);
  }
  void Exception(ParameterField&, const ControlError& e) override { errors.push_back(e); }
};

// Every row made here shares the one Recorder and stays in rows_, so its control id (100 plus the
// rows made so far) is unique and later rows can be stacked below it.
class ParameterFieldTest : public UiHostTest {
 protected:
  // Level 3 is the level at which an "RW" row turns out writable in the access test. Tops are in
  // twips, and the tests stack rows 375 twips apart, the height given in the rect.
  ParameterField* MakeRow(short level = 3, long top = 0) {
    ParameterField* row = ParameterField::Create(host_, 100 + static_cast<int>(rows_.size()),
                                                 TwipsRect{120, top, 6135, 375}, &events_, level);
    EXPECT_NE(row, nullptr);
    // The newline-separated labels are the words the value tool tips start with: "Max. length",
    // "Range" and "Step" appear as prefixes in the tips checked below.
    row->SetStrings("", "Max. length\nRange\nStep");
    // IsWindowVisible is only true when every parent is visible too, so the row is shown first;
    // its child boxes then read visible exactly when the row itself shows them.
    row->Place().SetVisible(true);
    rows_.push_back(row);
    return row;
  }
  // A marked value, one that differs from the stored value, is drawn in the bold control font, so
  // comparing the font handle tells whether the control is marked.
  static bool Bold(HWND control) {
    return reinterpret_cast<HFONT>(SendMessageA(control, WM_GETFONT, 0, 0)) == ControlFont(true);
  }
  // The colour the control last drew its text in.
  static COLORREF TextColor(HWND control) {
    // The repaint is forced and synchronous so the recorded drawing belongs to the control's
    // present state; the first text operation's colour is returned, or CLR_INVALID when no text
    // was drawn.
    InvalidateRect(control, nullptr, TRUE);
    UpdateWindow(control);
    for (const auto& r : tqv::ui::LastDrawing(control)) {
      if (r.op == tqv::gdi::Op::Text) return r.textColor;
    }
    return CLR_INVALID;
  }
  Recorder events_;
  std::vector<ParameterField*> rows_;
};

// The sixth field "lbl" makes a heading row: its third field becomes the caption, its unit "Ohm"
// is never shown, and it has no value to edit.
TEST_F(ParameterFieldTest, HeadingRowShowsItsDescriptionBoldUnderlinedAcrossTheRow) {
  ParameterField* row = MakeRow();
  // SetData returns whether the row's value may be changed; a heading row has none, so false.
  EXPECT_FALSE(row->SetData("22100", Info({"P", "Ohm", "Settings", "-", "-", "lbl", "-", "", "", ""}), "en"));
  EXPECT_EQ(row->NameLabel().caption, "Settings");
  EXPECT_TRUE(row->NameLabel().bold);
  EXPECT_TRUE(row->NameLabel().underline);
  EXPECT_EQ(row->NameToolTip(), "");
  // The name spans the hidden value and unit columns: 5640 twips plus the unit label's own width.
  EXPECT_EQ(row->NameLabel().r.width, 5640 + row->UnitLabel().r.width) << "as wide as the row up to the unit's end";
  EXPECT_FALSE(row->ValueLabel().visible);
  EXPECT_FALSE(row->UnitLabel().visible);
  EXPECT_EQ(row->UnitLabel().caption, "Unit");
  EXPECT_FALSE(row->DotsLabel().visible);
  EXPECT_TRUE(row->TextBox() == nullptr || !IsWindowVisible(row->TextBox()));
  EXPECT_TRUE(row->ComboBox() == nullptr || !IsWindowVisible(row->ComboBox()));
  // With no value to check, CheckValue passes.
  EXPECT_TRUE(row->CheckValue());
  EXPECT_TRUE(events_.changes.empty());
}

TEST_F(ParameterFieldTest, DropDownShowsTheStoredEntryAndMarksAPickThatDiffers) {
  ParameterField* row = MakeRow();
  // The enumeration "0=Off\t1=On\t" gives two entries. The present-value list "1\t0\t" and the
  // stored-value list "1\t1\t" hold one value per group. The value label takes the present value
  // and the list takes the stored value, and both are 1, so both show "On".
  EXPECT_TRUE(row->SetData(
      "2101", Info({"Operation", "", "In operation", "0 - 1", "1", "INT", "RW", "0=Off\t1=On\t", "1\t0\t", "1\t1\t"}),
      "en"));
  HWND list = row->ComboBox();
  ASSERT_NE(list, nullptr);
  EXPECT_TRUE(IsWindowVisible(list));
  EXPECT_EQ(SendMessageA(list, CB_GETCOUNT, 0, 0), 2);
  EXPECT_EQ(TextOf(list), "On");
  EXPECT_EQ(row->ValueLabel().caption, "On") << "the present value shows the entry's text";
  // Only the numbers before "=" are kept, in enumeration order.
  EXPECT_EQ(row->EnumValues(), (std::vector<long>{0, 1}));
  // Stored and shown values agree, so the list stays black and regular; a difference turns it bold
  // and blue.
  EXPECT_FALSE(row->ValueMarked());
  EXPECT_FALSE(Bold(list));
  EXPECT_EQ(TextColor(list), RGB(0, 0, 0));
  EXPECT_TRUE(events_.changes.empty()) << "filling reports nothing";

  // Picking "Off" through the UI gives 0, which differs from the stored 1. The row marks itself
  // and reports its id together with the entry's number rather than its text.
  ASSERT_TRUE(automation::SelectComboItem(list, "Off"));
  EXPECT_TRUE(row->ValueMarked());
  EXPECT_TRUE(Bold(list));
  EXPECT_EQ(TextColor(list), RGB(0, 0, 255));
  ASSERT_FALSE(events_.changes.empty());
  EXPECT_EQ(events_.changes.front(), std::make_pair(std::string("2101"), std::string("0")));

  events_.changes.clear();
  // ChangeValue shows 1 again, which equals the stored value, so the mark clears without any
  // report.
  row->ChangeValue("1");
  EXPECT_EQ(TextOf(list), "On");
  EXPECT_FALSE(row->ValueMarked());
  EXPECT_TRUE(events_.changes.empty()) << "ChangeValue is silent";
  EXPECT_TRUE(row->CheckValue());
}

// The stored value 5 has no entry, so the list has no selection. Moving the focus in and out and
// pumping lets the leave handling run; it must neither report nor raise, and with no pick the row
// stays unmarked.
TEST_F(ParameterFieldTest, ListLeftWithoutAnEntryReportsNothingAndDrawsBlack) {
  ParameterField* row = MakeRow();
  ParameterField* other = MakeRow(3, 375);
  row->SetData("2101", Info({"Operation", "", "", "0 - 1", "1", "INT", "RW", "0=Off\t1=On\t", "1", "5"}), "en");
  other->SetData("2102", Info({"Length", "km", "", "0.1 - 1000", "0.1", "RE", "RW", "", "1", "1"}), "en");
  HWND list = row->ComboBox();
  EXPECT_EQ(SendMessageA(list, CB_GETCURSEL, 0, 0), CB_ERR) << "no entry has the stored value";
  SetFocus(list);
  SetFocus(other->TextBox());
  automation::Pump();
  EXPECT_TRUE(events_.changes.empty());
  EXPECT_TRUE(events_.errors.empty());
  EXPECT_FALSE(row->ValueMarked()) << "drawn black";
  EXPECT_FALSE(Bold(list));
}

// Info's second argument picks the group. Index 1 takes the second tab-separated entry of each
// list, 111 present and 121 stored. For the second row, index 3 points past a one-entry list, so
// the value is empty and no Exception is raised.
TEST_F(ParameterFieldTest, SettingGroupIndexPicksTheValues) {
  ParameterField* row = MakeRow();
  row->SetData("1202", Info({"Voltage", "V", "", "100 - 125", "1", "RE", "RW", "", "110\t111\t", "120\t121\t"}, "1"),
               "en");
  EXPECT_EQ(row->PresentValue(), "111");
  EXPECT_EQ(row->StoredValue(), "121");
  ParameterField* beyond = MakeRow(3, 375);
  beyond->SetData("1203", Info({"Voltage", "V", "", "100 - 125", "1", "RE", "RW", "", "110\t", "120\t"}, "3"), "en");
  EXPECT_EQ(beyond->PresentValue(), "");
  EXPECT_EQ(TextOf(beyond->TextBox()), "");
  EXPECT_TRUE(events_.errors.empty());
}

// The step 0.01 fixes two decimals, so a stored 5 shows as "5.00". The tool tip joins range and
// step with ", ".
TEST_F(ParameterFieldTest, TextBoxFormatsToTheStepAndReportsEveryKeystroke) {
  ParameterField* row = MakeRow();
  ParameterField* other = MakeRow(3, 375);
  EXPECT_TRUE(row->SetData(
      "2102", Info({"Length", "km", "Line length", "0.1 - 1000", "0.01", "RE", "RW", "", "5", "5"}), "en"));
  other->SetData("2103", Info({"Angle", "°", "", "30 - 90", "1", "RE", "RW", "", "80", "80"}), "en");
  HWND box = row->TextBox();
  EXPECT_EQ(TextOf(box), "5.00");
  EXPECT_EQ(row->ValueLabel().caption, "5.00");
  EXPECT_EQ(row->ValueToolTip(), "Range 0.1 - 1000, Step 0.01");
  EXPECT_EQ(TextColor(box), RGB(0, 0, 0));

  // The three keystrokes are each reported. "5" gives "5.00", "5," still gives "5.00", and "5,5"
  // gives "5.50": the comma is taken as the decimal mark, while reports always use a point. The
  // box keeps the raw typed text until the focus leaves.
  automation::TypeText(box, "5,5");
  std::vector<std::pair<std::string, std::string>> expected = {{"2102", "5.00"}, {"2102", "5.00"}, {"2102", "5.50"}};
  EXPECT_EQ(events_.changes, expected) << "one report per keystroke, formatted with a point";
  EXPECT_TRUE(row->ValueMarked());
  EXPECT_TRUE(Bold(box));
  EXPECT_EQ(TextColor(box), RGB(0, 0, 255));

  // Leaving with a legal value formats the box text and lets the focus move on.
  SetFocus(other->TextBox());
  automation::Pump();
  EXPECT_EQ(TextOf(box), "5.50") << "leaving formats the text";
  EXPECT_EQ(GetFocus(), other->TextBox());
}

// Each case pairs an access string and a level with the expected state. "R" is disabled on the
// menu colour. "W" at level 2 is enabled but read-only, which the row calls locked. "RW" at level
// 3 is writable. Lowercase "w" comes out like "R".
TEST_F(ParameterFieldTest, AccessAndLevelDecideWhetherTheValueMayChange) {
  struct Case {
    const char* access;
    short level;
    bool writable;
    bool enabled;
    bool locked;
    COLORREF back;
  };
  const Case cases[] = {
      {"R", 3, false, false, false, GetSysColor(COLOR_MENU)},
      {"W", 2, false, true, true, GetSysColor(COLOR_WINDOW)},
      {"RW", 3, true, true, false, GetSysColor(COLOR_WINDOW)},
      {"w", 3, false, false, false, GetSysColor(COLOR_MENU)},
  };
  // Each case gets its own row 375 twips lower, so the rows do not overlap.
  long top = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.access) + " level " + std::to_string(c.level));
    ParameterField* row = MakeRow(c.level, top);
    top += 375;
    // Type "STR" always gives a text box; SetData returns true only for the writable case.
    EXPECT_EQ(row->SetData("1102", Info({"Station", "", "", "0 - 32", "-", "STR", c.access, "", "", "Station"}), "en"),
              c.writable);
    HWND box = row->TextBox();
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(IsWindowEnabled(box) != FALSE, c.enabled);
    EXPECT_EQ(row->Locked(), c.locked);
    EXPECT_EQ((GetWindowLongA(box, GWL_STYLE) & ES_READONLY) != 0, c.locked);
    // Only an enabled box has a border.
    EXPECT_EQ((GetWindowLongA(box, GWL_STYLE) & WS_BORDER) != 0, c.enabled);
    EXPECT_EQ(row->ValueBackColor(), c.back);
    // An enabled box is typed into, and a locked one must refuse the "X". A disabled box is
    // instead checked for its position in the row's client area, converted from twips to pixels.
    if (c.enabled) {
      automation::TypeText(box, "X");
      EXPECT_EQ(TextOf(box) == "X", !c.locked) << "a locked box takes no typing";
    } else {
      RECT r;
      GetWindowRect(box, &r);
      POINT p{r.left, r.top};
      ScreenToClient(row->Window(), &p);
      EXPECT_EQ(p.y, ToPixels(50)) << "a read-only value moves 10 twips above the present value";
    }
  }
  // A drop-down row at level 2 is locked too: SetData returns false, and a pick made through the
  // UI is undone without a report.
  ParameterField* list = MakeRow(2, top);
  EXPECT_FALSE(list->SetData("2101", Info({"Op", "", "", "0 - 1", "1", "INT", "RW", "0=Off\t1=On\t", "1", "1"}), "en"));
  EXPECT_TRUE(list->Locked());
  events_.changes.clear();
  automation::SelectComboItem(list->ComboBox(), "Off");
  EXPECT_EQ(TextOf(list->ComboBox()), "On") << "a locked list keeps its entry";
  EXPECT_TRUE(events_.changes.empty());
}

// For each case the box is emptied, the text is typed, and an answer for the coming message box is
// queued before the focus is moved away. The check refuses the leave: an "Illegal value" box
// appears, the focus returns, and the typed text stays selected from 0 to its length.
TEST_F(ParameterFieldTest, LeavingAnIllegalValueShowsTheCheckAndKeepsTheFocus) {
  ParameterField* row = MakeRow();
  ParameterField* other = MakeRow(3, 375);
  row->SetData("1303", Info({"Groups", "", "", "1 - 4", "1", "INT", "RW", "", "4", "4"}), "en");
  other->SetData("1304", Info({"Other", "", "", "1 - 4", "1", "INT", "RW", "", "4", "4"}), "en");
  struct Case {
    const char* typed;
    const char* text;
  };
  for (const Case& c :
       {Case{"abc", "Not a numeric value"}, Case{"9", "Value is too high"}, Case{"", "Value can not be empty"}}) {
    SCOPED_TRACE(c.typed);
    SetWindowTextA(row->TextBox(), "");
    automation::TypeText(row->TextBox(), c.typed);
    // The answer must be queued before the focus change that brings the box up, or nothing would
    // close it.
    automation::AnswerMessageBox(IDOK);
    SetFocus(other->TextBox());
    automation::Pump();
    auto shown = automation::Transcript();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown.back().kind, "MessageBox");
    EXPECT_EQ(shown.back().caption, "Illegal value");
    EXPECT_EQ(shown.back().text, c.text);
    EXPECT_EQ(GetFocus(), row->TextBox()) << "the box keeps the focus";
    EXPECT_EQ(TextOf(row->TextBox()), c.typed) << "the typed text stays";
    DWORD a = 0, b = 0;
    SendMessageA(row->TextBox(), EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    EXPECT_EQ(a, 0u);
    EXPECT_EQ(b, std::string(c.typed).size()) << "all text selected";
  }
  // The box is left empty by the last case. Calling CheckValue directly runs the same check, shows
  // the same message and returns false.
  automation::AnswerMessageBox(IDOK);
  EXPECT_FALSE(row->CheckValue());
  EXPECT_EQ(automation::Transcript().back().text, "Value can not be empty");
}

// A present value too wide for its column gets a "...." label and a hidden tip label holding the
// whole value, 40 twips wider than its caption.
TEST_F(ParameterFieldTest, PresentValueTooWideShowsDotsAndATipThatHidesAfterHalfASecond) {
  ParameterField* wide = MakeRow();
  ParameterField* narrow = MakeRow(3, 375);
  const std::string longValue = "Substation North 110 kV";
  wide->SetData("1101", Info({"Terminal", "", "Name", "0 - 32", "-", "STR", "RW", "", longValue, "x"}), "en");
  narrow->SetData("1102", Info({"Station", "", "Name", "0 - 32", "-", "STR", "RW", "", "Short", "x"}), "en");
  EXPECT_TRUE(wide->DotsLabel().visible);
  EXPECT_EQ(wide->DotsLabel().caption, "....");
  EXPECT_EQ(wide->ToolTipLabel().caption, longValue);
  EXPECT_EQ(wide->ToolTipWidth(), CaptionWidth(longValue) + 40);
  EXPECT_FALSE(narrow->DotsLabel().visible);

  // A point over the present value's area, given in twips and converted to pixels, used for both
  // rows.
  const POINT overValue{ToPixels(2205 + 300), ToPixels(60 + 90)};
  automation::MouseMove(narrow->Window(), overValue);
  EXPECT_FALSE(narrow->ToolTipShown()) << "a value that fits has no tip";
  automation::MouseMove(wide->Window(), overValue);
  EXPECT_TRUE(wide->ToolTipShown());
  // 800 ms of messages is longer than the 500 ms after which the tip hides.
  PumpFor(800);
  EXPECT_FALSE(wide->ToolTipShown()) << "the tip hides after 500 ms";

  automation::MouseMove(wide->Window(), overValue);
  ASSERT_TRUE(wide->ToolTipShown());
  automation::MouseMove(wide->Window(), POINT{ToPixels(1860), ToPixels(100)});
  EXPECT_FALSE(wide->ToolTipShown()) << "a move over the row itself hides it";
}

// "7" is numeric but matches no entry, so it raises an invalid property value error. "On" is not a
// number, so it raises a type mismatch. Either throw must leave EventsOn true, so that a later
// pick in the UI is still reported.
TEST_F(ParameterFieldTest, FailedChangeValueLeavesTheRowReportingAgain) {
  ParameterField* row = MakeRow();
  row->SetData("2101", Info({"Operation", "", "", "0 - 1", "1", "INT", "RW", "0=Off\t1=On\t", "1", "1"}), "en");
  for (const char* bad : {"7", "On"}) {
    SCOPED_TRACE(bad);
    try {
      row->ChangeValue(bad);
      ADD_FAILURE() << "no error";
    } catch (const ControlFailure& f) {
      EXPECT_EQ(f.Error().number, std::string(bad) == "7" ? kErrInvalidPropertyValue : kErrTypeMismatch);
    }
    EXPECT_TRUE(row->EventsOn());
  }
  automation::SelectComboItem(row->ComboBox(), "Off");
  ASSERT_FALSE(events_.changes.empty()) << "later edits are reported";
  EXPECT_EQ(events_.changes.back().second, "0");
}

// Each info string that cannot be read leaves a row with empty captions and no visible box.
// SetData returns false and exactly one Exception event carries the error number.
TEST_F(ParameterFieldTest, BadInfoStringsLeaveAnEmptyRowAndReportWhy) {
  struct Case {
    std::string info;
    long number;
  };
  const std::vector<std::string> fields = {"Rated", "A", "Rated current", "1 - 5", "1", "INT", "RW", "", "1", "1"};
  // These are the ten fields, each ended by a newline, with no group field after them.
  std::string withoutGroup;
  for (const auto& f : fields) withoutGroup += f + "\n";
  // A missing, non-numeric ("x") or fractional ("1.5") group is a type mismatch, and so is an
  // empty string. A negative group is out of range, giving a subscript error.
  const Case cases[] = {
      {withoutGroup, kErrTypeMismatch},
      {Info(fields, "x"), kErrTypeMismatch},
      {Info(fields, "1.5"), kErrTypeMismatch},
      {Info(fields, "-1"), kErrSubscript},
      {"", kErrTypeMismatch},
  };
  long top = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.info);
    events_.errors.clear();
    ParameterField* row = MakeRow(3, top);
    top += 375;
    EXPECT_FALSE(row->SetData("1201", c.info, "en"));
    ASSERT_EQ(events_.errors.size(), 1u);
    EXPECT_EQ(events_.errors[0].number, c.number);
    EXPECT_EQ(row->NameLabel().caption, "");
    EXPECT_EQ(row->UnitLabel().caption, "");
    EXPECT_TRUE(row->TextBox() == nullptr || !IsWindowVisible(row->TextBox()));
  }
  // "0=Off\tOn\t" has an entry without "=", which is an invalid call. "x=Off\t" has a non-numeric
  // value, which is a type mismatch.
  for (const char* enumeration : {"0=Off\tOn\t", "x=Off\t"}) {
    SCOPED_TRACE(enumeration);
    events_.errors.clear();
    ParameterField* row = MakeRow(3, top);
    top += 375;
    EXPECT_FALSE(row->SetData("2101", Info({"Op", "", "", "0 - 1", "1", "INT", "RW", enumeration, "1", "1"}), "en"));
    ASSERT_EQ(events_.errors.size(), 1u);
    EXPECT_EQ(events_.errors[0].number, std::string(enumeration)[0] == 'x' ? kErrTypeMismatch : kErrInvalidCall);
  }
}

// For a text row the tip names the range's upper end as a maximum length ("0 - 32" gives 32), and
// the box takes at most 32 characters. With no range the tip names only the step, and with no step
// only the range.
TEST_F(ParameterFieldTest, TextToolTipsNameTheLimits) {
  ParameterField* text = MakeRow();
  text->SetData("1101", Info({"Terminal", "", "Name of the terminal", "0 - 32", "-", "STR", "RW", "", "", "VKx700"}),
                "en");
  EXPECT_EQ(text->NameToolTip(), "Name of the terminal");
  EXPECT_EQ(text->ValueToolTip(), "Max. length 32");
  EXPECT_EQ(SendMessageA(text->TextBox(), EM_GETLIMITTEXT, 0, 0), 32);
  ParameterField* stepOnly = MakeRow(3, 375);
  stepOnly->SetData("2", Info({"T", "s", "", "", "0.01", "RE", "RW", "", "", "1"}), "en");
  EXPECT_EQ(stepOnly->ValueToolTip(), "Step 0.01");
  ParameterField* unit = MakeRow(3, 750);
  unit->SetData("3", Info({"Amps", "A&B", "", "1 - 5", "", "RE", "RW", "", "1&2", "1"}), "en");
  EXPECT_EQ(unit->ValueToolTip(), "Range 1 - 5");
  // The caption doubles the ampersand because a label reads a single "&" as an access-key marker;
  // "&&" draws one "&".
  EXPECT_EQ(unit->ValueLabel().caption, "1&&2") << "an ampersand in the present value shows as written";
  // The row's width is the name column's 5640 twips, plus the unit's width, plus 30.
  EXPECT_EQ(unit->Place().Width(), 5640 + unit->UnitLabel().r.width + 30);
}

}  // namespace

namespace {

// The name column is as wide as its design: a name that fits shows whole, a
// longer one ends in "..." inside the column, clear of the "=" after it.
TEST_F(ParameterFieldTest, ALongNameEndsInAnEllipsisInsideItsColumn) {
  // One name fits the column and is drawn whole; the other is too long and must be cut.
  const struct {
    const char* name;
    bool whole;
  } cases[] = {{"Line length", true}, {"Zone 1 reach of the directional comparison scheme", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The top comes from the number of rows already made, so each case sits below the previous
    // one.
    ParameterField* row = MakeRow(3, static_cast<long>(rows_.size()) * 375);
    row->SetData("2102", Info({c.name, "km", "", "0.1 - 1000", "0.1", "RE", "RW", "", "1", "1"}), "en");
    InvalidateRect(row->Window(), nullptr, TRUE);
    UpdateWindow(row->Window());
    // These are the name column's left and right edges in pixels. The first text drawn starting at
    // that left edge is taken as the name.
    const RECT column{ToPixels(row->NameLabel().r.left), 0, ToPixels(row->NameLabel().r.Right()), 0};
    std::optional<tqv::gdi::Record> drawn;
    for (const auto& r : tqv::ui::LastDrawing(row->Window()))
      if (r.op == tqv::gdi::Op::Text && r.rect.left == column.left && !drawn) drawn = r;
    ASSERT_TRUE(drawn.has_value());
    if (c.whole) {
      EXPECT_EQ(drawn->text, c.name);
    } else {
      EXPECT_EQ(drawn->text.substr(drawn->text.size() - 3), "...") << drawn->text;
      // rfind(prefix, 0) returns 0 only if the full name starts with what was drawn before the
      // "...", so the cut keeps the name's beginning.
      EXPECT_EQ(std::string(c.name).rfind(drawn->text.substr(0, drawn->text.size() - 3), 0), 0u) << drawn->text;
    }
    EXPECT_LE(drawn->rect.right, column.right) << "inside the name column";
    EXPECT_LT(drawn->rect.right, ToPixels(row->EqualLabel().r.left)) << "clear of the \"=\"";
  }
}

}  // namespace
