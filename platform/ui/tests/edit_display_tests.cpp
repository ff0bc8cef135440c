// Edit controls on an X11 display (an Xvfb of the tests' own) as a person
// uses them: xdotool's clicks, drags and keys, and text that moves between
// the edit and another X11 program (xclip) through CLIPBOARD and PRIMARY.
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/session/window_lookup.h"

#include "platform/ui/tests/edit_display_fixture.h"

namespace {

using namespace tqv::ui::testing;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XvfbEnvironment);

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

// Typed text stays in the edit until someone asks for it: the session's
// record of the window keeps the text it was given, while every reader that
// asks the window (its own thread, another thread of the process) gets what
// the person typed.
TEST_F(EditDisplayTest, TypedTextGoesToTheSessionWhenAskedForNotAtEveryKey) {
  HWND edit = Open("start");
  ASSERT_TRUE(edit);
  ASSERT_EQ(Click(At(edit, "start", 5)), 0);
  ASSERT_EQ(Keys({"1", "2", "BackSpace", "3"}), 0);
  EXPECT_TRUE(TextIs(edit, "start13")) << Text(edit);
  tqv::session::WindowInfo record;
  ASSERT_TRUE(tqv::session::QueryWindow(edit, &record));
  EXPECT_EQ(record.title, "start");
  std::string fromThread;
  std::thread reader([&] { fromThread = Text(edit); });
  Serve([&] { return !fromThread.empty(); }, 10000);
  reader.join();
  EXPECT_EQ(fromThread, "start13");
  // Text set by the program is the window's text everywhere at once.
  SetWindowTextA(edit, "set 4");
  ASSERT_TRUE(tqv::session::QueryWindow(edit, &record));
  EXPECT_EQ(record.title, "set 4");
}

}  // namespace
