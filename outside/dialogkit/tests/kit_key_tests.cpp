// The keys of a dialog in the kit's windows, served by the kit's own event
// loop as a program's are: the focus in the first field when a window
// opens, Tab through its fields (groups included), a field's value replaced
// by what is typed when the keyboard enters it, Enter on the default
// push button, Esc on Cancel, Space on the focused button, Alt and a letter
// on the label or button that marks it.
#include <gtest/gtest.h>

#include "outside/dialogkit/dm.h"
#include "outside/dialogkit/tests/kit_fixture.h"

namespace {

using dmtest::KitTest;
using dmtest::Log;

constexpr const char* kAskDialog = R"(dialog Ask
function Record(string)
window WiMain "Main" {
  xleft 1 ytop 1 width 30 height 4 visible true
  pushbutton PbAsk "&Ask" { xleft 1 ytop 1 width 8 height 1 on select { open WiAsk } }
}
window WiAsk "Export" {
  xleft 4 ytop 4 width 40 height 10
  statictext StName "&File:" { xleft 1 ytop 1 width 6 height 1 }
  statictext StNote "Tom && Jerry" { xleft 30 ytop 1 width 8 height 1 }
  edittext EdName "" { xleft 8 ytop 1 width 20 height 1 }
  group GrMore {
    xleft 1 ytop 3 width 30 height 2
    checkbox CbAll "&All" { xleft 0 ytop 0 width 10 height 1 on select { call Record("all") } }
  }
  pushbutton PbOptions "&Options..." { xleft 1 ytop 7 width 10 height 1 on select { call Record("options") } }
  pushbutton PbSave "&Save" { xleft 12 ytop 7 width 8 height 1 on select { call Record("save " + EdName.content) } }
  pushbutton PbCancel "Cancel" { xleft 22 ytop 7 width 8 height 1 on select { call Record("cancel")  close WiAsk } }
}
)";

class KitKeyTest : public KitTest {
 protected:
  // Loads the dialog file text with the toy's functions and starts it.
  void Start(const char* file, const char* text) {
    DM_ID dialog = Load(WriteDialog(file, text));
    ASSERT_NE(dialog, 0u);
    DM_BindCallBacks(dmtest::ToyTable().data(), static_cast<int>(dmtest::ToyTable().size()), dialog);
    ASSERT_TRUE(DM_StartDialog(dialog));
    Serve();
  }
  void StartAsk() { Start("ask.dlg", kAskDialog); }
  // Serves what is posted through the kit's event loop (a quit message
  // posted last ends it).
  void Serve() {
    PostQuitMessage(0);
    DM_EventLoop();
  }
  // A key as the display hands it to the focus: down, its character, up.
  void Key(UINT vk, char ch = 0) {
    HWND to = GetFocus();
    ASSERT_TRUE(to);
    PostMessageA(to, WM_KEYDOWN, vk, 1);
    if (ch) PostMessageA(to, WM_CHAR, static_cast<unsigned char>(ch), 1);
    PostMessageA(to, WM_KEYUP, vk, static_cast<LPARAM>(0xC0000001u));
    Serve();
  }
  // Alt and a letter as the display hands them to the focus.
  void AltKey(char letter) {
    HWND to = GetFocus();
    ASSERT_TRUE(to);
    const UINT vk = static_cast<UINT>(letter >= 'a' && letter <= 'z' ? letter - 'a' + 'A' : letter);
    PostMessageA(to, WM_SYSKEYDOWN, vk, 0x20000001);
    PostMessageA(to, WM_SYSCHAR, static_cast<unsigned char>(letter), 0x20000001);
    PostMessageA(to, WM_SYSKEYUP, vk, static_cast<LPARAM>(0xE0000001u));
    Serve();
  }
  void Type(const std::string& text) {
    for (char c : text) PostMessageA(GetFocus(), WM_CHAR, static_cast<unsigned char>(c), 1);
    Serve();
  }
  void Open() {
    DM_SetValue(Id("WiAsk"), DM_Attr::visible, 0, DM_Value::Bool(true));
    Serve();
  }
};

TEST_F(KitKeyTest, AWindowThatOpensTakesWhatIsTypedAtOnceInItsFirstField) {
  StartAsk();
  SetFocus(Hwnd("PbAsk"));
  Key(VK_SPACE, ' ');  // Space presses the focused button: the window opens
  ASSERT_TRUE(IsWindowVisible(Hwnd("WiAsk")));
  EXPECT_EQ(GetFocus(), Hwnd("EdName"));
  Type("faults");
  EXPECT_EQ(Text("EdName", DM_Attr::content), "faults");
}

TEST_F(KitKeyTest, TabMovesThroughTheFieldsAndSpaceTicksTheFocusedBox) {
  StartAsk();
  Open();
  const char* order[] = {"CbAll", "PbOptions", "PbSave", "PbCancel", "EdName"};
  for (const char* next : order) {
    Key(VK_TAB, '\t');
    EXPECT_EQ(GetFocus(), Hwnd(next)) << next;
  }
  EXPECT_EQ(Text("EdName", DM_Attr::content), "") << "Tab types nothing";
  Key(VK_TAB, '\t');
  Log().clear();
  Key(VK_SPACE, ' ');
  EXPECT_EQ(Log(), std::vector<std::string>{"all"});
}

TEST_F(KitKeyTest, EnterPressesTheDefaultButtonAndEscCancels) {
  StartAsk();
  struct Case {
    const char* focus;
    UINT key;
    std::string want;
  };
  const Case cases[] = {
      {"EdName", VK_RETURN, "save 7.txt"},  // from a field: the default button, not Options...
      {"PbOptions", VK_RETURN, "options"},  // a focused push button is pressed
      {"CbAll", VK_RETURN, "save 7.txt"},
      {"EdName", VK_ESCAPE, "cancel"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.focus);
    Open();
    DM_SetValue(Id("EdName"), DM_Attr::content, 0, DM_Value::Str("7.txt"));
    SetFocus(Hwnd(c.focus));
    Log().clear();
    Key(c.key, c.key == VK_RETURN ? '\r' : '\x1b');
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(Log().back(), c.want);
  }
  EXPECT_FALSE(IsWindowVisible(Hwnd("WiAsk"))) << "Cancel closed it";
}

// A dialog that offers values: what is typed replaces the value of a field
// the keyboard enters (the dialog opening, also again after the keys were
// left on a button; Tab), while a multi-line text keeps its caret and a
// window with a menu bar (not a dialog) its field's text unselected.
constexpr const char* kOfferDialog = R"(dialog Offer
function Record(string)
window WiMain "Main" {
  xleft 1 ytop 1 width 30 height 4 visible true
  menu MnFile "&File" { item MiGo "&Go..." { on select { open WiGo } } }
  edittext EdMainNote "note" { xleft 1 ytop 1 width 20 height 1 }
}
window WiGo "Go to" {
  xleft 4 ytop 4 width 40 height 12
  edittext EdTime "0" { xleft 1 ytop 1 width 10 height 1 }
  edittext EdFactor "100" { xleft 12 ytop 1 width 10 height 1 }
  edittext EdNote "line" { xleft 1 ytop 3 width 30 height 5 multiline true }
  pushbutton PbGoCancel "Cancel" { xleft 12 ytop 9 width 8 height 1 on select { close WiGo } }
}
)";

TEST_F(KitKeyTest, WhatIsTypedReplacesTheValueOfAFieldTheKeyboardEnters) {
  Start("offer.dlg", kOfferDialog);
  // The main window (it has a menu bar) took the keys at its field when it
  // opened, its text as it was: nothing selected there.
  ASSERT_EQ(GetFocus(), Hwnd("EdMainNote"));
  DWORD from = 1, to = 1;
  SendMessageA(Hwnd("EdMainNote"), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
  EXPECT_EQ(from, to);
  struct Step {
    const char* how;  // "open", "tab", "close" (Cancel pressed from the keyboard)
    const char* field;
    const char* typed;
    const char* want;
  };
  const Step steps[] = {
      {"open", "EdTime", "5", "5"},           // the value offered as the dialog opens
      {"tab", "EdFactor", "2", "2"},          // Tab to the next field
      {"tab", "EdNote", "x", "xline"},        // a multi-line text: typing adds at its caret
      {"tab", "PbGoCancel", "", ""},          // the keys left on a button
      {"close", nullptr, "", ""},             // Space presses Cancel
      {"open", "EdTime", "7", "7"},           // opened again: its first field, selected
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.how) + " " + (s.field ? s.field : ""));
    if (std::string(s.how) == "open") {
      DM_SetValue(Id("WiGo"), DM_Attr::visible, 0, DM_Value::Bool(true));
      Serve();
    } else if (std::string(s.how) == "tab") {
      Key(VK_TAB, '\t');
    } else {
      Key(VK_SPACE, ' ');
      ASSERT_FALSE(IsWindowVisible(Hwnd("WiGo")));
      continue;
    }
    ASSERT_EQ(GetFocus(), Hwnd(s.field));
    if (*s.typed == '\0') continue;
    Type(s.typed);
    EXPECT_EQ(Text(s.field, DM_Attr::content), s.want);
  }
}

// A field whose own rule takes Enter (on commit) is answered once: the
// default button is not pressed as well.
constexpr const char* kFindDialog = R"(dialog Find
function Record(string)
window WiMain "Main" {
  xleft 1 ytop 1 width 30 height 4 visible true
  menu MnFile "&File" { item MiFind "&Find..." { on select { open WiFind } } }
  pushbutton PbFind "&Find" { xleft 1 ytop 1 width 8 height 1 on select { open WiFind } }
}
window WiFind "Find" {
  xleft 4 ytop 4 width 40 height 6
  edittext EdWhat "" { xleft 1 ytop 1 width 20 height 1 on commit { call Record("find " + EdWhat.content) } }
  pushbutton PbFindOK "&OK" { xleft 1 ytop 3 width 8 height 1 on select { call Record("ok " + EdWhat.content) } }
  pushbutton PbFindCancel "Cancel" { xleft 12 ytop 3 width 8 height 1 on select { close WiFind } }
}
window WiOther "Other" {
  xleft 8 ytop 8 width 20 height 4
  menu MnOther "&Other" { item MiOther "&Other" { on select { call Record("other") } } }
  pushbutton PbOtherFind "&Find" { xleft 1 ytop 1 width 8 height 1 on select { open WiFind } }
}
)";

TEST_F(KitKeyTest, AFieldWithACommitRuleTakesEnterOnce) {
  Start("find.dlg", kFindDialog);
  DM_SetValue(Id("WiFind"), DM_Attr::visible, 0, DM_Value::Bool(true));
  Serve();
  SetFocus(Hwnd("EdWhat"));
  Type("relay");
  Log().clear();
  Key(VK_RETURN, '\r');
  EXPECT_EQ(Log(), std::vector<std::string>{"find relay"});
  // The button itself still answers Enter when it has the focus.
  SetFocus(Hwnd("PbFindOK"));
  Log().clear();
  Key(VK_RETURN, '\r');
  EXPECT_EQ(Log(), std::vector<std::string>{"ok relay"});
}

// A window without a menu bar is a dialog of the program: it belongs to the
// window it is opened for (whose button or menu opened it), else to the
// dialog's first window; a window with a menu bar belongs to none.
TEST_F(KitKeyTest, ADialogWindowBelongsToTheWindowItIsOpenedFor) {
  Start("find.dlg", kFindDialog);
  HWND main = Hwnd("WiMain");
  HWND find = Hwnd("WiFind");
  // Opened by the program, with no window's event behind it.
  DM_SetValue(Id("WiOther"), DM_Attr::visible, 0, DM_Value::Bool(true));
  DM_SetValue(Id("WiFind"), DM_Attr::visible, 0, DM_Value::Bool(true));
  Serve();
  EXPECT_EQ(GetWindow(find, GW_OWNER), main);
  EXPECT_EQ(GetWindow(Hwnd("WiOther"), GW_OWNER), nullptr) << "a window with a menu bar";
  auto openFrom = [&](const char* button) {
    DM_SetValue(Id("WiFind"), DM_Attr::visible, 0, DM_Value::Bool(false));
    Serve();
    SetFocus(Hwnd(button));
    Key(VK_SPACE, ' ');
    return IsWindowVisible(find) ? GetWindow(find, GW_OWNER) : nullptr;
  };
  EXPECT_EQ(openFrom("PbOtherFind"), Hwnd("WiOther"));
  EXPECT_EQ(openFrom("PbFind"), main);
}

// Alt and a letter: a label's letter puts the focus in the field after it
// (its text selected, so typing replaces it), a button's letter presses
// it, in a group too; the letter alone does the same where the focus is on
// a button, and is typed where the focus is in a field. Labels show their
// letter; other static texts keep "&" as it is.
TEST_F(KitKeyTest, AltAndALetterReachTheLabelledFieldOrPressTheButton) {
  StartAsk();
  Open();
  EXPECT_EQ(GetWindowLongA(Hwnd("StName"), GWL_STYLE) & SS_NOPREFIX, 0) << "a label";
  EXPECT_NE(GetWindowLongA(Hwnd("StNote"), GWL_STYLE) & SS_NOPREFIX, 0) << "a plain text";
  DM_SetValue(Id("EdName"), DM_Attr::content, 0, DM_Value::Str("old.txt"));
  SetFocus(Hwnd("PbCancel"));
  AltKey('f');
  EXPECT_EQ(GetFocus(), Hwnd("EdName"));
  Type("7.txt");
  EXPECT_EQ(Text("EdName", DM_Attr::content), "7.txt") << "the label's field, its text replaced";
  Log().clear();
  AltKey('a');
  AltKey('S');
  EXPECT_EQ(Log(), (std::vector<std::string>{"all", "save 7.txt"}));
  EXPECT_EQ(GetFocus(), Hwnd("PbSave"));
  // The letter alone: on a button it presses; in a field it is typed.
  Log().clear();
  Key('O', 'o');
  EXPECT_EQ(Log(), std::vector<std::string>{"options"});
  SetFocus(Hwnd("EdName"));
  Key('S', 's');
  EXPECT_EQ(Text("EdName", DM_Attr::content), "7.txts");
  // A letter no control marks does nothing here.
  Log().clear();
  AltKey('z');
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(GetFocus(), Hwnd("EdName"));
}

}  // namespace
