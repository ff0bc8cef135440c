// The zone plotter on an X11 display (an Xvfb of the tests' own), used by a
// person with xdotool: Alt and a menu's letter open the menu, the entry's
// letter picks it (the letters come from the text database).
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "hexmire/tests/hand_over_writer.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/session/display_program_test.h"
#include "tests/integration/session/process_helper.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using tqv::session::testing::Child;
using tqv::testing::KeysToWindow;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

const WindowRef kPlot = WindowRef::Class("Afx:400000:0");

class HexmireDisplay : public tqv::testing::DisplayProgramTest {
 protected:
  void SetUp() override {
    DisplayProgramTest::SetUp();
    if (IsSkipped()) return;
    Child setup;
    ASSERT_TRUE(setup.Start({(tqv::testing::BuildBin() / "tqv-setup").string(), "--machine", machine_.root().string()}));
    ASSERT_EQ(setup.Wait(60000), 0);
    tqv::testing::WriteFile(machine_.driveC() / "Program Files" / "Tqv" / "Qmt" / "QMTparam.ini",
                            hexmire::testing::SampleHandOver(
                                "C:\\Program Files\\Tqv\\Qmt\\VKx700.ini",
                                tqv::testing::SourceDir() / "outside" / "vkx700-module" / "data" / "VKx700.model"));
    client_.SetTimeout(20000);
  }
  // Dialog windows of the plotter shown now.
  int ShownDialogs(DWORD pid) {
    int n = 0;
    for (const auto& row : client_.List(pid).value) n += row.className == "#32770" && row.visible ? 1 : 0;
    return n;
  }
};

TEST_F(HexmireDisplay, AltAndTheLettersOfTheMenuTextsOpenViewAndShowTheLegend) {
  child_ = std::make_unique<Child>();
  ASSERT_TRUE(child_->Start({(tqv::testing::BuildBin() / "Hexmire").string()}));
  auto found = client_.Find(kPlot, 20000);
  ASSERT_TRUE(found.ok()) << found.error;
  // The plotter has loaded once its zone group entries are in the menu.
  ASSERT_TRUE(WaitUntil([&] {
    auto o = client_.Describe(kPlot);
    return o.ok() && o.value.visible && client_.Items(kPlot, ControlRef::Id(59393)).ok();
  }));
  const std::string caption = client_.Describe(kPlot).value.text;
  // The frame's icon 103 is its X11 icon.
  EXPECT_TRUE(WaitUntil([&] {
    return tqv::testing::TopLevelIconSizes(XDisplayEnvironment::Server().display, caption) == "32x32 16x16";
  })) << caption;
  DWORD pid = 0;
  for (const auto& row : client_.List().value)
    if (row.hwnd == found.value) pid = row.pid;
  const int before = ShownDialogs(pid);
  // View is "&View", its Legend "&Legend": Alt+V, then L.
  ASSERT_EQ(KeysToWindow(caption, {"alt+v"}), 0);
  ASSERT_TRUE(WaitUntil([&] {
    for (const auto& row : client_.List(pid).value)
      if (row.className == "TqvMenuWindow" && row.visible) return true;
    return false;
  })) << "Alt+V opened no menu";
  ASSERT_EQ(KeysToWindow(caption, {"l"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return ShownDialogs(pid) == before + 1; })) << "L showed no legend";
}

}  // namespace

namespace {

// The frame opens where the desktop places a new window (the first step of
// the cascade from the work area's top left), not in the screen's corner.
TEST_F(HexmireDisplay, TheFrameOpensAtTheDesktopsPlaceForANewWindow) {
  child_ = std::make_unique<Child>();
  ASSERT_TRUE(child_->Start({(tqv::testing::BuildBin() / "Hexmire").string()}));
  ASSERT_TRUE(client_.Find(kPlot, 20000).ok());
  ASSERT_TRUE(WaitUntil([&] {
    auto o = client_.Describe(kPlot);
    return o.ok() && o.value.visible;
  }));
  const std::string caption = client_.Describe(kPlot).value.text;
  const std::string display = XDisplayEnvironment::Server().display;
  unsigned long id = 0;
  tqv::testing::Geometry at;
  ASSERT_TRUE(WaitUntil([&] {
    return (id = tqv::testing::ClientWindowNamed(display, caption)) != 0 && tqv::testing::WindowGeometry(display, id, &at);
  }));
  EXPECT_EQ(at, (tqv::testing::Geometry{20, 20, 800, 600}));
}

}  // namespace
