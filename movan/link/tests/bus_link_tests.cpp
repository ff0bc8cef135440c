// The bus link over a null-modem rig whose far side the test plays byte by
// byte: the port table, the senders with their escapes and pacing, the line
// and reply readers with their time-outs, the stopwatch.
#include <termios.h>

#include <chrono>
#include <future>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "movan/comlink/com_channel.h"
#include "movan/comlink/com_port.h"
#include "movan/link/bus_link.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using movan::testing::LineRig;
using movan::testing::MovanMachine;
using movan::testing::RigOptions;

double MsSince(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// A machine, a rig on COM3 and its port opened through the link.
class BusLink : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    MVRun().port = 3;
    MVRun().lineKind = 1;
    ASSERT_EQ(MVLink_OpenPort(3, 9600, 'N', 8, 1, 0), 1);
  }
  void TearDown() override { MVLink_CloseAllPorts(); }
  // Waits until n bytes the far side sent wait on the port (the rig's
  // thread carries them over, late on a loaded machine); false after 10 s.
  static bool Waiting(std::size_t n) {
    return tqv::testing::WaitUntil(
        [n] { return MVLink_Channel(3)->InputWaiting() >= static_cast<long>(n); }, 10000);
  }

  MovanMachine machine_;
  LineRig rig_{RigOptions{3, 0, "", true}};
};

TEST(BusLinkPorts, NumbersOutsideTheTableAndMissingDevicesFailToOpen) {
  MovanMachine machine;
  LineRig rig(RigOptions{3, 0, "", false});
  ASSERT_TRUE(rig.ok()) << rig.error();
  for (int port : {0, -1, 9, 12}) EXPECT_EQ(MVLink_OpenPort(port, 9600, 'N', 8, 1, 0), 0) << port;
  EXPECT_EQ(MVLink_OpenPort(6, 9600, 'N', 8, 1, 0), 0);  // COM6 is not mapped
  EXPECT_EQ(MVLink_Channel(6), nullptr);
  ASSERT_EQ(MVLink_OpenPort(3, 4800, 'E', 7, 2, 0), 1);
  EXPECT_EQ(MVLink_OpenPort(3, 9600, 'N', 8, 1, 0), 1);  // open already: as it is
  struct termios t;
  ASSERT_TRUE(rig.pair().SideSettings(true, &t));
  // A pseudo-terminal keeps the rate and the stop bits but always says 8
  // data bits without parity: those two are read from the port's record.
  EXPECT_EQ(cfgetospeed(&t), B4800);
  EXPECT_TRUE(t.c_cflag & CSTOPB);
  long baud = 0;
  char parity = 0;
  int dataBits = 0, stopBits = 0;
  MVLink_Channel(3)->Port()->GetLineFormat(&baud, &parity, &dataBits, &stopBits);
  EXPECT_EQ(baud, 4800);
  EXPECT_EQ(parity, 'E');
  EXPECT_EQ(dataBits, 7);
  EXPECT_EQ(stopBits, 2);
  EXPECT_EQ(MVLink_ClosePort(3), 1);
  EXPECT_EQ(MVLink_Channel(3), nullptr);
  EXPECT_EQ(MVLink_ClosePort(3), 1);
  EXPECT_EQ(MVLink_ClosePort(12), 1);
}

TEST_F(BusLink, SendLineEscapesCaretsAndStopsAt255Characters) {
  const struct {
    std::string text;
    std::string wire;
  } cases[] = {
      {">5R0F:15\r", ">5R0F:15\r"},
      {"^^M^^J", "\r\n"},                 // control characters
      {"A^RTS-B^RTS+C", "ABC"},           // RTS switched, nothing sent for it
      {"A^xB", "AxB"},                    // a lone caret is dropped
      {"AB^RTS-\rCD", "AB"},              // a CR right after an escape ends the line
      {std::string(300, 'Q'), std::string(255, 'Q')},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(MVLink_SendLine(3, c.text, "QRB", 1), 1);
    EXPECT_EQ(rig_.far().ReceiveUntilQuiet(100), c.wire) << c.text;
  }
  const std::string log = tqv::testing::ReadFile(machine_.home() / "COMPORT.LOG");
  EXPECT_NE(log.find("       Send:      >5R0F:15\n"), std::string::npos) << log;
  EXPECT_NE(log.find("       Send:      A^xB\n"), std::string::npos) << log;
}

TEST_F(BusLink, SendLineReadsAwayWaitingInputFirst) {
  ASSERT_TRUE(rig_.far().Send("stale"));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  MVLink_SendLine(3, ">5R0F:15\r", "QRB", 0);
  ASSERT_TRUE(rig_.far().Send("<5A:72\r\n"));
  EXPECT_EQ(MVLink_ReceiveReply("QRB", 3), "\n<5A:72\r\n");
}

TEST_F(BusLink, NonQrbLinesOfADirectStationGoToTheBridgeWhichRefusesThemForNow) {
  EXPECT_EQ(MVLink_SendLine(3, ">5R0F:15\r", "IEC 61850", 1), 0);
  EXPECT_EQ(MVLink_ReceiveReply("TCP", 3), "");
  EXPECT_EQ(rig_.far().ReceiveUntilQuiet(50), "");
  MVRun().lineKind = 2;  // over a modem the line goes to the port
  EXPECT_EQ(MVLink_SendLine(3, "X", "IEC 61850", 1), 1);
  EXPECT_EQ(rig_.far().ReceiveUntilQuiet(100), "X");
}

TEST_F(BusLink, RecorderLinesSendAckAloneAndPaceRequests) {
  MVLink_SendRecorderLine(3, "\x06garbage\r\n");
  EXPECT_EQ(rig_.far().ReceiveUntilQuiet(100), "\x06");
  MVLink_SendRecorderLine(3, "S1\r\n");
  EXPECT_EQ(rig_.far().ReceiveUntilQuiet(100), "S1\r");
  auto start = Clock::now();
  MVLink_SendRecorderLine(3, ">1R\r");
  EXPECT_GE(MsSince(start), 4 * 170 - 20);  // 170 ms after each character
  EXPECT_EQ(rig_.far().ReceiveUntilQuiet(100), ">1R\r");
}

TEST_F(BusLink, ReceiveLinePollsAndWaitsForTheRestOfALine) {
  MVRun().winDelayModem = 100;
  auto start = Clock::now();
  EXPECT_EQ(MVLink_ReceiveLine(3, 1), "");  // nothing waiting: at once
  EXPECT_LT(MsSince(start), 500);
  const struct {
    const char* bytes;
    const char* line;
  } cases[] = {{"$+\r\n", "$+"}, {"AB\x10" "CD", "AB\x10"}, {"\x01x\x02y\n", "xy"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(rig_.far().Send(c.bytes));
    ASSERT_TRUE(Waiting(std::string(c.bytes).size())) << c.bytes;
    EXPECT_EQ(MVLink_ReceiveLine(3, 1), c.line) << c.bytes;
    MVLink_ReceiveLine(3, 0);  // what is left
  }
  // "$+" split by the line: with `windelaymodem` 0 the pause may last 2000
  // ms, and the rest sent 600 ms later still belongs to the line.
  MVRun().winDelayModem = 0;
  ASSERT_TRUE(rig_.far().Send("$"));
  ASSERT_TRUE(Waiting(1));
  auto rest = std::async(std::launch::async, [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    rig_.far().Send("+\r");
  });
  EXPECT_EQ(MVLink_ReceiveLine(3, 1), "$+");
  rest.wait();
  // With 100 the line ends after 100 ms of silence, well before the 2000.
  MVRun().winDelayModem = 100;
  ASSERT_TRUE(rig_.far().Send("$"));
  ASSERT_TRUE(Waiting(1));
  start = Clock::now();
  EXPECT_EQ(MVLink_ReceiveLine(3, 1), "$");
  EXPECT_LT(MsSince(start), 1000);
}

TEST_F(BusLink, ReceiveReplyJoinsContinuedLinesAndDropsControlCharacters) {
  const struct {
    const char* bytes;
    const char* reply;
  } cases[] = {
      {"<5D:1.5:67\r\n", "\n<5D:1.5:67\r\n"},
      {"<5D:1&\r\n.5:67\r\n", "\n<5D:1.5:67\r\n"},      // "&" CR LF continues
      {"<5&D:1.5:67\r\n", "\n<5D:1.5:67\r\n"},          // "&" is never kept
      {"\n\x02<5D:1.5:67\r\n", "\n<5D:1.5:67\r\n"},     // a line feed too early ends nothing
      {"<5A:\r\n", "\n<5A:"},  // five characters get no CR LF
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(rig_.far().Send(c.bytes));
    EXPECT_EQ(MVLink_ReceiveReply("QRB", 3), c.reply) << c.bytes;
  }
  const std::string log = tqv::testing::ReadFile(machine_.home() / "COMPORT.LOG");
  EXPECT_NE(log.find("       Receive:   <5D:1.5:67\n"), std::string::npos) << log;
}

TEST_F(BusLink, ReceiveReplyEndsAfterTheTimeOutOfTheStationsLineKind) {
  const struct {
    int lineKind, direct, modem;
    double atLeast, below;
  } cases[] = {
      {1, 150, 5000, 140, 1500},
      {2, 5000, 150, 140, 1500},
      {1, 0, 5000, 1900, 4500},  // 0: 2000 ms
  };
  for (const auto& c : cases) {
    MVRun().lineKind = c.lineKind;
    MVRun().winDelayDirect = c.direct;
    MVRun().winDelayModem = c.modem;
    auto start = Clock::now();
    EXPECT_EQ(MVLink_ReceiveReply("QRB", 3), "");
    double ms = MsSince(start);
    EXPECT_GE(ms, c.atLeast) << c.lineKind << " " << c.direct;
    EXPECT_LT(ms, c.below) << c.lineKind << " " << c.direct;
  }
}

// A line that never falls silent but carries nothing a reply keeps (control
// characters, "&", line feeds of an empty reply: a chattering device, a
// noisy modem line) ends the read after a bounded number of bytes, while the
// noise still goes on, as 255 kept characters do; before, it held the read,
// and the station's turn, for as long as the noise lasted.
TEST(BusLinkNoise, ReceiveReplyEndsOnALineThatCarriesOnlyNoise) {
  const struct {
    const char* what;
    std::string unit;
  } cases[] = {
      {"NUL bytes", std::string(1, '\0')},
      {"XON and XOFF", "\x11\x13"},
      {"ampersands", "&"},
      {"line ends", "\r\n"},
  };
  for (const auto& c : cases) {
    MovanMachine machine;
    LineRig rig(RigOptions{3, 9600, "", true});  // 960 bytes a second
    ASSERT_TRUE(rig.ok()) << rig.error();
    MVRun().port = 3;
    MVRun().lineKind = 1;
    MVRun().winDelayDirect = 150;
    ASSERT_EQ(MVLink_OpenPort(3, 9600, 'N', 8, 1, 0), 1);
    std::string noise;
    while (noise.size() < 9600) noise += c.unit;  // 10 s of noise
    ASSERT_TRUE(rig.far().Send(noise)) << c.what;
    const auto begun = Clock::now() + std::chrono::seconds(5);
    while (!MVLink_InputWaiting(3) && Clock::now() < begun) std::this_thread::yield();
    ASSERT_TRUE(MVLink_InputWaiting(3)) << c.what;
    EXPECT_EQ(MVLink_ReceiveReply("QRB", 3), "") << c.what;
    // The read ended while the noise still came.
    const auto more = Clock::now() + std::chrono::seconds(2);
    while (!MVLink_InputWaiting(3) && Clock::now() < more) std::this_thread::yield();
    EXPECT_TRUE(MVLink_InputWaiting(3)) << c.what << ": the read lasted as long as the noise";
    MVLink_CloseAllPorts();
  }
}

TEST(Stopwatch, MeasuresElapsedTimeWhileTheProcessWaits) {
  EXPECT_EQ(MVLink_Stopwatch(1), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(120));
  long ms = MVLink_Stopwatch(0);
  EXPECT_GE(ms, 120);
  EXPECT_LT(ms, 5000);
  EXPECT_EQ(MVLink_Stopwatch(1), 0);
  EXPECT_LT(MVLink_Stopwatch(0), 100);
}

// The earlier build counts whole seconds: every reading is a multiple of
// 1000 ms, and 1.2 s of waiting reads as one or two seconds.
TEST(Stopwatch, EarlierBuildCountsWholeSeconds) {
  MovanMachine machine;
  MVRun().earlierBuild = true;
  MVLink_Stopwatch(1);
  std::this_thread::sleep_for(std::chrono::milliseconds(1200));
  const long ms = MVLink_Stopwatch(0);
  EXPECT_EQ(ms % 1000, 0);
  EXPECT_GE(ms, 1000);
  EXPECT_LE(ms, 5000);
  MVRun().earlierBuild = false;
}

}  // namespace
