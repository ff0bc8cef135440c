// A file station end to end: Movan POLL: on a direct line to the station
// computer's command server (tqv-stationsrv on the far side of the rig),
// which answers "$$MOVAN REMOTELIST:" by running Movan in remote-list mode
// in its own copy of the project tree and sends files with lrzsz sz.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/comlink/tests/line_rig.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "tests/integration/movan/movan_process_test.h"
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
  void TearDown() override {
    if (server_) {
      server_->Signal(9);
      server_->Wait(5000);
    }
  }
  void StartServer() {
    const std::string log = (remote_ / "server.log").string();
    server_ = ptypair::LineProgram::Start(
        {(tqv::testing::BuildBin() / "tqv-stationsrv").string(), "--root", (remote_ / "Project").string(), "--log",
         log, "--remotelist", (tqv::testing::BuildBin() / "Movan").string() + " REMOTELIST:"},
        rig_.farDevice(), remote_.string(), (remote_ / "server.err").string());
    ASSERT_TRUE(server_);
  }
  int RunMovan(const std::vector<std::string>& args) { return RunProgram("Movan", args, 240); }

  LineRig rig_{RigOptions{3, 0, "", false}};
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

}  // namespace
