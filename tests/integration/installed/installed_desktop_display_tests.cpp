// The suite's programs side by side on an X11 desktop (an Xvfb of the tests'
// own, under openbox and without a window manager), started as a person
// starts them on a machine made by tqv-setup: the evaluator from its
// desktop entry on a recording, the parameter setting window through its
// starter, Blockseek from its desktop entry. Each main window is its
// program's own: none is kept in front of another program's window, so
// the recording window comes to the front by a click and minimises alone.
// Reaper's box opens centred on Reaper's window wherever it was moved.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/screen_snapshot.h"
#include "platform/testing/x_test_display.h"
#include "platform/testing/x_window_manager.h"
#include "platform/ui/remote_client.h"
#include "reaper/tests/test_support.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tests/integration/installed/registry_values.h"
#include "tests/integration/zentrix/zentrix_windows.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using tqv::testing::Geometry;
using tqv::testing::RunXTool;
using tqv::testing::WaitUntil;
using tqv::testing::XDisplayEnvironment;

::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new XDisplayEnvironment);

const std::string kClientTitle = "Station 7 - Qumetra";
const std::string kBlockseekTitle = "Blockseek";

class InstalledDesktopDisplay : public tqv::testing::MachineTest, public ::testing::WithParamInterface<bool> {
 protected:
  void SetUp() override {
    if (!XDisplayEnvironment::SkipReason().empty()) GTEST_SKIP() << XDisplayEnvironment::SkipReason();
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    std::string why;
    if (GetParam() && !tqv::testing::StartDesktopWindowManager(Display(), machine_.root(), &wm_, &why))
      GTEST_SKIP() << why;
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
  }
  void TearDown() override {
    for (auto& p : started_)
      if (p.Running()) p.Terminate(1);
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root()))
      if (auto running = tqv::process::Process::Open(p.pid)) running->Terminate(1);
    for (auto& p : started_) p.Wait(10000);
    tqv::session::ResetForTests();
    tqv::testing::StopWindowManager(&wm_);
  }
  static const std::string& Display() { return XDisplayEnvironment::Server().display; }
  static std::string Desktop() { return GetParam() ? "openbox" : "no-wm"; }
  static unsigned long Shown(const std::string& title) { return tqv::testing::WaitForStackedWindow(Display(), title); }
  void Keep(std::optional<tqv::process::Process> p) {
    ASSERT_TRUE(p);
    started_.push_back(std::move(*p));
  }
  // The evaluator from its desktop entry on the sample recording: its
  // disturbance window is in front.
  unsigned long StartEvaluator() {
    const fs::path recordings = machine_.driveC() / "Recordings";
    fs::create_directories(recordings);
    for (const char* ext : {".CFG", ".DAT"})
      fs::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / (std::string("FAULT") + ext),
                    recordings / (std::string("FAULT") + ext));
    Keep(tqv::testing::StartFromDesktopEntry(machine_.root(), "Zentrix", {(recordings / "FAULT.CFG").string()}));
    return Shown(zentrix_testing::kWindow1Title);
  }
  // The parameter setting window as the SCADA system opens it: through its
  // starter, which creates an instance and then opens it in the client.
  unsigned long OpenThroughTheStarter() {
    const fs::path tool = *tqv::fs::ToNative(
        tqv::fs::ParentOf(tqv::testing::MachineText("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath")));
    const std::string host = tqv::process::ComputerName();
    auto create = tqv::testing::StartAsAPersonDoes(
        machine_.root(), tool / "QmtStarter", tool,
        {"Create", "S7;VKx700;VKx700;1;" + host + ";Station 7;Bay 7 distance relay"});
    EXPECT_TRUE(create && create->Wait(60000) && create->ExitCode() == 0u);
    Keep(tqv::testing::StartAsAPersonDoes(machine_.root(), tool / "QmtStarter", tool,
                                          {"Open", "S7$;" + host + ";anna;en;3;11;VKx700;22;Station 7"}));
    return tqv::testing::WaitForStackedWindow(Display(), kClientTitle, 60000);
  }
  // A point of the window (its own coordinates) that no other window given
  // covers: where a person clicks to bring it to the front.
  static std::optional<std::pair<int, int>> UncoveredPoint(unsigned long window,
                                                          const std::vector<unsigned long>& others) {
    Geometry w;
    if (!tqv::testing::WindowGeometry(Display(), window, &w)) return std::nullopt;
    std::vector<Geometry> over;
    for (unsigned long o : others) {
      Geometry g;
      if (tqv::testing::WindowGeometry(Display(), o, &g)) over.push_back(g);
    }
    for (int y = w.height - 10; y > 30; y -= 10) {
      for (int x = 10; x < w.width - 10; x += 10) {
        const int sx = w.x + x, sy = w.y + y;
        const bool covered = std::any_of(over.begin(), over.end(), [&](const Geometry& g) {
          return sx >= g.x && sx < g.x + g.width && sy >= g.y && sy < g.y + g.height;
        });
        if (!covered) return std::make_pair(x, y);
      }
    }
    return std::nullopt;
  }
  static bool Minimised(unsigned long window) {
    if (GetParam()) return tqv::testing::WmState(Display(), window) == 3;
    // Without a window manager: its caption alone at the work area's bottom.
    Geometry g;
    return tqv::testing::WindowGeometry(Display(), window, &g) && g.height < 40;
  }
  static bool Normal(unsigned long window) {
    Geometry g;
    if (!tqv::testing::WindowGeometry(Display(), window, &g) || g.height < 40) return false;
    return !GetParam() || tqv::testing::WmState(Display(), window) == 1;
  }

  tqv::testing::WindowManager wm_;
  std::vector<tqv::process::Process> started_;
};

TEST_P(InstalledDesktopDisplay, MainWindowsAreTheirProgramsOwnAndTheRecordingWindowComesInFrontAndMinimisesAlone) {
  const unsigned long recording = StartEvaluator();
  ASSERT_NE(recording, 0u);
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == zentrix_testing::kWindow1Title; },
                        20000))
      << "the recording window is the one in front";
  const unsigned long client = OpenThroughTheStarter();
  ASSERT_NE(client, 0u);
  Keep(tqv::testing::StartFromDesktopEntry(machine_.root(), "Blockseek"));
  const unsigned long blockseek = Shown(kBlockseekTitle);
  ASSERT_NE(blockseek, 0u);
  // Started by the person, it takes the keys once its window is up: the
  // person clicks elsewhere after seeing that, not while it settles.
  ASSERT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == kBlockseekTitle; }, 20000))
      << "the keys stay with " << tqv::testing::FocusedTopLevel(Display());

  // Neither is kept in front of another program's window.
  EXPECT_EQ(tqv::testing::TransientFor(Display(), client), 0u);
  EXPECT_EQ(tqv::testing::TransientFor(Display(), blockseek), 0u);
  EXPECT_NE(tqv::testing::GroupLeader(Display(), client), tqv::testing::GroupLeader(Display(), recording));
  EXPECT_NE(tqv::testing::GroupLeader(Display(), blockseek), tqv::testing::GroupLeader(Display(), recording));

  // A click on the recording window brings it in front of both.
  const auto at = UncoveredPoint(recording, {client, blockseek});
  ASSERT_TRUE(at) << "no part of the recording window is left to click";
  ASSERT_EQ(RunXTool({"xdotool", "mousemove", "--window", std::to_string(recording), std::to_string(at->first),
                      std::to_string(at->second), "click", "1"}),
            0);
  EXPECT_TRUE(WaitUntil([&] {
    return tqv::testing::StackedAbove(Display(), recording, client) &&
           tqv::testing::StackedAbove(Display(), recording, blockseek);
  }, 10000)) << "the recording window stays behind";
  EXPECT_TRUE(WaitUntil([&] { return tqv::testing::FocusedTopLevel(Display()) == zentrix_testing::kWindow1Title; },
                        10000))
      << "the keys stay with " << tqv::testing::FocusedTopLevel(Display());
  tqv::testing::KeepScreen(Display(), "owners-recording-window-in-front-" + Desktop() + ".png");

  // Minimised from its system menu, it goes alone.
  ASSERT_EQ(RunXTool({"xdotool", "key", "--delay", "200", "alt+space", "n"}), 0);
  EXPECT_TRUE(WaitUntil([&] { return Minimised(recording); }, 10000)) << "the recording window did not minimise";
  EXPECT_TRUE(Normal(client)) << "the parameter setting window went with it";
  EXPECT_TRUE(Normal(blockseek)) << "Blockseek went with it";
  tqv::testing::KeepScreen(Display(), "owners-recording-window-minimised-" + Desktop() + ".png");
}

// Reaper from its desktop entry, moved by the person away from the middle
// of the screen where it opens (far enough from the screen's edge for its
// box, which is wider than the window, to be centred on it), with a listed
// program running: Terminate all clicked, its "Info" box opens centred on
// Reaper's window.
TEST_P(InstalledDesktopDisplay, ReapersInfoBoxOpensCentredOnItsWindow) {
  const fs::path listed = *tqv::fs::ToNative(
      tqv::fs::ParentOf(tqv::testing::MachineText("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath")));
  reaper::testing::DummyPrograms dummies;
  fs::remove(listed / "Blockseek");
  reaper::testing::DummyPrograms::Place(listed / "Blockseek");
  dummies.Start((listed / "Blockseek").string());
  Keep(tqv::testing::StartFromDesktopEntry(machine_.root(), "Reaper"));
  tqv::ui::remote::Client ui;
  const auto main = tqv::ui::remote::WindowRef::Class("ReaperProcessForm");
  ASSERT_TRUE(ui.Find(main, 20000).ok());
  std::string title;
  for (const auto& row : ui.List().value)
    if (row.className == "ReaperProcessForm") title = row.caption;
  const unsigned long reaper = Shown(title);
  ASSERT_NE(reaper, 0u) << title;
  ASSERT_EQ(RunXTool({"xdotool", "windowmove", "--sync", std::to_string(reaper), "200", "80"}), 0);
  Geometry window;
  ASSERT_TRUE(WaitUntil([&] {
    auto d = ui.Describe(main);
    return d.ok() && d.value.rect.left == 200 && tqv::testing::WindowGeometry(Display(), reaper, &window);
  }, 10000)) << "the program did not follow the move";
  auto kill = ui.Describe(main, tqv::ui::remote::ControlRef::Text("Terminate all"));
  ASSERT_TRUE(kill.ok()) << kill.error;
  const RECT& r = kill.value.rect;
  ASSERT_EQ(RunXTool({"xdotool", "mousemove", std::to_string((r.left + r.right) / 2), std::to_string((r.top + r.bottom) / 2),
                      "click", "1"}),
            0);
  const unsigned long info = Shown("Info");
  ASSERT_NE(info, 0u);
  Geometry box;
  ASSERT_TRUE(tqv::testing::WindowGeometry(Display(), info, &box));
  EXPECT_NEAR(box.x + box.width / 2, window.x + window.width / 2, 1) << "box at " << box.x << ", window at " << window.x;
  EXPECT_NEAR(box.y + box.height / 2, window.y + window.height / 2, 1) << "box at " << box.y << ", window at " << window.y;
  EXPECT_EQ(tqv::testing::TransientFor(Display(), info), reaper);
  EXPECT_TRUE(tqv::testing::WaitUntilPainted(ui, tqv::ui::remote::WindowRef::Caption("Info"), Display(), info));
  tqv::testing::KeepScreen(Display(), "placement-reaper-info-box-" + Desktop() + ".png");
}

INSTANTIATE_TEST_SUITE_P(Desktop, InstalledDesktopDisplay, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("UnderOpenbox") : std::string("WithoutWindowManager");
                         });

}  // namespace
