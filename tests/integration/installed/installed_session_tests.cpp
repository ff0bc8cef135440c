// One session for a machine made by tqv-setup, with programs started as a
// person starts them (their desktop entries, nothing of the build in their
// environment): the first program starts the machine's broker program, a
// process of its own, and the session outlives that program: the others
// stay in it and a program started later joins it.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;

const WindowRef kEvaluator = WindowRef::Caption("Zentrix - Disturbance Evaluator");
const WindowRef kReaper = WindowRef::Class("ReaperProcessForm");
const WindowRef kFinder = WindowRef::Caption("Blockseek");
constexpr int kReaperList = 1001;

class InstalledSessionTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    tqv::session::UseInProcessBroker(false);
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
  }
  void TearDown() override {
    for (auto& p : started_) {
      if (!p.Running()) continue;
      p.Terminate(1);
      p.Wait(10000);
    }
    tqv::session::ResetForTests();
  }
  tqv::process::Process& Start(const std::string& entry) {
    auto p = tqv::testing::StartFromDesktopEntry(machine_.root(), entry);
    EXPECT_TRUE(p) << entry;
    if (!p) throw std::runtime_error("cannot start " + entry);
    started_.push_back(std::move(*p));
    return started_.back();
  }
  // The machine's running session brokers: processes of a program named
  // tqv-sessiond.
  std::vector<tqv::process::ProcessEntry> Brokers() const {
    std::vector<tqv::process::ProcessEntry> out;
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root()))
      if (fs::path(p.nativePath).filename() == "tqv-sessiond") out.push_back(p);
    return out;
  }
  bool HasWindowOf(DWORD pid) {
    auto rows = ui_.List(pid);
    return rows.ok() && !rows.value.empty();
  }

  std::deque<tqv::process::Process> started_;  // references to them stay valid
  Client ui_;
};

TEST_F(InstalledSessionTest, TheSessionOutlivesTheProgramThatStartedItAndLaterProgramsJoinIt) {
  // The evaluator comes first: its first window starts the session, before
  // this test looks at it.
  tqv::process::Process& evaluator = Start("Zentrix");
  const fs::path socket = machine_.root() / "session" / "broker.sock";
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return fs::exists(socket); }, 30000));
  ASSERT_TRUE(ui_.Find(kEvaluator, 30000).ok());
  // The broker is a program of its own, the one installed with the machine.
  std::vector<tqv::process::ProcessEntry> brokers = Brokers();
  EXPECT_EQ(brokers.size(), 1u) << "the session lives in no broker program of its own";
  const DWORD broker = brokers.empty() ? 0 : brokers[0].pid;
  if (!brokers.empty()) {
    EXPECT_EQ(fs::path(brokers[0].nativePath).parent_path(), fs::canonical(machine_.driveC() / "WINDOWS" / "SYSTEM32"));
  }

  tqv::process::Process& reaper = Start("Reaper");
  ASSERT_TRUE(ui_.Find(kReaper, 30000).ok());

  // The evaluator ends as a person ends it; Reaper stays in the session and
  // answers the automation.
  ASSERT_TRUE(ui_.Menu(kEvaluator, "File|Exit").ok());
  ASSERT_TRUE(evaluator.Wait(20000));
  EXPECT_TRUE(ui_.Find(kReaper, 0).ok()) << "Reaper is gone from the session";
  EXPECT_TRUE(ui_.Items(kReaper, ControlRef::Id(kReaperList)).ok());
  EXPECT_TRUE(HasWindowOf(reaper.id()));

  // A program started now joins the same session, kept by the same broker.
  tqv::process::Process& finder = Start("Blockseek");
  ASSERT_TRUE(ui_.Find(kFinder, 30000).ok());
  EXPECT_TRUE(HasWindowOf(finder.id()));
  EXPECT_TRUE(HasWindowOf(reaper.id()));
  brokers = Brokers();
  EXPECT_EQ(brokers.size(), 1u);
  EXPECT_EQ(brokers.empty() ? 0 : brokers[0].pid, broker);
}

}  // namespace
