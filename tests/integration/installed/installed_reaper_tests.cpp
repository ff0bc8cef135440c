// Reaper on a machine made by tqv-setup, started as a person starts it
// (its desktop entry: the installed program in its folder, with the kill
// list beside it): every listed file is where the list names it, so no box
// reports a missing one; Terminate all ends a listed program and leaves an
// unlisted one beside it. The programs of the parameter tool run where the
// installation's registry values say they lie: the client opened through
// its starter and the zone plotter it starts are the ones Reaper lists and
// ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/wait_until.h"
#include "platform/session/session.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "reaper/tests/test_support.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tests/integration/installed/registry_values.h"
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
    for (auto* p : {&reaper_, &opened_, &tool_}) {
      if (!*p || !(*p)->Running()) continue;
      (*p)->Terminate(1);
      (*p)->Wait(10000);
    }
    // What the starter and the client started (the plotter, servers).
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root())) {
      auto running = tqv::process::Process::Open(p.pid);
      if (running) running->Terminate(1);
    }
    tqv::session::ResetForTests();
  }
  fs::path C() const { return machine_.driveC(); }
  // The folder of the parameter tool's listed files, in Windows form and native.
  static std::string ListedFolder() {
    return tqv::fs::ParentOf(Value("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath"));
  }
  fs::path Listed() const { return *tqv::fs::ToNative(ListedFolder()); }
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
  // The File column of Reaper's list once it is as wanted (refreshed while
  // it is not: the list is a snapshot of the processes when it was made,
  // and a program that had only just started may come with the next).
  std::vector<std::string> ListedFiles(const std::function<bool(const std::vector<std::string>&)>& wanted) {
    std::vector<std::string> files;
    for (int round = 0; round < 50; ++round) {
      auto rows = ui_.Items(kMain, ControlRef::Id(kList));
      EXPECT_TRUE(rows.ok()) << rows.error;
      files.clear();
      for (const auto& r : rows.value) files.push_back(r.columns.at(1));
      if (wanted(files) || !ui_.Click(kMain, ControlRef::Id(kRefresh)).ok()) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    return files;
  }
  std::vector<std::string> Boxes() const {
    return reaper::testing::AnsweredBoxes(C() / "Temp" / "ui-answers.log");
  }

  static std::string Value(const std::string& key, const char* name) { return tqv::testing::MachineText(key, name); }
  bool RunsHere(DWORD pid) const { return tqv::testing::RunsOnMachine(pid, machine_.root()); }
  // The running programs of this machine of that name, as Reaper sees their files.
  std::vector<std::string> Running(const char* name) const {
    std::vector<std::string> paths;
    for (const auto& p : tqv::process::ListProcesses())
      if (fs::path(p.nativePath).filename() == name && RunsHere(p.pid)) paths.push_back(p.path);
    return paths;
  }

  reaper::testing::DummyPrograms dummies_;
  std::optional<tqv::process::Process> reaper_;
  std::optional<tqv::process::Process> opened_;  // a starter's Open
  std::optional<tqv::process::Process> tool_;    // the configuration tool
  Client ui_;
};

TEST_F(InstalledReaperTest, NoBoxAboutAMissingFileAndTerminateAllEndsOnlyTheListed) {
  // A dummy stands in for a listed program of the parameter tool, another
  // one beside it is not listed.
  fs::remove(Listed() / "Blockseek");
  reaper::testing::DummyPrograms::Place(Listed() / "Blockseek");
  reaper::testing::DummyPrograms::Place(Listed() / "Unlisted");
  const DWORD listed = dummies_.Start(ListedFolder() + "\\Blockseek.exe");
  const DWORD unlisted = dummies_.Start(ListedFolder() + "\\Unlisted.exe");

  StartFromDesktopEntry();
  auto found = ui_.Find(kMain, 20000);
  ASSERT_TRUE(found.ok()) << found.error;
  const std::vector<std::string> expected{ListedFolder() + "\\Blockseek.exe"};
  EXPECT_EQ(ListedFiles([&](const auto& files) { return files == expected; }), expected);
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kRefresh)).ok());
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kKill)).ok());
  EXPECT_TRUE(dummies_.Ended(listed));
  EXPECT_TRUE(dummies_.Running(unlisted));
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kClose)).ok());
  EXPECT_TRUE(reaper_->Wait(10000));
  // The closing information of Terminate all, and nothing else.
  for (const auto& box : Boxes()) EXPECT_EQ(box.rfind("Info: ", 0), 0u) << box;
}

// The parameter tool as its starter opens it: QmtStarter creates an
// instance and opens it in the client (a local server the starter's COM
// activation starts), the client starts the zone plotter from Edit >
// Hexmire. Reaper lists both where the installation's EnvironmentPath puts
// the tool's files, and "Reaper 300" ends them and leaves a program that is
// not listed running beside them.
TEST_F(InstalledReaperTest, TheClientOpenedByItsStarterAndThePlotterItStartedAreListedAndEnded) {
  const std::string listed = ListedFolder();
  const std::string instanceDir = Value("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "InstanceDir");
  const fs::path tool = *tqv::fs::ToNative(listed);
  const std::string host = tqv::process::ComputerName();
  // The starter the SCADA system starts: the copy where the tool's files lie.
  const fs::path starter = tool / "QmtStarter";
  ASSERT_TRUE(fs::exists(starter));
  {
    auto create = tqv::testing::StartAsAPersonDoes(
        machine_.root(), starter, tool, {"Create", "S7;VKx700;VKx700;1;" + host + ";Station 7;Bay 7 distance relay"});
    ASSERT_TRUE(create);
    ASSERT_TRUE(create->Wait(60000));
    ASSERT_EQ(create->ExitCode(), 0u) << ::testing::PrintToString(Boxes());
  }
  // The client the creation started ends on its own once idle; an Open
  // while it is ending would start a second one beside it.
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return Running("QmtClient").empty(); }, 20000));
  auto open = tqv::testing::StartAsAPersonDoes(machine_.root(), starter, tool,
                                               {"Open", "S7$;" + host + ";anna;en;3;11;VKx700;22;Station 7"});
  ASSERT_TRUE(open);
  opened_.emplace(std::move(*open));
  const WindowRef client = WindowRef::Caption("Station 7 - Qumetra");
  ASSERT_TRUE(ui_.Find(client, 60000).ok()) << ::testing::PrintToString(Boxes());
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return ui_.Menu(client, "Edit|Hexmire").ok(); }, 20000));
  ASSERT_TRUE(ui_.Find(WindowRef::Class("Afx:400000:0"), 30000).ok()) << ::testing::PrintToString(Boxes());

  // The client is the one the starters look for in InstanceDir, and both
  // run from the folder of EnvironmentPath.
  const std::string clientFile = listed + "\\QmtClient.exe", plotterFile = listed + "\\Hexmire.exe";
  EXPECT_EQ(Running("QmtClient"), std::vector<std::string>{clientFile});
  EXPECT_EQ(Running("Hexmire"), std::vector<std::string>{plotterFile});
  EXPECT_EQ(tqv::fs::Join(instanceDir, "QmtClient.exe"), clientFile);

  // Reaper's window lists both.
  StartFromDesktopEntry();
  ASSERT_TRUE(ui_.Find(kMain, 20000).ok());
  const std::vector<std::string> files = ListedFiles([&](const std::vector<std::string>& files) {
    return std::count(files.begin(), files.end(), clientFile) && std::count(files.begin(), files.end(), plotterFile);
  });
  EXPECT_EQ(std::count(files.begin(), files.end(), clientFile), 1) << ::testing::PrintToString(files);
  EXPECT_EQ(std::count(files.begin(), files.end(), plotterFile), 1) << ::testing::PrintToString(files);
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kClose)).ok());
  ASSERT_TRUE(reaper_->Wait(10000));
  reaper_.reset();

  // A program that is not listed, in the same folder.
  reaper::testing::DummyPrograms::Place(tool / "Unlisted");
  const DWORD unlisted = dummies_.Start(listed + "\\Unlisted.exe");
  const auto [program, folder] = tqv::testing::DesktopEntry(machine_.root(), "Reaper");
  auto delayed = tqv::testing::StartAsAPersonDoes(machine_.root(), program, folder, {"300"});
  ASSERT_TRUE(delayed);
  ASSERT_TRUE(delayed->Wait(60000));
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return Running("QmtClient").empty(); }, 10000));
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return Running("Hexmire").empty(); }, 10000));
  EXPECT_TRUE(opened_->Wait(10000)) << "the starter is listed too";
  EXPECT_TRUE(dummies_.Running(unlisted));
  for (const auto& box : Boxes()) EXPECT_EQ(box.find("Failed to get short path"), std::string::npos) << box;
}

// The configuration tool (its stand-in krt731-fake: a window "KRT 731")
// starts Kelcom with its window from its own folder, which set-up wrote as
// that tool's KrtApp InstanceDir as the tool's installer does: Kelcom waits
// for the tool's start message. Reaper lists it under that folder, with the
// other names of the list's configuration tool group, and Terminate all
// ends it.
TEST_F(InstalledReaperTest, AKelcomTheConfigurationToolStartedIsListedAndEnded) {
  const std::string krt = Value("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir");
  ASSERT_FALSE(krt.empty()) << "set-up wrote no InstanceDir for the configuration tool";
  EXPECT_EQ(krt, Value("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", "InstalledDir"));
  const fs::path folder = *tqv::fs::ToNative(krt);
  for (const char* program : {"Kelcom", "Dorvix", "Linkhub"}) EXPECT_TRUE(fs::exists(folder / program)) << program;

  tqv::process::StartInfo tool;
  tool.program = (tqv::testing::BuildBin() / "krt731-fake").string();
  tool.args = {"-", (folder / "Kelcom").string(), "C:\\Project", "UPLOAD", "{hwnd}"};
  tool.currentDir = krt;
  auto started = tqv::process::Process::Start(tool);
  ASSERT_TRUE(started);
  tool_.emplace(std::move(*started));
  const std::string kelcomFile = krt + "\\Kelcom.exe";
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return Running("Kelcom") == std::vector<std::string>{kelcomFile}; }, 20000))
      << ::testing::PrintToString(Running("Kelcom"));

  StartFromDesktopEntry();
  ASSERT_TRUE(ui_.Find(kMain, 20000).ok());
  const std::vector<std::string> files = ListedFiles(
      [&](const std::vector<std::string>& files) { return std::count(files.begin(), files.end(), kelcomFile) > 0; });
  EXPECT_EQ(std::count(files.begin(), files.end(), kelcomFile), 1) << ::testing::PrintToString(files);
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kRefresh)).ok());
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kKill)).ok());
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return Running("Kelcom").empty(); }, 10000));
  // The tool sees its Kelcom end.
  EXPECT_TRUE(tool_->Wait(20000));
  ASSERT_TRUE(ui_.Click(kMain, ControlRef::Id(kClose)).ok());
  EXPECT_TRUE(reaper_->Wait(10000));
  for (const auto& box : Boxes()) EXPECT_EQ(box.rfind("Info: ", 0), 0u) << box;
}

}  // namespace
