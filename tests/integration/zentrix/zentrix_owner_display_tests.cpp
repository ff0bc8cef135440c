// Zentrix's dialogs on an X11 display (an Xvfb of the tests' own, with
// openbox or without a window manager), used by a person with xdotool:
// each dialog is kept in front of the window it is shown for (Open
// Recording before the main window, Comment before its disturbance
// window), File > Open brings an Open Recording that lies behind to the
// front, and one Enter on a file that cannot be opened gives one box; the
// main window opens where the desktop places a new window, and a click on
// it gives it the keys.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/desktop_program_test.h"
#include "tests/integration/session/process_helper.h"
#include "tests/integration/zentrix/zentrix_windows.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

using zentrix_testing::kMain;
using zentrix_testing::kMainTitle;
using zentrix_testing::kWindow1Pattern;
using zentrix_testing::kWindow1Title;
const std::string kNotFound = "The file was not found or cannot be opened.";

class ZentrixOwnerDisplay : public tqv::testing::DesktopProgramTest {
 protected:
  void SetUp() override {
    DesktopProgramTest::SetUp();
    if (IsSkipped()) return;
    start_ = machine_.root() / "evaluator";
    fs::create_directories(start_);
  }
  // Starts the program in its start folder, on the sample recording or on none.
  void Start(bool onSample) {
    child_ = std::make_unique<Child>();
    ASSERT_TRUE(zentrix_testing::StartEvaluator(*child_, start_, onSample));
    ASSERT_NE(Shown(onSample ? kWindow1Title : kMainTitle), 0u);
    ASSERT_NE(Shown(kMainTitle), 0u);
  }
  // The window of that title on the server, once it is shown there; 0 when it never is.
  static unsigned long Shown(const std::string& title) { return tqv::testing::WaitForStackedWindow(Display(), title); }
  bool Visible(const std::string& caption) {
    auto d = client_.Describe(WindowRef::Caption(caption));
    return d.ok() && d.value.visible;
  }
  int BoxesSaying(const std::string& text) {
    int n = 0;
    auto shown = client_.Transcript(static_cast<DWORD>(child_->pid()));
    // A box of a file names it and why after the error's text.
    for (const auto& s : shown.value) n += s.kind == "MessageBox" && s.text.rfind(text, 0) == 0 ? 1 : 0;
    return n;
  }
  // A person's click on a window's client area (the title as xdotool's
  // pattern), at a point away from its dialogs.
  void ClickWindow(const std::string& pattern, int x, int y) {
    EXPECT_EQ(tqv::testing::ClickInWindow(pattern, x, y), 0);
  }
  // The dialog is the window manager's dialog of its owner (transient for
  // it, in its group), and a person's click on the owner (its title as
  // xdotool's pattern, a point of it away from the dialog) leaves the
  // dialog in front of it once the window manager took the click (it made
  // the owner active; without one, nothing else takes it).
  void ExpectKeptInFront(unsigned long dialog, unsigned long owner, const std::string& ownerPattern, int x, int y) {
    ASSERT_NE(dialog, 0u);
    EXPECT_EQ(tqv::testing::TransientFor(Display(), dialog), owner);
    EXPECT_EQ(tqv::testing::GroupLeader(Display(), dialog), tqv::testing::GroupLeader(Display(), owner));
    ClickWindow(ownerPattern, x, y);
    if (UnderWindowManager()) {
      EXPECT_TRUE(WaitUntil([&] { return tqv::testing::ActiveWindow(Display()) == owner; }, 10000));
    }
    EXPECT_TRUE(tqv::testing::StackedAbove(Display(), dialog, owner));
  }
  void Exit() {
    ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
    EXPECT_EQ(child_->Wait(20000), 0);
  }

  fs::path start_;
};

TEST_P(ZentrixOwnerDisplay, OpenRecordingIsKeptInFrontOfTheMainWindowAndFileOpenBringsItBack) {
  Start(false);
  const unsigned long main = Shown(kMainTitle);
  ASSERT_EQ(KeysToWindow(kMainTitle, {"alt+f", "o"}), 0);
  const unsigned long open = Shown("Open Recording");
  // A click on the main window's line leaves Open Recording in front of it.
  ExpectKeptInFront(open, main, kMainTitle, 60, 60);
  if (!UnderWindowManager()) {
    // Without a window manager another program can put the main window
    // over it: File > Open then brings it to the front again.
    ASSERT_EQ(RunXTool({"xdotool", "windowraise", std::to_string(main)}), 0);
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::StackedAbove(Display(), main, open); }));
    ASSERT_EQ(KeysToWindow(kMainTitle, {"alt+f", "o"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return tqv::testing::StackedAbove(Display(), open, main); }))
        << "File > Open seemed to do nothing";
  }
  ASSERT_EQ(KeysToWindow("Open Recording", {"Escape"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Open Recording"); }));
  Exit();
}

TEST_P(ZentrixOwnerDisplay, TheCommentWindowIsKeptInFrontOfItsDisturbanceWindow) {
  Start(true);
  const unsigned long window1 = Shown(kWindow1Title);
  // File: "C" is Comment's and Close's; the first press reaches Comment.
  ASSERT_EQ(KeysToWindow(kWindow1Pattern, {"alt+f", "c", "Return"}), 0);
  // A click on the disturbance window's curves leaves the comment in front of it.
  ExpectKeptInFront(Shown("Comment"), window1, kWindow1Pattern, 600, 500);
  ASSERT_TRUE(client_.Click(WindowRef::Caption("Comment"), ControlRef::Text("Close")).ok());
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Comment"); }));
  Exit();
}

TEST_P(ZentrixOwnerDisplay, OneEnterOnAFileThatCannotBeOpenedGivesOneBox) {
  // A recording's samples without its header file: it cannot be opened.
  std::ofstream(start_ / "lost.ztx") << "0123456789";
  Start(false);
  ASSERT_EQ(KeysToWindow(kMainTitle, {"alt+f", "o"}), 0);
  ASSERT_NE(Shown("Open Recording"), 0u);
  ASSERT_EQ(KeysToWindow("Open Recording", {"l", "o", "s", "t", "period", "z", "t", "x", "Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return Visible("Zentrix - Error"); })) << "a box says so";
  ASSERT_EQ(KeysToWindow("Zentrix - Error", {"Return"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Zentrix - Error") || BoxesSaying(kNotFound) > 1; }));
  // The program takes the person's next key once it handled the Enter whole
  // (a second box would have taken it first).
  ASSERT_EQ(KeysToWindow("Open Recording", {"x"}), 0);
  WaitUntil([&] {
    std::string field;
    for (const ControlRow& c : client_.Children(WindowRef::Caption("Open Recording")).value)
      if (c.className == "Edit" && field.empty()) field = c.text;
    return Visible("Zentrix - Error") || BoxesSaying(kNotFound) > 1 || (!field.empty() && field.back() == 'x');
  });
  EXPECT_EQ(BoxesSaying(kNotFound), 1);
  while (Visible("Zentrix - Error")) {
    ASSERT_EQ(KeysToWindow("Zentrix - Error", {"Return"}), 0);
    WaitUntil([&] { return !Visible("Zentrix - Error"); });
  }
  ASSERT_EQ(KeysToWindow("Open Recording", {"Escape"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !Visible("Open Recording"); }));
  Exit();
}

// The disturbance window has the keys; a click on the main window, on its
// body and then on its caption, gives them to the main window: Alt+F opens
// its File menu, whose Open... (a letter the disturbance window's File menu
// has not) shows Open Recording.
TEST_P(ZentrixOwnerDisplay, AClickOnTheMainWindowGivesItTheKeys) {
  Start(true);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == kWindow1Title; }, 10000));
  for (int y : {60, 10}) {  // its body, its caption
    ClickWindow(kMainTitle, 200, y);
    ASSERT_EQ(RunXTool({"xdotool", "sleep", "0.5", "key", "--delay", "200", "alt+f", "o"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return Visible("Open Recording"); }, 10000))
        << "a click at " << y << " left the keys with " << tqv::testing::FocusedTopLevel(Display());
    if (Visible("Open Recording")) {
      ASSERT_EQ(KeysToWindow("Open Recording", {"Escape"}), 0);
      ASSERT_TRUE(WaitUntil([&] { return !Visible("Open Recording"); }));
    } else {
      RunXTool({"xdotool", "key", "Escape", "Escape"});
    }
    // The disturbance window takes the keys back for the next click.
    ClickWindow(kWindow1Pattern, 600, 500);
    ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == kWindow1Title; }, 10000));
  }
  Exit();
}

// The main window opens where the desktop places a new window (the first
// step of the cascade from the work area's top left), not in the screen's
// corner, and the first disturbance window below it.
TEST_P(ZentrixOwnerDisplay, TheMainWindowOpensAtTheDesktopsPlaceAndItsWindowsBelowIt) {
  Start(true);
  tqv::testing::Geometry main, window1;
  ASSERT_TRUE(WaitUntil([&] {
    return tqv::testing::WindowGeometry(Display(), Shown(kMainTitle), &main) &&
           tqv::testing::WindowGeometry(Display(), Shown(kWindow1Title), &window1);
  }));
  EXPECT_EQ(main.x, 20);
  EXPECT_EQ(main.y, 20);
  EXPECT_GE(window1.y, main.y + main.height) << "the disturbance window lies below the main window";
  Exit();
}

INSTANTIATE_TEST_SUITE_P(Desktop, ZentrixOwnerDisplay, ::testing::Values(false, true), tqv::testing::DesktopName);

}  // namespace
