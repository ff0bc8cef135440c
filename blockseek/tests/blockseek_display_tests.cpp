// Blockseek on an X11 display (an Xvfb of the tests' own), used by a person
// with xdotool: its window shows the program's icon, its system menu holds the About entry it adds, and picking
// it opens the About box.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/display_program_test.h"
#include "tests/integration/session/process_helper.h"

namespace {

using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

class BlockseekDisplay : public tqv::testing::DisplayProgramTest {
 protected:
  bool Visible(const std::string& caption) {
    auto d = client_.Describe(WindowRef::Caption(caption));
    return d.ok() && d.value.visible;
  }
};

TEST_F(BlockseekDisplay, AltSpaceOpensTheSystemMenuWhoseAboutEntryShowsTheAboutBox) {
  child_ = std::make_unique<Child>();
  ASSERT_TRUE(child_->Start({(tqv::testing::BuildBin() / "Blockseek").string()}));
  ASSERT_TRUE(client_.Find(WindowRef::Caption("Blockseek"), 20000).ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Blockseek"); }));
  ASSERT_TRUE(WaitUntil([&] {
    return tqv::testing::ShowsTopLevelNamed(XDisplayEnvironment::Server().display, "Blockseek");
  }));
  // The program's X11 class is its own.
  EXPECT_NE(tqv::testing::TopLevelProperty("Blockseek", "WM_CLASS").find("\"blockseek\", \"Blockseek\""),
            std::string::npos);
  // Its icon 128 is the window's X11 icon, large and small.
  EXPECT_EQ(tqv::testing::TopLevelIconSizes(XDisplayEnvironment::Server().display, "Blockseek"), "32x32 16x16");
  ASSERT_EQ(KeysToWindow("Blockseek", {"alt+space"}), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the menu opens
  // The added entry is the menu's last: Up from the first wraps to it.
  ASSERT_EQ(tqv::testing::RunXTool({"xdotool", "key", "--delay", "100", "Up", "Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Visible("About Blockseek"); })) << "the About box";
}

// Under a window manager that keeps Alt+Space for its own menu (openbox as
// it comes), a right click on the caption the program draws opens the
// program's system menu, with its own About entry.
constexpr const char* kOpenboxWithItsOwnAltSpace = R"(<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>
  <desktops><number>1</number></desktops>
  <keyboard>
    <keybind key="A-space"><action name="ShowMenu"><menu>client-menu</menu></action></keybind>
  </keyboard>
  <mouse></mouse>
</openbox_config>
)";

TEST_F(BlockseekDisplay, ARightClickOnTheCaptionReachesTheAboutEntryUnderAWindowManager) {
  const std::string display = XDisplayEnvironment::Server().display;
  const std::filesystem::path config = machine_.root() / "openbox.xml";
  std::ofstream(config) << kOpenboxWithItsOwnAltSpace;
  tqv::testing::WindowManager wm;
  std::string why;
  if (!tqv::testing::StartWindowManager(display, config.string(), &wm, &why)) GTEST_SKIP() << why;
  child_ = std::make_unique<Child>();
  ASSERT_TRUE(child_->Start({(tqv::testing::BuildBin() / "Blockseek").string()}));
  ASSERT_TRUE(client_.Find(WindowRef::Caption("Blockseek"), 20000).ok());
  ASSERT_TRUE(WaitUntil([&] { return Visible("Blockseek"); }));
  unsigned long id = 0;
  ASSERT_TRUE(WaitUntil([&] { return (id = tqv::testing::ClientWindowNamed(display, "Blockseek")) != 0 &&
                                     tqv::testing::WmState(display, id) == 1; }));
  auto menuOpen = [&] {
    for (const auto& row : client_.List().value)
      if (row.className == "TqvMenuWindow" && row.visible) return true;
    return false;
  };
  for (int i = 0; i < 3 && !menuOpen(); ++i) {
    ASSERT_EQ(tqv::testing::RunXTool({"xdotool", "mousemove", "--window", std::to_string(id), "120", "12", "click", "3"}),
              0);
    WaitUntil(menuOpen, 5000);
  }
  ASSERT_TRUE(menuOpen()) << "no system menu after a right click on the caption";
  // The added entry is the menu's last: Up from the first wraps to it.
  ASSERT_EQ(tqv::testing::RunXTool({"xdotool", "key", "--delay", "100", "Up", "Return"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Visible("About Blockseek"); })) << "the About box";
  child_->Kill();
  tqv::testing::StopWindowManager(&wm);
}

}  // namespace
