// Edit controls on an X11 display (an Xvfb of the tests' own) as a person
// uses them: xdotool's clicks, drags and keys, and text that moves between
// the edit and another X11 program (xclip) through CLIPBOARD and PRIMARY.
#include <signal.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/session/session.h"
#include "platform/testing/command_output.h"
#include "platform/testing/fresh_machine.h"
#include "platform/ui/tests/display_person.h"
#include "platform/ui/tests/edit_points.h"

namespace {

using tqv::testing::Person;
using tqv::testing::XvfbEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

HWND g_dialog = nullptr;

// The thread's messages served (the dialog's keys through
// IsDialogMessageA) until done; false after ms.
bool Serve(const std::function<bool()>& done, int ms = 20000) {
  return tqv::testing::ServeUntil(
      done, [](MSG* m) { return g_dialog && IsWindow(g_dialog) && IsDialogMessageA(g_dialog, m); }, ms);
}

// An X tool run to its end while the thread serves its messages.
int RunTool(const std::vector<std::string>& argv) {
  pid_t pid = tqv::testing::Spawn(argv);
  if (pid < 0) return -2;
  int code = -1;
  if (!Serve([&] { return (code = tqv::testing::Reap(pid, false)) != -1; })) {
    kill(pid, SIGKILL);
    code = tqv::testing::Reap(pid, true);
  }
  return code;
}

std::string Id(HWND h) { return Person::Id(h); }

std::string Text(HWND edit) {
  std::string s(static_cast<size_t>(GetWindowTextLengthA(edit)) + 1, '\0');
  s.resize(static_cast<size_t>(GetWindowTextA(edit, s.data(), static_cast<int>(s.size()))));
  return s;
}

std::pair<DWORD, DWORD> Sel(HWND edit) {
  DWORD a = 0, b = 0;
  SendMessageA(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
  return {a, b};
}

// A selection's text as another X11 program reads it (UTF-8).
std::string Selection(const char* which) {
  return tqv::testing::CommandOutput(std::string("timeout 10 xclip -o -selection ") + which + " 2>/dev/null");
}

enum : int { kSingle = 201, kMulti = 202, kOk = IDOK };

class EditDisplayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!XvfbEnvironment::skip.empty()) GTEST_SKIP() << XvfbEnvironment::skip;
    if (!tqv::testing::HaveProgram("xclip")) GTEST_SKIP() << "xclip is not installed";
    tqv::session::UseInProcessBroker(true);
    tqv::ui::Init();
  }
  void TearDown() override {
    if (g_dialog && IsWindow(g_dialog)) DestroyWindow(g_dialog);
    g_dialog = nullptr;
    Serve([] { return false; }, 50);
  }

  // A dialog with a single-line edit (its style added) and a multi-line
  // one, shown and painted on the server.
  HWND Open(const char* text, DWORD style = 0, const char* multi = "") {
    DialogTemplate t;
    t.caption = "Edit by hand";
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE;
    t.x = 20;
    t.y = 20;
    t.cx = 220;
    t.cy = 130;
    t.items = {
        MakeDialogItem("Edit", text, kSingle, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL | style, 10, 10, 200, 12),
        MakeDialogItem("Edit", multi, kMulti,
                       WS_BORDER | WS_TABSTOP | ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL, 10, 30,
                       200, 70),
        MakeDialogItem("Button", "OK", kOk, BS_DEFPUSHBUTTON | WS_TABSTOP, 160, 108, 50, 14),
    };
    g_dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, [](HWND, UINT, WPARAM, LPARAM) -> INT_PTR { return FALSE; }, 0);
    EXPECT_TRUE(Serve([] { return Person::Viewable(g_dialog); }));
    return GetDlgItem(g_dialog, kSingle);
  }

  // EditPointAt in the dialog's own coordinates, as xdotool takes them.
  static POINT At(HWND edit, const std::string& rowText, size_t n, int row = 0) {
    return Person::InRoot(edit, tqv::ui::testing::EditPointAt(edit, rowText, n, row));
  }
  static std::vector<std::string> MoveTo(POINT p) {
    return {"mousemove", "--window", Id(g_dialog), std::to_string(p.x), std::to_string(p.y)};
  }
  // xdotool with the dialog focused first.
  static int Do(std::vector<std::string> steps) {
    std::vector<std::string> argv{"xdotool", "windowfocus", "--sync", Id(g_dialog)};
    argv.insert(argv.end(), steps.begin(), steps.end());
    return RunTool(argv);
  }
  static int Click(POINT p, const std::string& button = "1") {
    auto steps = MoveTo(p);
    steps.insert(steps.end(), {"click", button});
    return Do(steps);
  }
  static int Keys(const std::vector<std::string>& keys) {
    std::vector<std::string> steps{"key", "--delay", "40"};
    steps.insert(steps.end(), keys.begin(), keys.end());
    return Do(steps);
  }
  // Another X11 program takes the selection with this text (UTF-8).
  void Give(const char* which, const std::string& utf8) {
    std::string file = (machine_.root() / "selection.txt").string();
    std::ofstream(file, std::ios::binary) << utf8;
    ASSERT_EQ(RunTool({"xclip", "-i", "-selection", which, file}), 0);
    ASSERT_TRUE(Serve([&] { return Selection(which) == utf8; })) << which;
  }
  static bool SelIs(HWND edit, DWORD a, DWORD b) {
    return Serve([&] { return Sel(edit) == std::make_pair(a, b); }, 10000);
  }
  static bool TextIs(HWND edit, const std::string& text) {
    return Serve([&] { return Text(edit) == text; }, 10000);
  }

  tqv::testing::FreshMachine machine_;
};

TEST_F(EditDisplayTest, ClicksDragsAndShiftKeysPlaceTheCaretAndSelect) {
  const std::string text = "station seven report";
  HWND edit = Open(text.c_str());
  ASSERT_TRUE(edit);
  // A click places the caret at the character clicked and selects nothing.
  SendMessageA(edit, EM_SETSEL, 0, -1);
  ASSERT_EQ(Click(At(edit, text, 8)), 0);
  EXPECT_TRUE(SelIs(edit, 8, 8)) << Sel(edit).first << "," << Sel(edit).second;
  EXPECT_EQ(GetFocus(), edit);
  // A drag selects, and the selection is offered as PRIMARY.
  auto drag = MoveTo(At(edit, text, 2));
  drag.insert(drag.end(), {"mousedown", "1"});
  auto to = MoveTo(At(edit, text, 13));
  drag.insert(drag.end(), to.begin(), to.end());
  drag.insert(drag.end(), {"mouseup", "1"});
  ASSERT_EQ(Do(drag), 0);
  EXPECT_TRUE(SelIs(edit, 2, 13)) << Sel(edit).first << "," << Sel(edit).second;
  EXPECT_TRUE(Serve([] { return Selection("primary") == "ation seven"; })) << Selection("primary");
  // Shift and a click take the selection on from where it began.
  auto shiftClick = MoveTo(At(edit, text, 16));
  shiftClick.insert(shiftClick.end(), {"keydown", "shift", "click", "1", "keyup", "shift"});
  ASSERT_EQ(Do(shiftClick), 0);
  EXPECT_TRUE(SelIs(edit, 2, 16)) << Sel(edit).first << "," << Sel(edit).second;
  // A double click selects a word.
  auto twice = MoveTo(At(edit, text, 10));
  twice.insert(twice.end(), {"click", "--repeat", "2", "--delay", "60", "1"});
  ASSERT_EQ(Do(twice), 0);
  EXPECT_TRUE(SelIs(edit, 8, 13)) << Sel(edit).first << "," << Sel(edit).second;
  // Shift with Home, End and the arrows, Ctrl for words.
  ASSERT_EQ(Keys({"Home", "shift+End"}), 0);
  EXPECT_TRUE(SelIs(edit, 0, 20));
  ASSERT_EQ(Keys({"ctrl+shift+Left", "shift+Left"}), 0);
  EXPECT_TRUE(SelIs(edit, 0, 13));
  ASSERT_EQ(Keys({"End", "shift+Left", "shift+Left", "ctrl+shift+Left"}), 0);
  EXPECT_TRUE(SelIs(edit, 14, 20));
  ASSERT_EQ(Keys({"Home", "ctrl+Right", "shift+ctrl+Right", "shift+Right"}), 0);
  EXPECT_TRUE(SelIs(edit, 8, 15));
  // Ctrl+A selects all, and typing replaces the selection.
  ASSERT_EQ(Keys({"ctrl+a", "2", "0"}), 0);
  EXPECT_TRUE(TextIs(edit, "20")) << Text(edit);
}

TEST_F(EditDisplayTest, CopyCutAndPasteMoveTextToAndFromOtherX11Programs) {
  HWND edit = Open("Station 7 \xB5s");
  ASSERT_TRUE(edit);
  ASSERT_EQ(Click(At(edit, "Station 7", 3)), 0);
  ASSERT_TRUE(SelIs(edit, 3, 3));
  // Out: Ctrl+C, read by xclip (UTF-8 there, Windows-1252 here).
  ASSERT_EQ(Keys({"ctrl+a", "ctrl+c"}), 0);
  EXPECT_TRUE(Serve([] { return Selection("clipboard") == "Station 7 \xC2\xB5s"; })) << Selection("clipboard");
  // In: xclip's text, pasted with Ctrl+V at the end.
  Give("clipboard", "Au\xC3\x9F" "en");
  ASSERT_EQ(Keys({"End", "ctrl+v"}), 0);
  EXPECT_TRUE(TextIs(edit, "Station 7 \xB5sAu\xDF" "en")) << Text(edit);
  // Ctrl+Z takes the paste back.
  ASSERT_EQ(Keys({"ctrl+z"}), 0);
  EXPECT_TRUE(TextIs(edit, "Station 7 \xB5s")) << Text(edit);
  // Ctrl+Insert copies, Shift+Delete cuts, Shift+Insert pastes.
  ASSERT_EQ(Keys({"Home", "shift+ctrl+Right", "ctrl+Insert"}), 0);
  EXPECT_TRUE(Serve([] { return Selection("clipboard") == "Station "; })) << Selection("clipboard");
  ASSERT_EQ(Keys({"shift+Delete"}), 0);
  EXPECT_TRUE(TextIs(edit, "7 \xB5s")) << Text(edit);
  ASSERT_EQ(Keys({"End", "shift+Insert"}), 0);
  EXPECT_TRUE(TextIs(edit, "7 \xB5sStation ")) << Text(edit);
  // Ctrl+X empties the edit and the text is out.
  ASSERT_EQ(Keys({"ctrl+a", "ctrl+x"}), 0);
  EXPECT_TRUE(TextIs(edit, "")) << Text(edit);
  EXPECT_TRUE(Serve([] { return Selection("clipboard") == "7 \xC2\xB5sStation "; })) << Selection("clipboard");
}

TEST_F(EditDisplayTest, TheMiddleButtonPastesAnotherProgramsPrimarySelection) {
  const std::string text = "bay ready";
  HWND edit = Open(text.c_str());
  ASSERT_TRUE(edit);
  Give("primary", "4 ");
  ASSERT_EQ(Click(At(edit, text, 4), "2"), 0);
  EXPECT_TRUE(TextIs(edit, "bay 4 ready")) << Text(edit);
}

TEST_F(EditDisplayTest, AReadOnlyEditCopiesAndAPasswordEditNeverDoes) {
  HWND edit = Open("fixed 17", ES_READONLY);
  ASSERT_TRUE(edit);
  Give("clipboard", "outside");
  ASSERT_EQ(Click(At(edit, "fixed 17", 2)), 0);
  ASSERT_TRUE(SelIs(edit, 2, 2));
  // Typing, pasting, cutting and deleting change nothing; selecting and copying work.
  ASSERT_EQ(Keys({"x", "ctrl+v", "BackSpace", "Delete", "ctrl+x", "ctrl+a", "ctrl+c"}), 0);
  EXPECT_TRUE(Serve([] { return Selection("clipboard") == "fixed 17"; })) << Selection("clipboard");
  EXPECT_EQ(Text(edit), "fixed 17");
  DestroyWindow(g_dialog);

  edit = Open("secret", ES_PASSWORD);
  ASSERT_TRUE(edit);
  Give("clipboard", "outside");
  ASSERT_EQ(Click(At(edit, "******", 2)), 0);
  ASSERT_TRUE(SelIs(edit, 2, 2));
  ASSERT_EQ(Keys({"ctrl+a", "ctrl+c", "ctrl+Insert", "ctrl+x", "shift+Delete", "End"}), 0);
  ASSERT_TRUE(SelIs(edit, 6, 6));
  EXPECT_EQ(Text(edit), "secret");
  EXPECT_EQ(Selection("clipboard"), "outside");
  EXPECT_NE(Selection("primary"), "secret");
}

TEST_F(EditDisplayTest, LimitsHoldForTypedAndPastedText) {
  HWND edit = Open("", ES_NUMBER);
  ASSERT_TRUE(edit);
  SendMessageA(edit, EM_LIMITTEXT, 4, 0);
  ASSERT_EQ(Click(At(edit, "", 0)), 0);
  ASSERT_EQ(Keys({"1", "x", "2"}), 0);
  EXPECT_TRUE(TextIs(edit, "12")) << Text(edit);
  Give("clipboard", "3a");  // refused: not a number
  ASSERT_EQ(Keys({"ctrl+v", "Home"}), 0);
  ASSERT_TRUE(SelIs(edit, 0, 0));
  EXPECT_EQ(Text(edit), "12");
  Give("clipboard", "3456");  // cut at the limit
  ASSERT_EQ(Keys({"End", "ctrl+v"}), 0);
  EXPECT_TRUE(TextIs(edit, "1234")) << Text(edit);
  DestroyWindow(g_dialog);

  // Upper case: typed and pasted letters alike.
  edit = Open("", ES_UPPERCASE);
  ASSERT_TRUE(edit);
  ASSERT_EQ(Click(At(edit, "", 0)), 0);
  ASSERT_EQ(Keys({"a", "b"}), 0);
  EXPECT_TRUE(TextIs(edit, "AB")) << Text(edit);
  Give("clipboard", "c\xC3\xA4" "d");
  ASSERT_EQ(Keys({"ctrl+v"}), 0);
  EXPECT_TRUE(TextIs(edit, "ABC\xC4" "D")) << Text(edit);
}

TEST_F(EditDisplayTest, AMultiLineEditTakesLinesFromOtherProgramsAndMovesByRows) {
  HWND single = Open("");
  ASSERT_TRUE(single);
  HWND multi = GetDlgItem(g_dialog, kMulti);
  Give("clipboard", "one\ntwo\nthree");
  ASSERT_EQ(Click(At(multi, "", 0)), 0);
  ASSERT_TRUE(Serve([&] { return GetFocus() == multi; }));
  ASSERT_EQ(Keys({"ctrl+v"}), 0);
  EXPECT_TRUE(TextIs(multi, "one\r\ntwo\r\nthree")) << Text(multi);
  // A click on the second row, Shift+Down to the third.
  ASSERT_EQ(Click(At(multi, "two", 1, 1)), 0);
  EXPECT_TRUE(SelIs(multi, 6, 6)) << Sel(multi).first << "," << Sel(multi).second;
  ASSERT_EQ(Keys({"shift+Down"}), 0);
  EXPECT_TRUE(SelIs(multi, 6, 11)) << Sel(multi).first << "," << Sel(multi).second;
  ASSERT_EQ(Keys({"ctrl+End", "shift+ctrl+Home"}), 0);
  EXPECT_TRUE(SelIs(multi, 0, 15));
  // Out again with the desktop's line ends.
  ASSERT_EQ(Keys({"ctrl+c"}), 0);
  EXPECT_TRUE(Serve([] { return Selection("clipboard") == "one\ntwo\nthree"; })) << Selection("clipboard");
}

// More than one property holds: the text comes and goes in pieces (INCR).
TEST_F(EditDisplayTest, AMegabyteOfLinesCrossesBothWays) {
  HWND single = Open("");
  ASSERT_TRUE(single);
  HWND multi = GetDlgItem(g_dialog, kMulti);
  SendMessageA(multi, EM_LIMITTEXT, 0, 0);
  std::string lines;
  for (int i = 0; lines.size() < 1100 * 1024; ++i) lines += "sample " + std::to_string(i) + " 0.125 -3.5\n";
  Give("clipboard", lines);
  ASSERT_EQ(Click(At(multi, "", 0)), 0);
  ASSERT_EQ(Keys({"ctrl+v"}), 0);
  std::string expected;
  for (char c : lines) expected += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_TRUE(Serve([&] { return static_cast<size_t>(GetWindowTextLengthA(multi)) == expected.size(); }, 30000))
      << GetWindowTextLengthA(multi);
  EXPECT_TRUE(Text(multi) == expected);
  ASSERT_EQ(Keys({"ctrl+a", "ctrl+c"}), 0);
  std::string back;
  EXPECT_TRUE(Serve([&] { return (back = Selection("clipboard")).size() == lines.size(); }, 30000)) << back.size();
  EXPECT_TRUE(back == lines);
}

}  // namespace
