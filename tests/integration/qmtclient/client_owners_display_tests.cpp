// Whose the dialogs are that a person meets around the parameter setting
// window on an X11 display (an Xvfb of the tests' own, with openbox or
// without a window manager): Linkpane's Communication Setup, shown by
// another process for the window, is kept in front of it; the print
// dialog opened after it is the window's own; and a window that closes
// while its print dialog is up ends with it, so its caller's Open returns.
#include "client_window_fixture.h"
#include "inkwell/InkwellRegistration.h"
#include "platform/com/registration.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"

namespace {

using namespace qmtclient_process;
using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;

// The test program's X display is the one client_display_tests.cpp registers.
const std::string& XDisplay() { return tqv::testing::XDisplayEnvironment::Server().display; }

class ClientOwnersDisplayTest : public ClientWindowTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!tqv::testing::XDisplayEnvironment::SkipReason().empty())
      GTEST_SKIP() << tqv::testing::XDisplayEnvironment::SkipReason();
    std::string why;
    if (GetParam() && !tqv::testing::StartDesktopWindowManager(XDisplay(), machine_.root(), &wm_, &why))
      GTEST_SKIP() << why;
    ClientWindowTest::SetUp();
    // The real print server, whose dialog this is.
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  inkwell::InkwellRegistration((tqv::testing::BuildBin() / inkwell::kServerFileName).string())),
              S_OK);
  }
  void TearDown() override {
    // A menu or dialog left up (a failure) is closed, so the window can close.
    for (const auto& row : ui_.List().value)
      if (row.className == "TqvMenuWindow" && row.visible) RunXTool({"xdotool", "key", "Escape", "Escape"});
    for (const char* caption : {"Print", "Communication Setup"})
      if (ui_.Find(WindowRef::Caption(caption), 0).ok())
        ui_.Click(WindowRef::Caption(caption), ControlRef::Text("Cancel"));
    ClientWindowTest::TearDown();
    tqv::testing::StopWindowManager(&wm_);
  }
  // The window of that title on the server, once it is shown there; 0 when it never is.
  static unsigned long Shown(const std::string& title) { return tqv::testing::WaitForStackedWindow(XDisplay(), title); }
  // The window opened (T7) and shown on the server.
  unsigned long OpenAndShow() {
    OpenWindow();
    return Shown(kTitle);
  }
  // File > Exit: the window closes and its caller's Open returns.
  void Exit() {
    ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
    EXPECT_EQ(OpenResult(), S_OK);
  }
  // On-line > Setup... from the keyboard: Linkpane's dialog, shown by
  // another process for this window.
  unsigned long OpenCommunicationSetup() {
    auto menuShown = [&] {
      for (const auto& row : ui_.List().value)
        if (row.className == "TqvMenuWindow" && row.visible) return true;
      return false;
    };
    EXPECT_EQ(KeysToWindow(kTitle, {"alt+o"}), 0);
    EXPECT_TRUE(WaitUntil(menuShown)) << "the On-line menu";
    // Setup... is the menu's last item: Up from the first goes round to it.
    EXPECT_EQ(RunXTool({"xdotool", "key", "--delay", "100", "Up", "Return"}), 0);
    return Shown("Communication Setup");
  }
  void CancelCommunicationSetup() {
    EXPECT_EQ(KeysToWindow("Communication Setup", {"Escape"}), 0);
    EXPECT_TRUE(WaitUntil([&] { return !ui_.Find(WindowRef::Caption("Communication Setup"), 0).ok(); }, 20000));
  }
  // The person clicks the window's tree (its client area, away from the dialogs).
  void ClickTheWindow() {
    const RECT tree = Child(kTree)->rect;
    EXPECT_EQ(RunXTool({"xdotool", "mousemove", "--sync", std::to_string(tree.left + 10),
                        std::to_string(tree.bottom - 10), "click", "1"}),
              0);
  }

  tqv::testing::WindowManager wm_;
};

TEST_P(ClientOwnersDisplayTest, LinkpanesSetupIsKeptInFrontOfTheWindowItIsShownFor) {
  const unsigned long window = OpenAndShow();
  ASSERT_NE(window, 0u);
  const unsigned long setup = OpenCommunicationSetup();
  ASSERT_NE(setup, 0u) << Scene();
  // The window manager knows whose it is: transient for the window, in its group.
  EXPECT_EQ(tqv::testing::TransientFor(XDisplay(), setup), window);
  EXPECT_EQ(tqv::testing::GroupLeader(XDisplay(), setup), tqv::testing::GroupLeader(XDisplay(), window));
  // A click on the window (busy until the setup is answered) leaves the setup in front of it.
  ClickTheWindow();
  // The window manager has taken the click once it made the window active
  // (without one, nothing else takes it).
  if (GetParam()) {
    EXPECT_TRUE(WaitUntil([&] { return tqv::testing::ActiveWindow(XDisplay()) == window; }));
  }
  EXPECT_TRUE(tqv::testing::StackedAbove(XDisplay(), setup, window));
  CancelCommunicationSetup();
  Exit();
}

TEST_P(ClientOwnersDisplayTest, ThePrintDialogAfterLinkpanesSetupIsTheWindowsOwn) {
  const unsigned long window = OpenAndShow();
  ASSERT_NE(window, 0u);
  ASSERT_NE(OpenCommunicationSetup(), 0u) << Scene();
  CancelCommunicationSetup();
  // The focus came back from the other process: Ctrl+P's print dialog is
  // still owned by the window, which waits for it.
  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+p"}), 0);
  const unsigned long print = Shown("Print");
  ASSERT_NE(print, 0u) << Scene() << Boxes();
  EXPECT_EQ(tqv::testing::TransientFor(XDisplay(), print), window);
  EXPECT_TRUE(WaitUntil([&] {
    auto d = ui_.List();
    for (const auto& row : d.value)
      if (row.hwnd == window_) return !row.enabled;
    return false;
  })) << "the window cannot be used while its print dialog is up";
  // Its place: centred on the window, not on the screen.
  const RECT w = ui_.Describe(Window()).value.rect;
  const RECT p = ui_.Describe(WindowRef::Caption("Print")).value.rect;
  EXPECT_NEAR((p.left + p.right) / 2, (w.left + w.right) / 2, 2);
  // A click on the window hands the keyboard on to its print dialog, which
  // stays in front of it (a window manager focuses the window clicked).
  ClickTheWindow();
  if (GetParam()) {
    EXPECT_TRUE(WaitUntil([&] { return tqv::testing::ActiveWindow(XDisplay()) == print; }));
  }
  EXPECT_TRUE(tqv::testing::StackedAbove(XDisplay(), print, window));
  ASSERT_EQ(KeysToWindow("Print", {"Escape"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !ui_.Find(WindowRef::Caption("Print"), 0).ok(); }, 20000));
  Exit();
}

TEST_P(ClientOwnersDisplayTest, AWindowClosedWhileItsPrintDialogIsUpEndsWithItAndOpenReturns) {
  const unsigned long window = OpenAndShow();
  ASSERT_NE(window, 0u);
  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+p"}), 0);
  ASSERT_NE(Shown("Print"), 0u) << Scene() << Boxes();
  // The window is closed (its close request, as the desktop or another
  // program sends it) while the print dialog waits for the person.
  ASSERT_TRUE(PostMessageA(window_, WM_CLOSE, 0, 0));
  // The print dialog ends with the window, nothing more is asked of the
  // person (no box waits), and the caller's Open returns.
  EXPECT_TRUE(WaitUntil([&] { return opened_ != E_PENDING; }, 20000))
      << Scene() << Boxes() << "\nthe window's caller still waits";
  EXPECT_FALSE(ui_.Find(WindowRef::Caption("Print"), 0).ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

INSTANTIATE_TEST_SUITE_P(Desktop, ClientOwnersDisplayTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("UnderOpenbox") : std::string("WithoutWindowManager");
                         });

}  // namespace
