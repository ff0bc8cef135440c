// Whose the dialogs are that a person meets around the parameter setting
// window on an X11 display (an Xvfb of the tests' own, with openbox or
// without a window manager): Linkpane's Communication Setup, shown by
// another process for the window, is kept in front of it; the print
// dialog opened after it is the window's own; and a window that closes
// while its print dialog is up ends with it, so its caller's Open returns.
#include "client_desktop_fixture.h"
#include "platform/process/process.h"
#include "platform/testing/screen_snapshot.h"

namespace {

using namespace qmtclient_process;

class ClientOwnersDisplayTest : public ClientDesktopTest {};

TEST_P(ClientOwnersDisplayTest, LinkpanesSetupIsKeptInFrontOfTheWindowItIsShownFor) {
  unsigned long window = 0, setup = 0;
  ASSERT_NO_FATAL_FAILURE(OpenWindowAndSetup(&window, &setup));
  // The window manager knows whose it is: transient for the window, in its group.
  EXPECT_EQ(tqv::testing::TransientFor(XDisplay(), setup), window);
  EXPECT_EQ(tqv::testing::GroupLeader(XDisplay(), setup), tqv::testing::GroupLeader(XDisplay(), window));
  // A click on the window (busy until the setup is answered) leaves the
  // setup in front of it, and the setup is the window that gets the keys.
  ClickTheWindow();
  if (GetParam()) {
    EXPECT_TRUE(WaitUntil([&] { return tqv::testing::ActiveWindow(XDisplay()) == setup; }));
  }
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(XDisplay()) == "Communication Setup"; }));
  EXPECT_TRUE(tqv::testing::StackedAbove(XDisplay(), setup, window));
  CancelCommunicationSetup();
  Exit();
}

// A click on the window, which waits for the setup, gives the keys to the
// setup: Escape cancels it, and Alt+F4 closes it and not the window, which
// takes the keys again once the setup is answered.
TEST_P(ClientOwnersDisplayTest, AClickOnTheWindowGivesTheKeysToLinkpanesSetup) {
  ASSERT_NE(OpenAndShow(), 0u);
  for (const char* key : {"Escape", "alt+F4"}) {
    ASSERT_NE(OpenCommunicationSetup(), 0u) << Scene();
    ClickTheWindow();
    ASSERT_EQ(RunXTool({"xdotool", "sleep", "0.5", "key", key}), 0);
    EXPECT_TRUE(WaitUntil([&] { return !SetupUp(); }, 10000)) << key << " did not reach the setup";
    if (SetupUp()) CancelCommunicationSetup();
  }
  // The window is still there and takes its keys: Ctrl+P's print dialog.
  ASSERT_EQ(KeysToWindow(kTitle, {"ctrl+p"}), 0);
  ASSERT_NE(Shown("Print"), 0u) << Scene() << Boxes();
  ASSERT_EQ(KeysToWindow("Print", {"Escape"}), 0);
  ASSERT_TRUE(WaitUntil([&] { return !ui_.Find(WindowRef::Caption("Print"), 0).ok(); }, 20000));
  EXPECT_TRUE(WindowOpen()) << "the window closed by itself";
  Exit();
}

// The setup opens centred on the window it is shown for.
TEST_P(ClientOwnersDisplayTest, LinkpanesSetupOpensCentredOnTheWindow) {
  unsigned long window = 0, setup = 0;
  ASSERT_NO_FATAL_FAILURE(OpenWindowAndSetup(&window, &setup));
  tqv::testing::Geometry w, s;
  ASSERT_TRUE(tqv::testing::WindowGeometry(XDisplay(), window, &w));
  ASSERT_TRUE(tqv::testing::WindowGeometry(XDisplay(), setup, &s));
  EXPECT_NEAR(s.x + s.width / 2, w.x + w.width / 2, 2);
  EXPECT_NEAR(s.y + s.height / 2, w.y + w.height / 2, 2);
  EXPECT_TRUE(tqv::testing::WaitUntilPainted(ui_, WindowRef::Caption("Communication Setup"), XDisplay(), setup));
  tqv::testing::KeepScreen(XDisplay(), std::string("placement-linkpane-setup-on-the-client-") +
                                           (GetParam() ? "openbox" : "no-wm") + ".png");
  CancelCommunicationSetup();
  Exit();
}

// The window the setup is shown for goes (its program is ended): the setup
// is kept in front of no window any more, so it is never made the dialog
// of a window that later takes the same id on the server.
TEST_P(ClientOwnersDisplayTest, LinkpanesSetupKeepsNoOwnerWhenItsWindowGoes) {
  unsigned long window = 0, setup = 0;
  ASSERT_NO_FATAL_FAILURE(OpenWindowAndSetup(&window, &setup));
  ASSERT_EQ(tqv::testing::TransientFor(XDisplay(), setup), window);
  auto client = tqv::process::Process::Open(Pid());
  ASSERT_TRUE(client);
  client->Terminate(1);
  ASSERT_TRUE(client->Wait(10000));
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::TransientFor(XDisplay(), setup) == 0; }, 10000))
      << "the setup is still transient for the window that went";
  EXPECT_EQ(tqv::testing::GroupLeader(XDisplay(), setup), setup);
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

INSTANTIATE_TEST_SUITE_P(Desktop, ClientOwnersDisplayTest, ::testing::Values(false, true), DesktopName);

}  // namespace
