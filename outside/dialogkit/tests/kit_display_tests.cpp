// A kit window on an X11 display (an Xvfb of the test's own), used by a
// person with xdotool while the kit's own event loop runs: the window that
// opens takes what is typed at once, Tab moves on, Enter saves, Esc cancels.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "outside/dialogkit/dm.h"
#include "outside/dialogkit/tests/kit_fixture.h"
#include "platform/testing/x_test_display.h"

namespace {

using dmtest::KitTest;
using dmtest::Log;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new tqv::testing::XDisplayEnvironment);

constexpr const char* kExportDialog = R"(dialog Export
function Record(string)
window WiMain "Station values" {
  xleft 1 ytop 1 width 30 height 4 visible true
  pushbutton PbAsk "&Export..." { xleft 1 ytop 1 width 12 height 1 on select { open WiAsk } }
}
window WiAsk "Export Values" {
  xleft 4 ytop 6 width 40 height 10
  statictext StName "File:" { xleft 1 ytop 1 width 6 height 1 }
  edittext EdName "" { xleft 8 ytop 1 width 20 height 1 }
  checkbox CbAll "All" { xleft 1 ytop 3 width 10 height 1 on select { call Record("all") } }
  pushbutton PbOptions "&Options..." { xleft 1 ytop 7 width 10 height 1 on select { call Record("options") } }
  pushbutton PbSave "&Save" { xleft 12 ytop 7 width 8 height 1 on select { call Record("save " + EdName.content) close WiAsk exit } }
  pushbutton PbCancel "Cancel" { xleft 22 ytop 7 width 8 height 1 on select { call Record("cancel") close WiAsk } }
}
)";

using tqv::testing::KeysToWindow;
using tqv::testing::RunXTool;

class KitDisplayTest : public KitTest {
 protected:
  void SetUp() override {
    if (!tqv::testing::XDisplayEnvironment::SkipReason().empty()) GTEST_SKIP() << tqv::testing::XDisplayEnvironment::SkipReason();
    KitTest::SetUp();
  }
};

TEST_F(KitDisplayTest, AWindowThatOpensTakesTheKeysAtItsFirstFieldAndEnterSaves) {
  DM_ID dialog = Load(WriteDialog("export.dlg", kExportDialog));
  ASSERT_NE(dialog, 0u);
  DM_BindCallBacks(dmtest::ToyTable().data(), static_cast<int>(dmtest::ToyTable().size()), dialog);
  ASSERT_TRUE(DM_StartDialog(dialog));
  RECT main{}, ask{};
  GetWindowRect(Hwnd("WiMain"), &main);
  GetWindowRect(Hwnd("PbAsk"), &ask);
  std::atomic<int> step{0}, keys{0};
  std::atomic<bool> ended{false};
  std::thread person([&] {
    auto steps = [&] {
    // Space on the focused button opens the window; typed at once, the
    // name lands in its first field; Tab over the box and the buttons,
    // back with Shift+Tab, Enter saves.
    // On a loaded machine a click can come before the window is ready for
    // it: the person clicks again while nothing opened.
    bool opened = false;
    for (int i = 0; i < 5 && !opened; ++i) {
      tqv::testing::ClickInWindow("Station values", (ask.left + ask.right) / 2 - main.left,
                                  (ask.top + ask.bottom) / 2 - main.top);
      const char* display = std::getenv("DISPLAY");
      opened = display && tqv::testing::WaitUntil(
                              [&] { return tqv::testing::ViewableWindowMatching(display, "Export Values") != 0; }, 2000);
    }
    if (!opened) return;
    step = 1;
    if ((keys = KeysToWindow("Export Values", {"f", "a", "u", "l", "t", "s", "Tab", "Tab", "shift+Tab", "shift+Tab", "Return"})) != 0)
      return;
    step = 2;
    };
    steps();
    // Whatever went wrong, the loop ends (the Save button's rule ends it first).
    for (int i = 0; i < 100 && !ended; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!ended) DM_StopDialog();
  });
  DM_EventLoop();
  ended = true;
  person.join();
  EXPECT_EQ(step.load(), 2) << "xdotool: " << keys.load();
  EXPECT_EQ(Log(), (std::vector<std::string>{"save faults"}));
}

}  // namespace
