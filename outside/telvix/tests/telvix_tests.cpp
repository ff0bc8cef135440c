// Telvix against a modem played by the test on the far side of a
// pseudo-terminal pair mapped as COM3: the dial dialogue and its results,
// the hang-up with its guard times, and the result file.
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "outside/telvix/telvix.h"
#include "platform/serial/port_map.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/pty_pair.h"

namespace {

namespace fs = std::filesystem;

class Telvix : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(pair_.ok());
    // COM3 matches DEVICE=COM3 in SPIN.CNF below, so Telvix opens the near end of the pair.
    ASSERT_TRUE(tqv::serial::MapPort(pair_.a(), "COM3"));
    folder_ = machine_.driveC() / "station";
    fs::create_directories(folder_);
    // The spaces in the number test their removal: the dial command must carry 0123456. SPIN.CNF
    // has no STOP_BITS line, so the station keeps its default of 2.
    tqv::testing::WriteFile(folder_ / "PHN-STN.DAT", "PHONE_NO = 0123 456\r\n");
    tqv::testing::WriteFile(folder_ / "SPIN.CNF", "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\n");
  }
  // Removes the COM3 mapping made in SetUp.
  void TearDown() override { tqv::serial::UnmapPort(pair_.a()); }

  // The modem: answers each command line it receives with the next answer.
  std::string Play(const std::vector<std::string>& answers, size_t commands) {
    // Reads until a carriage return ends a command line and gives up after 10 s without data. Each
    // line is echoed back before its answer, as a modem with echo on does. An empty answer sends
    // nothing, which leaves Telvix to time out.
    std::string received;
    for (size_t i = 0; i < commands; ++i) {
      std::string line;
      while (line.find('\r') == std::string::npos) {
        const std::string got = far_.Receive(1, 10000);
        if (got.empty()) return received;
        line += got;
      }
      received += line;
      if (i < answers.size() && !answers[i].empty()) far_.Send(line + "\r\n" + answers[i] + "\r\n");
    }
    return received;
  }

  // pair_ is declared before thread_ and far_, whose initializers use it; members are built in
  // declaration order, so they need pair_ built first.
  tqv::testing::FreshMachine machine_;
  ptypair::PtyPair pair_;
  ptypair::PairThread thread_{pair_};
  ptypair::FarEnd far_{pair_.b()};
  fs::path folder_;
  // Short times keep failing cases fast: 500 ms per command, 2000 ms for the dial answer, 300 ms
  // guard.
  telvix::Timing timing_{500, 2000, 300};
};

TEST_F(Telvix, DialResultsAndTheResultFile) {
  const struct {
    const char* answer;
    const char* result;
  } cases[] = {
      {"CONNECT 9600", "0 CONNECT 9600"}, {"BUSY", "1 BUSY"}, {"NO CARRIER", "2 NO CARRIER"},
      {"NO DIALTONE", "3 NO DIALTONE"},   {"", "6 NO REPLY"},
  };
  for (const auto& c : cases) {
    std::string received;
    // The modem runs on its own thread because Run blocks on the port while it waits for each
    // answer.
    std::thread modem([&] { received = Play({"OK", "OK", c.answer}, 3); });
    const std::string result = telvix::Run("D", folder_.string(), timing_);
    modem.join();
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(received, "ATZ\rAT&D0\rATDT0123456\r");
    EXPECT_EQ(tqv::testing::ReadFile(folder_ / "MDM-RES.TMP"), std::string(c.result) + "\r\n");
    // Drain clears bytes left from this case, so the next case's Play starts on an empty line.
    far_.Drain();
  }
}

TEST_F(Telvix, HangUpSendsEscapeBetweenGuardTimesThenATH0) {
  std::string received;
  std::thread modem([&] {
    // The escape carries no carriage return, so its three characters are read directly rather than
    // through Play.
    received = far_.Receive(3, 5000);
    far_.Send("OK\r\n");
    received += Play({"OK"}, 1);
  });
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(telvix::Run("H", folder_.string(), timing_), "0 OK");
  modem.join();
  // Two guard times of 300 ms surround the escape, so the hang-up cannot take under 600 ms.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(600));
  EXPECT_EQ(received, "+++ATH0\r");
}

TEST_F(Telvix, StationFilesAndPortFailures) {
  // COM8 is not mapped, so opening the port fails after the station files were read.
  tqv::testing::WriteFile(folder_ / "SPIN.CNF", "DEVICE=COM8\r\n");
  EXPECT_EQ(telvix::Run("D", folder_.string(), timing_), "7 CANNOT OPEN COM8");
  fs::remove(folder_ / "PHN-STN.DAT");
  EXPECT_EQ(telvix::Run("D", folder_.string(), timing_), "8 NO STATION FILES");
  // An unknown request is rejected before station files matter; the result file holds only this
  // last line because each run replaces it.
  EXPECT_EQ(telvix::Run("X", folder_.string(), timing_), "9 UNKNOWN REQUEST");
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "MDM-RES.TMP"), "9 UNKNOWN REQUEST\r\n");
}

}  // namespace
