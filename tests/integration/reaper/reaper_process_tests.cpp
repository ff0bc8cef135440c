// Reaper as a program with the delivered kill list beside it (and a system
// program added to its last group): unattended
// runs after a delay, the argument box, and its windows driven from another
// process as a person would, with snapshots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "reaper/tests/test_support.h"
#include "tests/integration/session/process_helper.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;
using reaper::testing::SetValue;

// The names of the delivered KillList.TXT, by group.
const char* const kQmtNames[] = {"QmtClient", "QmtStart", "QmtStarter", "Linkpane", "QmdVkx700",
                                 "prjQMTSynchronizer", "Hexmire", "Blockseek", "LanguageServer"};
const char* const kKrtNames[] = {"Krt731", "Kelcom", "Dorvix", "Linkhub"};
const WindowRef kMain = WindowRef::Class("ReaperProcessForm");
const WindowRef kAll = WindowRef::Caption("All Running Processes");
constexpr int kKill = 1002, kRefresh = 1003, kClose = 1004, kAllList = 2001, kAllClose = 2002;

class ReaperProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    // Reaper reads the list beside its program: installed here with the
    // delivered list plus a system program of the Windows folder.
    fs::create_directories(Installed());
    fs::create_hard_link(tqv::testing::BuildBin() / "Reaper", Installed() / "Reaper");
    tqv::testing::WriteFile(Installed() / "KillList.TXT",
                            tqv::testing::ReadFile(tqv::testing::BuildBin() / "KillList.TXT") + "system32\\NTVDM.EXE\r\n");
  }
  void TearDown() override {
    if (reaper_) reaper_->Kill();
    tqv::session::ResetForTests();
  }
  fs::path C() const { return machine_.driveC(); }
  fs::path Installed() const { return C() / "Reaper"; }
  std::string Reaper() const { return (Installed() / "Reaper").string(); }

  // The tools installed as a person would have them: the parameter tool in a
  // folder with blanks, some names in other letter case; the configuration
  // tool's folder reached through a link.
  void Install() {
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase", "EnvironmentPath", "C:\\Qmt Tools\\QmtEnv.ini");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\KrtApp", "InstanceDir", "C:\\KrtLink");
    for (const char* name : kQmtNames) {
      std::string file = name;
      if (file == "QmtClient" || file == "Hexmire") std::transform(file.begin(), file.end(), file.begin(), ::tolower);
      Dummy(C() / "Qmt Tools" / file);
    }
    for (const char* name : kKrtNames) Dummy(C() / "Real Krt" / name);
    fs::create_directory_symlink(C() / "Real Krt", C() / "KrtLink");
    Dummy(C() / "WINDOWS" / "system32" / "NTVDM");
  }
  static void Dummy(const fs::path& at) { reaper::testing::DummyPrograms::Place(at); }
  DWORD Start(const std::string& program) { return dummies_.Start(program); }
  bool Ended(DWORD pid) { return dummies_.Ended(pid); }
  bool Running(DWORD pid) { return dummies_.Running(pid); }
  // Reaper started with a command line; its exit code.
  int Run(const std::vector<std::string>& args) {
    tqv::session::testing::Child child;
    std::vector<std::string> argv = {Reaper()};
    argv.insert(argv.end(), args.begin(), args.end());
    EXPECT_TRUE(child.Start(argv));
    return child.Wait(60000);
  }
  std::vector<std::string> Boxes() const {
    return reaper::testing::AnsweredBoxes(C() / "Temp" / "ui-answers.log");
  }

  tqv::testing::FreshMachine machine_;
  reaper::testing::DummyPrograms dummies_;
  std::unique_ptr<tqv::session::testing::Child> reaper_;
  Client client_;
};

TEST_F(ReaperProcessTest, ADelayRunEndsTheListedProgramsAndLeavesTheOthers) {
  Install();
  const DWORD client = Start("C:\\Qmt Tools\\QmtClient.exe");  // on disk "qmtclient"
  const DWORD hexmire = Start("C:\\QMT TOOLS\\hexmire");
  const DWORD kelcom = Start("C:\\KrtLink\\Kelcom.exe");       // through the link
  const DWORD linkhub = Start("C:\\Real Krt\\Linkhub");
  const DWORD ntvdm = Start("C:\\WINDOWS\\system32\\NTVDM");
  Dummy(C() / "Elsewhere" / "QmtClient");
  Dummy(C() / "Qmt Tools" / "Unlisted");
  const DWORD elsewhere = Start("C:\\Elsewhere\\QmtClient");
  const DWORD unlisted = Start("C:\\Qmt Tools\\Unlisted");
  EXPECT_EQ(Run({"300"}), 0);
  for (DWORD pid : {client, hexmire, kelcom, linkhub, ntvdm}) EXPECT_TRUE(Ended(pid)) << pid;
  EXPECT_TRUE(Running(elsewhere));
  EXPECT_TRUE(Running(unlisted));
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

TEST_F(ReaperProcessTest, AMissingListedFileIsReportedAndTheOtherNamesAreStillCompared) {
  Install();
  fs::remove(C() / "Qmt Tools" / "QmtStart");
  const DWORD kelcom = Start("C:\\KrtLink\\Kelcom.exe");
  const DWORD ntvdm = Start("C:\\WINDOWS\\system32\\NTVDM");
  EXPECT_EQ(Run({"1"}), 0);
  EXPECT_TRUE(Ended(kelcom));
  EXPECT_TRUE(Ended(ntvdm));
  // Once in each of the run's two scans (the listing and the termination).
  const std::string box = "Error: Failed to get short path for C:\\Qmt Tools\\QmtStart.exe\n\n"
                          "Possible reason is that the checked file do not exist on that location.";
  EXPECT_EQ(Boxes(), (std::vector<std::string>{box, box}));
}

TEST_F(ReaperProcessTest, WithoutTheToolsADelayRunEndsNothing) {
  Dummy(C() / "Qmt Tools" / "QmtClient");
  const DWORD client = Start("C:\\Qmt Tools\\QmtClient");
  EXPECT_EQ(Run({"5"}), 0);
  EXPECT_TRUE(Running(client));
  EXPECT_EQ(Boxes(), std::vector<std::string>{"QMT process shutdown: According to registry data neither QMT or KRT "
                                              "are\ninstalled on this PC. No action will be taken."});
}

TEST_F(ReaperProcessTest, ABadArgumentGetsItsBoxAndTheProgramEnds) {
  Install();
  const DWORD kelcom = Start("C:\\KrtLink\\Kelcom.exe");
  const std::string box =
      "Argument error: The supplied argument is not vaild.\nFollowing rules has to be \"obeyed\":\n- Numerical (0-9)\n"
      "- Value is given in milliseconds (1/1000 s)\n- Range: 1 - 65535";
  for (const char* argument : {"0", "65536", "word", "99999999999"}) {
    fs::remove(C() / "Temp" / "ui-answers.log");
    EXPECT_EQ(Run({argument}), 0) << argument;
    EXPECT_EQ(Boxes(), std::vector<std::string>{box}) << argument;
  }
  EXPECT_TRUE(Running(kelcom));
}

TEST_F(ReaperProcessTest, TheWindowIsDrivenAsAPersonWould) {
  Install();
  const DWORD kelcom = Start("C:\\KrtLink\\Kelcom.exe");
  const DWORD ntvdm = Start("C:\\WINDOWS\\system32\\NTVDM");
  reaper_ = std::make_unique<tqv::session::testing::Child>();
  ASSERT_TRUE(reaper_->Start({Reaper()}));
  auto found = client_.Find(kMain, 20000);
  ASSERT_TRUE(found.ok()) << found.error;
  const DWORD pid = static_cast<DWORD>(reaper_->pid());
  const fs::path shots = machine_.root() / "snapshots";
  fs::create_directories(shots);
  ASSERT_TRUE(client_.Snapshot(kMain, (shots / "frmProcess.png").string()).ok());
  EXPECT_GT(fs::file_size(shots / "frmProcess.png"), 1000u);

  auto rows = client_.Items(kMain, ControlRef::Id(1001));
  ASSERT_TRUE(rows.ok()) << rows.error;
  std::vector<std::string> files;
  for (const auto& r : rows.value) files.push_back(r.columns.at(1));
  std::sort(files.begin(), files.end());
  EXPECT_EQ(files, (std::vector<std::string>{"C:\\Real Krt\\Kelcom.exe", "C:\\WINDOWS\\system32\\NTVDM.exe"}));

  // Debug mode: the refresh shows every process examined in a window of its own.
  ASSERT_TRUE(client_.Keys(kMain, "Ctrl+D", ControlRef::Id(kClose)).ok());
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Id(kRefresh)).ok());
  ASSERT_TRUE(client_.Find(kAll, 10000).ok());
  EXPECT_FALSE(client_.List(pid).value.empty());
  EXPECT_EQ(client_.Click(kMain, ControlRef::Id(kRefresh)).status, Status::kRefused);  // the main window waits
  ASSERT_TRUE(client_.Snapshot(kAll, (shots / "frmAllProc.png").string()).ok());
  auto all = client_.Items(kAll, ControlRef::Id(kAllList));
  ASSERT_TRUE(all.ok());
  EXPECT_GE(all.value.size(), 3u);
  ASSERT_TRUE(client_.Click(kAll, ControlRef::Id(kAllClose)).ok());

  // Terminate all: No to the question about NTVDM keeps it. Still in debug
  // mode, the run shows the processes it examined, the matching ones left out.
  ASSERT_TRUE(client_.AnswerButton(pid, "Process Terminate Info", ButtonId("No")).ok());
  ASSERT_TRUE(client_.Click(kMain, ControlRef::Id(kKill)).ok());
  ASSERT_TRUE(client_.Find(kAll, 10000).ok());
  all = client_.Items(kAll, ControlRef::Id(kAllList));
  ASSERT_TRUE(all.ok());
  for (const auto& row : all.value) {
    EXPECT_NE(row.columns.at(1), "C:\\Real Krt\\Kelcom.exe");
    EXPECT_NE(row.columns.at(1), "C:\\WINDOWS\\system32\\NTVDM.exe");
  }
  ASSERT_TRUE(client_.Click(kAll, ControlRef::Id(kAllClose)).ok());
  EXPECT_TRUE(Ended(kelcom));
  EXPECT_TRUE(Running(ntvdm));
  auto shown = client_.Transcript(pid);
  ASSERT_TRUE(shown.ok());
  std::vector<std::string> boxes;
  for (const auto& s : shown.value) boxes.push_back(s.caption + " " + s.answer);
  EXPECT_EQ(boxes, (std::vector<std::string>{"Debug Mode OK", "All Running Processes ", "Process Terminate Info No",
                                             "All Running Processes ", "Info OK"}));
  EXPECT_TRUE(client_.Items(kMain, ControlRef::Id(1001)).value.empty());
  EXPECT_FALSE(client_.Describe(kMain, ControlRef::Id(kKill)).value.enabled);

  ASSERT_TRUE(client_.Click(kMain, ControlRef::Id(kClose)).ok());
  EXPECT_EQ(reaper_->Wait(10000), 0);
}

}  // namespace
