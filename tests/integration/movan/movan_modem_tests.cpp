// Movan dials a modem station through the dialer Telvix and the suite's
// simulated modem (tqv-modemsim, a process on a pseudo-terminal mapped as
// COM4), whose number table connects the call to the relay simulator's
// line; the recordings come over the call, and the station end hangs up.
// A busy number gives "No Carrier" after the dial attempts.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <algorithm>
#include <fstream>
#include <future>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/serial/port_map.h"
#include "platform/testing/wait_until.h"
#include "platform/testing/test_files.h"
#include "tests/integration/movan/movan_process_test.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MovanProcessTest;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;

class MovanModem : public MovanProcessTest {
 protected:
  void SetUp() override {
    MovanProcessTest::SetUp();
    // The relay simulator's line: the rig's far side; its near side is what
    // the modem connects a call to (it is not used as COM3 here).
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    ASSERT_TRUE(rig_.Script("terminal 5 state 1 type VKA701 1B\nterminal 5 defaults\n"
                            "recording 5 7 date 24-06-30 time 10.00.00.100 seq 11 testtrig 0 trig Trip\n"
                            "recfile 5 7 random 300 1\n"))
        << rig_.error();
    const std::string relayLine = rig_.rig().libraryDevice();
    tqv::serial::UnmapPort(relayLine);

    const fs::path work = machine_.Native("C:\\MODEMSIM");
    fs::create_directories(work);
    WriteText(work / "modem.cfg", "number 0123456 connect " + relayLine + "\nnumber 0999 busy\nnumber 0555 busy delay 20000\n");
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "tqv-modemsim").string();
    info.args = {"--config", (work / "modem.cfg").string(), "--info", (work / "modem.info").string(),
                 "--events", (work / "events.txt").string()};
    modem_ = tqv::process::Process::Start(info);
    ASSERT_TRUE(modem_);
    std::string device;
    for (int i = 0; i < 100 && device.empty(); ++i) {
      const std::string text = ReadText(work / "modem.info");
      if (text.rfind("device=", 0) == 0) device = text.substr(7, text.find('\n') - 7);
      else std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_FALSE(device.empty());
    modemDevice_ = device;
    ASSERT_TRUE(tqv::serial::MapPort(device, "COM4"));
    events_ = work / "events.txt";
    InstallDialer(tqv::testing::BuildBin() / "Telvix");
  }
  void TearDown() override {
    if (!modemDevice_.empty()) tqv::serial::UnmapPort(modemDevice_);
    if (modem_) {
      modem_->Terminate(0);
      modem_->Wait(5000);
    }
  }
  void Project(const std::string& phone, int dialRetry) {
    WriteMovanIni("dialretry=" + std::to_string(dialRetry) + "\r\nwindelaymodem=1500\r\n", "S001");
    p_.Station("S001", "Modem station", {"#INF-HDL 4"}, "PHONE_NO=" + phone + "\r\n",
               "DEVICE=COM4\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n");
    p_.Object("S001", "O001", "Bay");
    p_.Unit("S001", "O001", "U001", "Relay", "MOVAN VKX7XXV1", 5);
  }
  int RunMovan() { return RunProgram("Movan", {"POLL:"}, 180); }
  std::vector<std::string> Status() const { return machine_.StatusTexts(); }
  size_t EventCount(const std::string& start) const {
    size_t n = 0;
    std::ifstream in(events_);
    for (std::string line; std::getline(in, line);) n += line.find(start) != std::string::npos;
    return n;
  }
  // The dialer hangs up in its own process, which may still be at work when
  // Movan has ended; the modem's event file shows when it is done.
  size_t EventCountWithin(const std::string& start, size_t wanted, int ms) const {
    size_t n = EventCount(start);
    for (int waited = 0; n < wanted && waited < ms; waited += 50) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      n = EventCount(start);
    }
    return n;
  }

  SimulatorRig rig_;
  std::optional<tqv::process::Process> modem_;
  std::string modemDevice_;
  fs::path events_;
};

TEST_F(MovanModem, ModemStationIsDialledUploadedAndHungUp) {
  Project("0123456", 1);
  ASSERT_EQ(RunMovan(), 0);
  const fs::path unit = p_.unit("S001", "O001", "U001");
  EXPECT_TRUE(fs::exists(unit / "24063011.ZTH"));
  EXPECT_TRUE(fs::exists(unit / "24063011.ZTX"));
  const auto status = Status();
  EXPECT_NE(std::find(status.begin(), status.end(), "Connected"), status.end());
  EXPECT_EQ(status.back(), "Disconnected");
  EXPECT_EQ(EventCount("cmd ATDT0123456"), 1u);
  EXPECT_EQ(EventCountWithin("hangup command", 1, 10000), 1u);  // by "+++" and ATH0
}

TEST_F(MovanModem, BusyNumberGivesNoCarrierAfterTheAttempts) {
  Project("0999", 3);
  ASSERT_EQ(RunMovan(), 0);
  EXPECT_EQ(EventCount("cmd ATDT0999"), 3u);
  const auto status = Status();
  EXPECT_NE(std::find(status.begin(), status.end(), "No Carrier"), status.end());
  EXPECT_FALSE(fs::exists(p_.unit("S001", "O001", "U001") / "24063011.ZTH"));
}

// The dialer killed while the modem still dials (a slow answer) writes no
// result: Movan takes that as a failed dial ("No Carrier" after its last
// attempt), never waits for the result for ever, and hangs up the dial;
// the next poll dials and uploads.
TEST_F(MovanModem, DialerKilledWhileDiallingIsAFailedDialThatIsHungUp) {
  Project("0555", 1);
  const fs::path dialer = fs::weakly_canonical(machine_.Native("C:\\Tqv\\MODEM3\\Telvix"));
  auto killer = std::async(std::launch::async, [&] {
    std::vector<DWORD> dialers;
    const bool dialling = tqv::testing::WaitUntil(
        [&] {
          dialers.clear();
          for (const auto& each : tqv::process::ListProcesses())
            if (fs::path(each.nativePath) == dialer) dialers.push_back(each.pid);
          return !dialers.empty() && EventCount("dial 0555") == 1;
        },
        60000);
    for (DWORD pid : dialers) ::kill(static_cast<pid_t>(pid), SIGKILL);
    return dialling;
  });
  const int code = RunProgram("Movan", {"POLL:"}, 90);
  ASSERT_TRUE(killer.get()) << "the dialer never dialled";
  ASSERT_EQ(code, 0) << "Movan waited for the dead dialer's result";
  const auto status = Status();
  EXPECT_NE(std::find(status.begin(), status.end(), "No Carrier"), status.end());
  EXPECT_EQ(std::find(status.begin(), status.end(), "Connected"), status.end());
  EXPECT_FALSE(fs::exists(p_.unit("S001", "O001", "U001") / "24063011.ZTH"));
  // The lost dial was hung up ("+++" and ATH0) before Movan went on.
  EXPECT_EQ(EventCount("cmd ATH0"), 1u);
  WriteText(p_.station("S001") / "PHN-STN.DAT", "PHONE_NO=0123456\r\n");
  ASSERT_EQ(RunMovan(), 0) << ReadText(events_);
  EXPECT_EQ(EventCount("cmd ATDT0123456"), 1u);
  EXPECT_TRUE(fs::exists(p_.unit("S001", "O001", "U001") / "24063011.ZTH"));
}

}  // namespace
