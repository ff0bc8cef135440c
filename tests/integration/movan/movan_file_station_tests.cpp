// A file station end to end: Movan POLL: on a direct line to the station
// computer's command server (tqv-stationsrv on the far side of the rig),
// which answers "$$MOVAN REMOTELIST:" by running Movan in remote-list mode
// in its own copy of the project tree and sends files with lrzsz sz, or
// with tqv-zmodem-sender, a sender that misbehaves on purpose.
#include <chrono>
#include <filesystem>
#include <memory>
#include <signal.h>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/comlink/tests/line_rig.h"
#include "platform/process/process.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "tests/integration/movan/movan_process_test.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/line_program.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::LineRig;
using movan::testing::MovanProcessTest;
using movan::testing::ReadText;
using movan::testing::RigOptions;
using movan::testing::WriteText;

// A COMTRADE pair triggered on the day given ("01/02/2023").
void ComtradePair(const fs::path& dir, const std::string& stem, const std::string& day, const std::string& data) {
  WriteText(dir / (stem + ".CFG"), "Station,REC,1999\r\n2,1A,1D\r\n1,IA,,,A,1,0,0,-1,1,1,1,P\r\n1,D1,,,0\r\n50\r\n1\r\n"
                                   "1000,10\r\n" + day + ",10:00:00.000000\r\n" + day + ",10:00:01.250000\r\nASCII\r\n");
  WriteText(dir / (stem + ".DAT"), data);
}

class MovanFileStation : public MovanProcessTest {
 protected:
  void SetUp() override {
    MovanProcessTest::SetUp();
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    WriteMovanIni("windelaydirect=400\r\nwindelaymodem=400\r\n", "S010");
    p_.Station("S010", "File station", {"#INF-HDL 4", "#STN-TYP 1"}, "CONNECTION=DIRECT\r\n",
               "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n");
    p_.Object("S010", "O001", "Bay");
    p_.Unit("S010", "O001", "U001", "Recorder", "MOVAN VKX7XXV1", 5);
    WriteText(p_.unit("S010", "O001", "U001") / "Tml.txt", "Protocol=QRB\r\n");
    // The station computer's tree: a copy of the project.
    remote_ = machine_.Native("C:\\STATIONPC");
    fs::create_directories(remote_);
    fs::copy(machine_.project(), remote_ / "Project", fs::copy_options::recursive);
  }
  void TearDown() override { StopServer(); }
  // The command server; `sender` (arguments of tqv-zmodem-sender) in place
  // of sz when not empty.
  void StartServer(const std::string& sender = {}, const std::string& files = "230101_A_105.*") {
    const std::string log = (remote_ / "server.log").string();
    std::vector<std::string> argv = {(tqv::testing::BuildBin() / "tqv-stationsrv").string(),
                                     "--root",
                                     (remote_ / "Project").string(),
                                     "--log",
                                     log,
                                     "--remotelist",
                                     (tqv::testing::BuildBin() / "Movan").string() + " REMOTELIST:"};
    // The remote list always comes with sz; the recording's files with the
    // sender.
    if (!sender.empty()) {
      argv.push_back("--sender");
      argv.push_back((tqv::testing::TestProgramsDir() / "tqv-zmodem-sender").string() + " " + sender);
      argv.push_back("--sender-files");
      argv.push_back(files);
    }
    server_ = ptypair::LineProgram::Start(argv, rig_.farDevice(), remote_.string(), (remote_ / "server.err").string());
    ASSERT_TRUE(server_);
  }
  // Ends the server and the sender it runs (its session's group).
  void StopServer() {
    if (!server_) return;
    ::kill(-server_->pid(), SIGKILL);
    server_->Wait(5000);
    server_.reset();
  }
  int RunMovan(const std::vector<std::string>& args) { return RunProgram("Movan", args, 240); }
  std::string Trace() {
    std::string trace;
    for (const std::string& l : Lines(remote_ / "server.log")) trace += l + "\n";
    return trace + ReadText(remote_ / "server.err") + ReadText(machine_.data() / "MVN-LOG.001") +
           ReadText(machine_.home() / "MVN-STS.LOG");
  }

  // A fast line, but slow enough for a reception to be cut in the middle.
  LineRig rig_{RigOptions{3, 115200, "", false}};
  std::unique_ptr<ptypair::LineProgram> server_;
  fs::path remote_;
};

TEST_F(MovanFileStation, PollFetchesTheRemoteListAndExactlyTheMissingFiles) {
  const fs::path local = p_.unit("S010", "O001", "U001");
  const fs::path far = remote_ / "Project" / "S010" / "O001" / "U001";
  // The remote list keys a recording by date and the number as "%03d"; the
  // local copy of recording 6 has the same key, so only 105 is fetched.
  ComtradePair(far, "230101_A_105", "01/01/2023", "1,0,1,0\r\n");
  ComtradePair(far, "230102_A_6", "02/01/2023", "2,0,1,0\r\n");
  ComtradePair(local, "230102_A_6", "02/01/2023", "2,0,1,0\r\n");
  StartServer();
  ASSERT_EQ(RunMovan({"POLL:"}), 0);
  std::string trace;
  for (const std::string& l : Lines(remote_ / "server.log")) trace += l + "\n";
  trace += ReadText(remote_ / "server.err") + ReadText(machine_.data() / "MVN-LOG.001");
  EXPECT_EQ(ReadText(local / "230101_A_105.DAT"), "1,0,1,0\r\n") << trace;
  EXPECT_TRUE(fs::exists(local / "230101_A_105.CFG"));  // the sender's own name
  const auto sent = Lines(remote_ / "server.log");
  std::vector<std::string> requests;
  for (const std::string& l : sent)
    if (l.rfind("$#", 0) == 0) requests.push_back(l);
  EXPECT_EQ(requests, (std::vector<std::string>{"$#\\MVN-DATA.TMP", "$#230101_A_105.cfg", "$#230101_A_105.dat"}))
      << ReadText(machine_.home() / "MVN-STS.LOG");
  EXPECT_FALSE(fs::exists(local / "MVN-DATA.TMP"));
}

// The recording 230101_A_105 at the station: a COMTRADE pair whose data
// file holds `size` bytes of every value.
std::string StationRecording(const fs::path& far, size_t size) {
  std::string data(size, '\0');
  for (size_t i = 0; i < size; ++i) data[i] = static_cast<char>((i * 131 + i / 977) & 0xFF);
  ComtradePair(far, "230101_A_105", "01/01/2023", data);
  return data;
}

// Movan killed in the middle of a reception leaves nothing under the
// file's name; the next poll against a healthy station continues the cut
// file (its recording's other file is already there) and both files are
// the station's, byte for byte, with nothing left beside them.
TEST_F(MovanFileStation, AReceptionCutByKillIsFetchedWholeByTheNextPoll) {
  const fs::path local = p_.unit("S010", "O001", "U001");
  const fs::path far = remote_ / "Project" / "S010" / "O001" / "U001";
  const std::string data = StationRecording(far, 300000);
  const std::string cfg = ReadText(far / "230101_A_105.CFG");
  StartServer();
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "Movan").string();
  info.args = {"POLL:"};
  auto movan = tqv::process::Process::Start(info);
  ASSERT_TRUE(movan);
  const fs::path partial = local / "~230101_A_105.DAT.zpart";
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  std::error_code ec;
  while (std::chrono::steady_clock::now() < until && !(fs::exists(partial) && fs::file_size(partial, ec) >= 60000))
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(fs::exists(partial)) << Trace();
  movan->Terminate(9);
  movan->Wait(10000);
  StopServer();
  // What the killed sender still had on its way is read away: the next
  // poll meets a quiet line, as a healthy station's would be.
  ptypair::FarEnd(rig_.libraryDevice()).ReceiveUntilQuiet(1000, 60000);
  EXPECT_FALSE(fs::exists(local / "230101_A_105.DAT"));
  EXPECT_LT(fs::file_size(partial), data.size());

  StartServer();
  ASSERT_EQ(RunMovan({"POLL:"}), 0);
  EXPECT_TRUE(ReadText(local / "230101_A_105.DAT") == data) << Trace();
  EXPECT_EQ(ReadText(local / "230101_A_105.CFG"), cfg);
  for (const auto& entry : fs::directory_iterator(local))
    EXPECT_NE(entry.path().filename().string()[0], '~') << entry.path();
}

// A station computer's sender that goes silent halfway through the first
// file of a recording: Movan gives the station up (its stall limit), with
// nothing under the file's name, and the next poll fetches both files.
TEST_F(MovanFileStation, ASilentSenderLeavesNoFileAndTheNextPollFetchesBoth) {
  const fs::path local = p_.unit("S010", "O001", "U001");
  const fs::path far = remote_ / "Project" / "S010" / "O001" / "U001";
  const std::string data = StationRecording(far, 5000);
  StartServer("--cut-half");
  RunMovan({"POLL:"});
  StopServer();
  EXPECT_FALSE(fs::exists(local / "230101_A_105.CFG")) << Trace();
  EXPECT_FALSE(fs::exists(local / "230101_A_105.DAT"));
  EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP").substr(0, 1), "3");

  StartServer();
  ASSERT_EQ(RunMovan({"POLL:"}), 0);
  EXPECT_TRUE(ReadText(local / "230101_A_105.DAT") == data) << Trace();
  EXPECT_EQ(ReadText(local / "230101_A_105.CFG"), ReadText(far / "230101_A_105.CFG"));
}

// The first file of a recording arrives, the second never does (its
// sender cancels; the unit ends with "3"): the next poll fetches the second
// although the recording's key is on disk, and leaves nothing beside it.
TEST_F(MovanFileStation, ARecordingsFileThatNeverCameIsFetchedByTheNextPoll) {
  const fs::path local = p_.unit("S010", "O001", "U001");
  const fs::path far = remote_ / "Project" / "S010" / "O001" / "U001";
  const std::string data = StationRecording(far, 5000);
  StartServer("--cancel-after-start", "*.dat");
  RunMovan({"POLL:"});
  StopServer();
  EXPECT_TRUE(fs::exists(local / "230101_A_105.CFG")) << Trace();
  EXPECT_FALSE(fs::exists(local / "230101_A_105.DAT"));
  EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP").substr(0, 1), "3");

  StartServer();
  ASSERT_EQ(RunMovan({"POLL:"}), 0);
  EXPECT_TRUE(ReadText(local / "230101_A_105.DAT") == data) << Trace();
  for (const auto& entry : fs::directory_iterator(local))
    EXPECT_NE(entry.path().filename().string()[0], '~') << entry.path();
  // The configuration file was not asked for again.
  int cfg = 0;
  for (const std::string& l : Lines(remote_ / "server.log")) cfg += l == "$#230101_A_105.cfg";
  EXPECT_EQ(cfg, 1);
}

// What a ZMODEM peer still sent after a transfer ended (a header, XON,
// backspaces) stands on the line before the upload program's next command:
// the station computer takes the command from its "$" on, so that command
// is not lost (the upload program would wait for its answer in vain).
TEST_F(MovanFileStation, TheStationTakesACommandAfterWhatATransferLeftOnTheLine) {
  StartServer();
  ptypair::FarEnd line(rig_.libraryDevice());
  ASSERT_TRUE(line.ok());
  for (const std::string& left : {std::string("**\x18" "B0100000027fed4\r\n\x11"), std::string(6, '\b')}) {
    ASSERT_TRUE(line.Send(left + "$F\r"));
    EXPECT_EQ(line.Receive(3), "$+\r");
  }
}

// Hostile senders: each reception fails, is tried three times, and the
// unit ends with "3"; nothing is kept under the offered name or beside it,
// and a name that was not asked for replaces nothing.
TEST_F(MovanFileStation, HostileSendersEndTheUnitWithNothingKept) {
  const fs::path local = p_.unit("S010", "O001", "U001");
  const fs::path far = remote_ / "Project" / "S010" / "O001" / "U001";
  StationRecording(far, 5000);
  const std::string tml = ReadText(local / "Tml.txt");
  struct Case {
    std::string sender;
    std::string logged;  // in the event log
  };
  const Case cases[] = {{"--past 20000", ""},
                        {"--cancel-after-start", ""},
                        {"--name Tml.txt", "Refused file name Tml.txt"},
                        {"--name MVN-DATA.TMP", "Refused file name MVN-DATA.TMP"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sender);
    fs::remove(machine_.home() / "MVN-RES.TMP");
    fs::remove(machine_.data() / "MVN-LOG.001");
    fs::remove(remote_ / "server.log");
    StartServer(c.sender);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(RunMovan({"POLL:"}), 0);
    StopServer();
    // A cancel is heard at once: three tries take seconds, not minutes.
    if (c.sender == "--cancel-after-start") {
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(100)) << Trace();
    }
    EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP").substr(0, 1), "3") << Trace();
    EXPECT_EQ(ReadText(local / "Tml.txt"), tml);
    // Only the marker of the recording's second file (empty) is left.
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(local)) {
      const std::string name = entry.path().filename().string();
      if ((name[0] == '~' && fs::file_size(entry.path()) > 0) || name.rfind("230101_A_105", 0) == 0)
        left.push_back(name);
    }
    EXPECT_TRUE(left.empty()) << left.front();
    int tries = 0;
    for (const std::string& l : Lines(remote_ / "server.log")) tries += l == "$>";
    // The list, then three tries of the first file. A sender that streams
    // past the offered size goes on after the receiver's abort, so on a
    // loaded machine the station may miss a try's request in that stream
    // (the unit's own count, "3" above, is the one that decides).
    if (c.sender == "--past 20000") {
      EXPECT_GE(tries, 1 + 1);
      EXPECT_LE(tries, 1 + 3);
    } else {
      EXPECT_EQ(tries, 1 + 3) << Trace();
    }
    if (!c.logged.empty()) {
      EXPECT_NE(ReadText(machine_.data() / "MVN-LOG.001").find(c.logged), std::string::npos);
    }
  }
}

}  // namespace
