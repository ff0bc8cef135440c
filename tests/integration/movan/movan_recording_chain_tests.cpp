// A disturbance recording on its whole road, every program the one
// tqv-setup installs: Movan (from its home folder) polls a relay terminal of
// the simulator and uploads the recording into the project; Distmill, given
// its job file KLF_CONV.INI in the evaluator's folder, converts the uploaded
// native recording to COMTRADE; the evaluator, started from its desktop
// entry, opens the converted recording in a window.
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/installed/desktop_entry.h"
#include "tests/integration/session/process_helper.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::ProjectFixture;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;
using tqv::session::testing::Child;
using namespace tqv::ui::remote;

const WindowRef kMain = WindowRef::Caption("Zentrix - Disturbance Evaluator");

class RecordingChain : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    setenv("TQV_SESSION_IDLE_MS", "200", 1);
    tqv::session::UseInProcessBroker(false);
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    // The relay simulator on COM3, mapped after set-up mapped the machine's own ports.
    rig_ = std::make_unique<SimulatorRig>();
    ASSERT_TRUE(rig_->ok()) << rig_->error();
    // Movan's settings and its port list, as the project tool leaves them.
    WriteText(movanHome() / "MOVAN.INI",
              "dolv100=CHOICES.DSC\r\nmvnstation=MVN-STN.VAL\r\nmvnobject=MVN-OBJ.VAL\r\n"
              "movanv12=MOVAN DOLVV2\r\nmovanv3=MOVAN DOLVV3\r\nmovandr=MOVAN VKX7XXV1\r\n"
              "windelaydirect=400\r\nwindelaymodem=400\r\n"
              "tqvrootdir=C:\\Program Files\\Tqv\\Krt740\r\nprojectdir=C:\\Project\r\n"
              "stationdir=C:\\Project\\S001\r\n");
    WriteText(movanHome() / "COMPORT.INI", "1\r\n");
    p_.Station("S001", "North", {"#INF-HDL 4"}, "CONNECTION=DIRECT\r\n",
               "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n");
    p_.Object("S001", "O001", "Feeder");
    p_.Unit("S001", "O001", "U001", "Relay", "MOVAN VKX7XXV1", 5);
    // Terminal 5 holds one recording: ten analogue channels, 48 digital
    // lines, the main job's sample file.
    std::string script =
        "terminal 5 state 1 type VKA701 1B\nterminal 5 defaults\n"
        "recording 5 7 date 24-06-30 time 10.20.30.400 seq 11 testtrig 0 trig Trip L1\n"
        "recfile 5 7 " + (tqv::testing::SourceDir() / "movan" / "samples" / "terminal.ZTX").string() + "\n"
        "point 5 61O7 500\npoint 5 61O6 100\npoint 5 66O3 1000\npoint 5 49S11 0\npoint 5 60M1 0\n";
    for (int c = 1; c <= 10; ++c) {
      script += "point 5 61O" + std::to_string(c + 20) + " 1\npoint 5 80O" + std::to_string(c) + " 0\n";
      script += "point 5 84S" + std::to_string(c) + " U" + std::to_string(c) + "\n";
    }
    ASSERT_TRUE(rig_->Script(script)) << rig_->error();
  }
  void TearDown() override {
    for (auto& c : children_) c->Kill();
    children_.clear();
    rig_.reset();
    tqv::session::ResetForTests();
    EXPECT_TRUE(tqv::session::testing::WaitForBrokerEnd());
  }

  fs::path Krt740() const { return machine_.driveC() / "Program Files" / "Tqv" / "Krt740"; }
  fs::path movanHome() const { return Krt740() / "TQV" / "MOVAN"; }
  fs::path unit() const { return p_.unit("S001", "O001", "U001"); }

  // A program started in the folder given, as its caller starts it.
  Child& Start(const std::vector<std::string>& argv, const fs::path& folder) {
    children_.push_back(std::make_unique<Child>());
    const fs::path previous = fs::current_path();
    fs::current_path(folder);
    EXPECT_TRUE(children_.back()->Start(argv)) << argv[0];
    fs::current_path(previous);
    return *children_.back();
  }
  // The program and the start folder of the evaluator's desktop entry.
  std::pair<fs::path, fs::path> DesktopEntry() { return tqv::testing::DesktopEntry(machine_.root(), "Zentrix"); }
  // The caption of a visible window of the process that begins with text
  // ("" when none comes).
  std::string WindowStartingWith(const std::string& text, DWORD pid, int ms = 60000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
      auto rows = client_.List(pid);
      if (rows.ok())
        for (const auto& r : rows.value)
          if (r.caption.rfind(text, 0) == 0 && r.visible) return r.caption;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return {};
  }
  std::string Answers() const { return tqv::testing::ReadFile(machine_.driveC() / "Temp" / "ui-answers.log"); }
  std::string MovanLogs() const {
    return ReadText(movanHome() / "MVN-STS.LOG") + ReadText(movanHome() / "DATA" / "MVN-LOG.001");
  }

  std::unique_ptr<SimulatorRig> rig_;
  ProjectFixture p_{machine_.driveC() / "Project"};
  std::vector<std::unique_ptr<Child>> children_;
  Client client_;
};

TEST_F(RecordingChain, AnUploadedRecordingIsConvertedByDistmillAndOpenedByTheEvaluator) {
  // Movan as installed polls the project's station.
  ASSERT_TRUE(fs::exists(movanHome() / "Movan"));
  Child& movan = Start({(movanHome() / "Movan").string(), "POLL:"}, movanHome());
  ASSERT_EQ(movan.Wait(240000), 0) << MovanLogs();
  ASSERT_TRUE(fs::exists(unit() / "24063011.ZTH")) << MovanLogs();
  ASSERT_TRUE(fs::exists(unit() / "24063011.ZTX")) << MovanLogs();

  // Distmill, beside the evaluator, converts the uploaded recording.
  const auto [zentrix, folder] = DesktopEntry();
  ASSERT_TRUE(fs::exists(folder / "Distmill"));
  WriteText(folder / "KLF_CONV.INI",
            "[CONVERT]\r\nINPUT_FILE=24063011.ZTH\r\nINPUT_PATH=C:\\Project\\S001\\O001\\U001\r\nINPUT_TYPE=1\r\n"
            "OUTPUT_FILE=24063011.CFG\r\nOUTPUT_PATH=C:\\Project\\S001\\O001\\U001\r\nOUTPUT_TYPE=2\r\n");
  Child& distmill = Start({(folder / "Distmill").string()}, folder);
  EXPECT_EQ(distmill.Wait(120000), 0) << ReadText(folder / "KLF_ERR.LOG");
  const std::string cfg = ReadText(unit() / "24063011.CFG");
  EXPECT_NE(cfg.find("58,10A,48D"), std::string::npos) << cfg.substr(0, 200) << ReadText(folder / "KLF_ERR.LOG");
  ASSERT_TRUE(fs::exists(unit() / "24063011.DAT"));

  // The evaluator, started from its desktop entry, opens it.
  Child& evaluator = Start({zentrix.string(), (unit() / "24063011.CFG").string()}, folder);
  const std::string caption = WindowStartingWith("[1]   Station: ", static_cast<DWORD>(evaluator.pid()));
  // The station's name and the trigger time the terminal gave.
  EXPECT_EQ(caption, "[1]   Station: North   30 Jun 2024  10:20:30.400") << Answers();
  EXPECT_EQ(Answers().find("message box"), std::string::npos) << Answers();
  ASSERT_TRUE(client_.Find(kMain, 10000).ok());
  ASSERT_TRUE(client_.Menu(kMain, "File|Exit").ok());
  EXPECT_EQ(evaluator.Wait(20000), 0);
}

}  // namespace
