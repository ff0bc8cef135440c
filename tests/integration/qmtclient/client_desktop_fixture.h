#pragma once
// The parameter setting window on the tests' X display (an Xvfb of their
// own, registered by client_display_tests.cpp), used by a person with
// xdotool, with openbox or without a window manager.
#include <string>

#include "client_window_fixture.h"
#include "inkwell/InkwellRegistration.h"
#include "platform/com/registration.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"

namespace qmtclient_process {

using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;

// The zone plotter's main window.
inline const WindowRef kPlotter = WindowRef::Class("Afx:400000:0");

// The test program's X display is the one client_display_tests.cpp registers.
inline const std::string& XDisplay() { return tqv::testing::XDisplayEnvironment::Server().display; }

// The parameter setting window at a person's desktop: without a window
// manager, or under openbox (parameter true; skipped without openbox); the
// real print server and Linkpane; a menu, dialog or zone plotter left up by
// a failure is closed at the end.
class ClientDesktopTest : public ClientWindowTest, public ::testing::WithParamInterface<bool> {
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
    for (const char* caption : {"Print", "Communication Setup", "Save Template", "Open Template"})
      if (ui_.Find(WindowRef::Caption(caption), 0).ok())
        ui_.Click(WindowRef::Caption(caption), ControlRef::Text("Cancel"));
    if (auto plotter = ui_.Find(kPlotter, 0); plotter.ok()) PostMessageA(plotter.value, WM_CLOSE, 0, 0);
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
  // The window opened and shown, then Linkpane's setup shown for it.
  void OpenWindowAndSetup(unsigned long* window, unsigned long* setup) {
    *window = OpenAndShow();
    ASSERT_NE(*window, 0u);
    *setup = OpenCommunicationSetup();
    ASSERT_NE(*setup, 0u) << Scene();
  }
  bool SetupUp() { return ui_.Find(WindowRef::Caption("Communication Setup"), 0).ok(); }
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

inline std::string DesktopName(const ::testing::TestParamInfo<bool>& info) {
  return info.param ? "UnderOpenbox" : "WithoutWindowManager";
}

}  // namespace qmtclient_process
