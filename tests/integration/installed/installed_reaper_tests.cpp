// Reaper on a machine made by tqv-setup, started as a person starts it
// (its desktop entry: the installed program in its folder, with the kill
// list beside it): every listed file is where the list names it, so no box
// reports a missing one; Terminate all ends a listed program and leaves an
// unlisted one beside it.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "reaper/tests/test_support.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;

const WindowRef kMain = WindowRef::Class("ReaperProcessForm");
constexpr int kList = 1001, kKill = 1002, kRefresh = 1003, kClose = 1004;

class InstalledReaperTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
  }
  void TearDown() override {
    if (reaper_) {
      reaper_->Terminate(1);
      reaper_->Wait(10000);
    }
    tqv::session::ResetForTests();
  }
  fs::path C() const { return machine_.driveC(); }
  fs::path Listed() const { return C() / "Program Files" / "Tqv" / "Qmt" / "Print"; }
  // Starts what the desktop entry names, in its folder.
  void StartFromDesktopEntry() {
    const std::string entry = tqv::testing::ReadFile(machine_.root() / "applications" / "tqv-Reaper.desktop");
    std::smatch exec, path;
    ASSERT_TRUE(std::regex_search(entry, exec, std::regex("\nExec=env \"TQV_MACHINE=[^\"]*\" \"([^\"]*)\"\n"))) << entry;
    ASSERT_TRUE(std::regex_search(entry, path, std::regex("\nPath=([^\n]*)\n"))) << entry;
    tqv::process::StartInfo info;
    info.program = exec[1].str();
    info.currentDir = path[1].str();
    auto p = tqv::process::Process::Start(info);
    ASSERT_TRUE(p);
    reaper_.emplace(std::move(*p));
  }
  std::vector<std::string> Boxes() const {
    return reaper::testing::AnsweredBoxes(C() / "Temp" / "ui-answers.log");
  }

  reaper::testing::DummyPrograms dummies_;
  std::optional<tqv::process::Process> reaper_;
  Client ui_;
};

TEST_F(InstalledReaperTest, NoBoxAboutAMissingFileAndTerminateAllEndsOnlyTheListed) {
  // A dummy stands in for a listed program of the parameter tool, another
  // one beside it is not listed.
  fs::remove(Listed() / "Blockseek");
  reaper::testing::DummyPrograms::Place(Listed() / "Blockseek");
  reaper::testing::DummyPrograms::Place(Listed() / "Unlisted");
  const DWORD listed = dummies_.Start("C:\\Program Files\\Tqv\\Qmt\\Print\\Blockseek.exe");
  const DWORD unlisted = dummies_.Start("C:\\Program Files\\Tqv\\Qmt\\Print\\Unlisted.exe");

  StartFromDesktopEntry();
  auto found = ui_.Find(kMain, 20000);
  ASSERT_TRUE(found.ok()) << found.error;
  // The list is a snapshot of the processes when the window was made (or
  // refreshed); a dummy that had only just started may come with the next.
  const std::vector<std::string> expected{"C:\\Program Files\\Tqv\\Qmt\\Print\\Blockseek.exe"};
  std::vector<std::string> files;
  for (int round = 0; round < 50; ++round) {
    auto rows = ui_.Items(kMain, ControlRef::Id(kList));
    ASSERT_TRUE(rows.ok()) << rows.error;
    files.clear();
    for (const auto& r : rows.value) files.push_back(r.columns.at(1));
    if (files == expected) break;
    ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kRefresh)).ok());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  EXPECT_EQ(files, expected);
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kRefresh)).ok());
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kKill)).ok());
  EXPECT_TRUE(dummies_.Ended(listed));
  EXPECT_TRUE(dummies_.Running(unlisted));
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kClose)).ok());
  EXPECT_TRUE(reaper_->Wait(10000));
  // The closing information of Terminate all, and nothing else.
  for (const auto& box : Boxes()) EXPECT_EQ(box.rfind("Info: ", 0), 0u) << box;
}

}  // namespace
