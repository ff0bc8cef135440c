// Movan started from the desktop on a machine that set-up made, before
// anybody wrote its settings file: on the display (an Xvfb of the tests'
// own) it shows which file is missing in a box, the person answers it with
// Enter and the program ends as it always does after a failed start.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/x_test_display.h"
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

class MovanDisplay : public tqv::testing::DisplayProgramTest {};

TEST_F(MovanDisplay, WithoutItsSettingsFileItShowsWhichFileIsMissing) {
  Child setup;
  ASSERT_TRUE(setup.Start({(tqv::testing::BuildBin() / "tqv-setup").string(), "--machine", machine_.root().string()}));
  ASSERT_EQ(setup.Wait(60000), 0);
  const auto home = machine_.driveC() / "Program Files" / "Tqv" / "Krt740" / "TQV" / "MOVAN";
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

}  // namespace
