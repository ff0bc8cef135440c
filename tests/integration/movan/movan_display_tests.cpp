// Movan started from the desktop on a machine that set-up made, before
// anybody wrote its settings file: on the display (an Xvfb of the tests'
// own) it shows which file is missing in a box, the person answers it with
// Enter and the program ends as it always does after a failed start.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/screen_snapshot.h"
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

class MovanDisplay : public tqv::testing::DisplayProgramTest {
 protected:
  // Set-up's machine; the installed program's folder.
  std::filesystem::path Install() {
    Child setup;
    EXPECT_TRUE(
        setup.Start({(tqv::testing::BuildBin() / "tqv-setup").string(), "--machine", machine_.root().string()}));
    EXPECT_EQ(setup.Wait(60000), 0);
    return machine_.driveC() / "Program Files" / "Tqv" / "Krt740" / "TQV" / "MOVAN";
  }
};

TEST_F(MovanDisplay, WithoutItsSettingsFileItShowsWhichFileIsMissing) {
  const auto home = Install();
  ASSERT_TRUE(std::filesystem::exists(home / "Movan")) << home;
  ASSERT_FALSE(std::filesystem::exists(home / "MOVAN.INI"));
  // Started from its desktop entry: the installed program in its folder.
  child_ = std::make_unique<Child>();
  ASSERT_TRUE(child_->Start({(home / "Movan").string()}));
  const WindowRef box = WindowRef::Caption("Movan");
  auto found = client_.Find(box, 30000);
  ASSERT_TRUE(found.ok()) << found.error;
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::HasTopLevelNamed(XDisplayEnvironment::Server().display, "Movan"); }))
      << "the box is not on the display";
  std::string said;
  for (const auto& c : client_.Children(box).value) said += c.text + "\n";
  EXPECT_NE(said.find("File cannot be opened: C:\\Program Files\\Tqv\\Krt740\\TQV\\MOVAN\\MOVAN.INI"),
            std::string::npos)
      << said;
  ASSERT_EQ(KeysToWindow("Movan", {"Return"}), 0);
  EXPECT_EQ(child_->Wait(30000), 0);
}

// Another program's window is in front when Movan starts: Movan, which
// shows no window of its own, shows its box for no window of another
// program (it is not kept in front of it) and opens it centred on the
// screen.
TEST_F(MovanDisplay, ItsBoxIsShownForNoOtherProgramsWindow) {
  const auto home = Install();
  const std::string& display = XDisplayEnvironment::Server().display;
  Child blockseek;
  ASSERT_TRUE(blockseek.Start({(tqv::testing::BuildBin() / "Blockseek").string()}));
  const unsigned long front = tqv::testing::WaitForStackedWindow(display, "Blockseek");
  ASSERT_NE(front, 0u);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(display) == "Blockseek"; }));
  child_ = std::make_unique<Child>();
  ASSERT_TRUE(child_->Start({(home / "Movan").string()}));
  const unsigned long box = tqv::testing::WaitForStackedWindow(display, "Movan", 30000);
  ASSERT_NE(box, 0u);
  EXPECT_EQ(tqv::testing::TransientFor(display, box), 0u);
  EXPECT_NE(tqv::testing::GroupLeader(display, box), tqv::testing::GroupLeader(display, front));
  tqv::testing::Geometry g;
  ASSERT_TRUE(tqv::testing::WindowGeometry(display, box, &g));
  EXPECT_NEAR(g.x + g.width / 2, 640, 1);
  EXPECT_NEAR(g.y + g.height / 2, 512, 1);
  EXPECT_TRUE(tqv::testing::WaitUntilPainted(client_, WindowRef::Caption("Movan"), display, box));
  tqv::testing::KeepScreen(display, "placement-movan-box.png");
  ASSERT_EQ(KeysToWindow("Movan", {"Return"}), 0);
  EXPECT_EQ(child_->Wait(30000), 0);
  blockseek.Kill();
}

}  // namespace
