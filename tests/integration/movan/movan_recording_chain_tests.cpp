// A disturbance recording on its whole road, every program the one
// tqv-setup installs: Movan (from its home folder) polls a relay terminal of
// the simulator and uploads the recording into the project; Distmill, given
// its job file KLF_CONV.INI in the evaluator's folder, converts the uploaded
// native recording to COMTRADE; the evaluator, started from its desktop
// entry, opens the converted recording in a window. A second unit keeps its
// recordings zipped on an FTP server: Movan fetches the archive and starts
// the installed Bundlex, which unpacks it, converts its binary data and
// names the set, and the evaluator opens that set.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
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
#include "tools/stationsrv/ftp_test_server.h"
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

  // The evaluator as its desktop entry starts it, on a recording; the
  // caption of its first disturbance window, and File Exit ends it.
  std::string OpenInEvaluator(const fs::path& recording) {
    const auto [zentrix, folder] = DesktopEntry();
    Child& evaluator = Start({zentrix.string(), recording.string()}, folder);
    const std::string caption = WindowStartingWith("[1]   Station: ", static_cast<DWORD>(evaluator.pid()));
    EXPECT_TRUE(client_.Find(kMain, 10000).ok());
    EXPECT_TRUE(client_.Menu(kMain, "File|Exit").ok());
    EXPECT_EQ(evaluator.Wait(20000), 0);
    return caption;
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

  // The evaluator, started from its desktop entry, opens it: the station's
  // name and the trigger time the terminal gave.
  EXPECT_EQ(OpenInEvaluator(unit() / "24063011.CFG"), "[1]   Station: North   30 Jun 2024  10:20:30.400") << Answers();
  EXPECT_EQ(Answers().find("message box"), std::string::npos) << Answers();
}

TEST_F(RecordingChain, AZippedRecordingFetchedByFtpIsUnpackedByBundlexAndOpenedByTheEvaluator) {
  // Terminal 6 keeps recording 5 as drec_5.zip on its FTP server (made by
  // the independent zip tool from the relay's binary COMTRADE files).
  const fs::path served = machine_.driveC() / "FtpRoot";
  fs::create_directories(served);
  const fs::path samples = tqv::testing::SourceDir() / "movan" / "samples" / "ftp";
  ASSERT_EQ(std::system(("cd '" + samples.string() + "' && zip -q -j '" + (served / "drec_5.zip").string() +
                         "' Dist.cfg Dist.dat Dist.hdr").c_str()),
            0);
  stationsrv::FtpTestServer ftp(served, "relay", "relay pw");
  ASSERT_TRUE(ftp.ok());
  ASSERT_TRUE(rig_->Script("terminal 6 state 5 type VKA771\nterminal 6 defaults\n"
                           "recording 6 5 date 24-05-06 time 07.08.09.010 seq 3 testtrig 0\n"))
      << rig_->error();
  p_.Unit("S001", "O001", "U002", "Busbar relay", "MOVAN VKX7XXV1", 6);
  const fs::path ftpUnit = p_.unit("S001", "O001", "U002");
  WriteText(ftpUnit / "Tml.txt",
            "Protocol=QRB\r\nFTP=1\r\nServerName=" + ftp.address() + "\r\nUserName=relay\r\nLo=relay pw\r\n");

  // Movan as installed polls; it starts the Bundlex set-up placed in its Zip folder.
  ASSERT_TRUE(fs::exists(Krt740() / "Zip" / "Bundlex"));
  Child& movan = Start({(movanHome() / "Movan").string(), "POLL:"}, movanHome());
  ASSERT_EQ(movan.Wait(240000), 0) << MovanLogs();
  const std::string bundlexLog = ReadText(Krt740() / "Zip" / "Bundlex.log");
  // Bundlex named the set after the recording: one configuration file with
  // its data and header files beside it.
  std::vector<fs::path> sets;
  for (const auto& e : fs::directory_iterator(ftpUnit))
    if (e.path().extension() == ".cfg") sets.push_back(e.path());
  ASSERT_EQ(sets.size(), 1u) << MovanLogs() << bundlexLog;
  const fs::path set = sets.front();
  for (const char* extension : {".dat", ".hdr"})
    EXPECT_TRUE(fs::exists(fs::path(set).replace_extension(extension))) << set << extension;
  EXPECT_FALSE(fs::exists(ftpUnit / "drec_5.zip")) << "the archive goes once unpacked";
  // The relay's binary data came out as ASCII (the file type's own line).
  const std::string cfg = ReadText(set);
  std::vector<std::string> types;
  std::istringstream lines(cfg);
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "ASCII" || line == "BINARY") types.push_back(line);
  }
  EXPECT_EQ(types, std::vector<std::string>{"ASCII"}) << cfg;

  // The evaluator, started from its desktop entry, opens the set.
  const std::string caption = OpenInEvaluator(set);
  EXPECT_EQ(caption.rfind("[1]   Station: ", 0), 0u) << caption << "\n" << Answers();
  EXPECT_EQ(Answers().find("message box"), std::string::npos) << Answers();
}

}  // namespace
