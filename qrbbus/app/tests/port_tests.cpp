// Ports: hold flags per line, hold time-outs, send and receive traces, the
// whole reply time-out, broadcasts that keep going, ports opened from their
// interface section.
#include <algorithm>
#include <string>

#include "platform/profile/profile.h"
#include "platform/serial/fake_line.h"
#include "qrbbus/app/tests/engine_harness.h"
#include "qrbbus/app/tests/wire_helpers.h"

namespace qrbbus::testing {
namespace {

class PortTest : public EngineTest {};

TEST_F(PortTest, HoldFlagsAreRememberedPerLine) {
  log_.switches().showEvents = true;
  AddLine("COM1", kSlave5);
  AddLine("COM2", kSlave5);
  auto fake1 = tqv::serial::InstallFakeLine(Sim("COM1").devicePath());
  auto fake2 = tqv::serial::InstallFakeLine(Sim("COM2").devicePath());
  Port* com1 = OpenPort("COM1");
  Port* com2 = OpenPort("COM2");
  RunFor(20);
  fake1->SetHolds(tqv::serial::kHoldCts);
  RunFor(50);
  EXPECT_EQ(com1->state, PortState::kBusy);
  EXPECT_EQ(com2->state, PortState::kReady);
  fake1->SetHolds(0);
  RunFor(50);
  EXPECT_EQ(com1->state, PortState::kReady);
  EXPECT_EQ(toolkit_.CountLogged("COM1: Transmit suspended - CTS cleared"), 1);
  EXPECT_EQ(toolkit_.CountLogged("COM1: Transmit resumed - CTS set"), 1);
  // The other line's checks saw no change of its own flags.
  EXPECT_EQ(toolkit_.CountLogged("COM2:"), 0);

  fake2->SetHolds(tqv::serial::kHoldXoff | tqv::serial::kXoffSent | tqv::serial::kEofReceived);
  RunFor(20);
  fake2->SetHolds(0);
  RunFor(20);
  for (const char* text : {"COM2: Transmit suspended - XOFF received", "COM2: Receive suspended - XOFF sent",
                           "COM2: E-O-F received", "COM2: Transmit resumed - XON received",
                           "COM2: Receive resumed - XON sent", "COM2: E-O-F cleared"})
    EXPECT_EQ(toolkit_.CountLogged(text), 1) << text;
  EXPECT_EQ(toolkit_.CountLogged("COM1:"), 2);
  tqv::serial::RemoveFakeLine(Sim("COM1").devicePath());
  tqv::serial::RemoveFakeLine(Sim("COM2").devicePath());
}

TEST_F(PortTest, AHoldLongerThanTheReplyTimeOutSendsXon) {
  AddLine("COM1", kSlave5);
  auto fake = tqv::serial::InstallFakeLine(Sim().devicePath());
  Port* port = OpenPort("COM1");
  RunFor(20);
  fake->SetHolds(tqv::serial::kHoldCts);
  RunFor(400);
  EXPECT_EQ(fake->xonRequests(), 0);
  RunFor(200);
  EXPECT_EQ(fake->xonRequests(), 1);
  EXPECT_TRUE(toolkit_.Logged("COM1: CTS timeout."));
  EXPECT_EQ(port->state, PortState::kBusy);
  tqv::serial::RemoveFakeLine(Sim().devicePath());
}

TEST_F(PortTest, SendAndReceiveTraces) {
  log_.switches().showSend = true;
  log_.switches().showReceive = true;
  AddLine("COM1", "slave 5 id A\x01:B\n");
  Port* port = OpenPort("COM1");
  TopicFor(port, 5);
  RunFor(30);
  EXPECT_TRUE(toolkit_.Logged("COM1: S(8) >5RF:25 CR")) << toolkit_.log.at(0);
  // The reply carries the escaped ":" and a control character.
  bool found = false;
  for (const auto& l : toolkit_.log) found = found || l.rfind("COM1: R(", 0) == 0;
  EXPECT_TRUE(found);
  EXPECT_TRUE(toolkit_.Logged(" '01' $3AB:")) << toolkit_.log.back();
  EXPECT_TRUE(toolkit_.Logged(" CR LF"));
}

TEST_F(PortTest, LongTracesGoOnLinesOfTheirOwn) {
  log_.switches().showSend = true;
  AddLine("COM1", kSlave5);
  Port* port = OpenPort("COM1");
  Topic* topic = TopicFor(port, 5);
  ASSERT_TRUE(RunUntil([&] { return topic->station->state == kStationConnected; }, 1000));
  HPROT direct = Advise(topic, "DIRECT");
  engine_->ProtNewValueForDevice(topic, direct, toolkit_.Message(std::string(200, 'x')));
  RunFor(50);
  int first = 0, more = 0;
  for (const auto& l : toolkit_.log) {
    if (l.rfind("COM1: S(203) ", 0) == 0) {
      ++first;
      EXPECT_LE(l.size(), std::string("COM1: S(203)").size() + 132);
    }
    if (l.rfind("COM1: S(-->) ", 0) == 0) ++more;
  }
  EXPECT_EQ(first, 1);
  EXPECT_EQ(more, 1);
}

TEST_F(PortTest, ReplyTimeOutsAboveSixteenBitsStayWhole) {
  AddLine("COM1", std::string(kSlave5) + "rule 5 read 0S7 silent\n");
  const std::string& file = config_.configurationFile();
  WritePrivateProfileStringA("COM1:", "BaudRate", "19200", file.c_str());
  WritePrivateProfileStringA("COM1:", "ReplyTimeout", "70000", file.c_str());
  WritePrivateProfileStringA("COM1:", "Retries", "1", file.c_str());
  WritePrivateProfileStringA("COM1:", "TimeSyncRate", "0", file.c_str());
  WritePrivateProfileStringA("COM1:", "SyncOnTimechange", "0", file.c_str());
  WritePrivateProfileStringA("COM1:", "EventFile", "", file.c_str());
  WritePrivateProfileStringA("COM1:", "EventUpdateRate", "60000", file.c_str());
  Port* port = engine_->CreatePort("COM1", nullptr);
  ASSERT_TRUE(port);
  EXPECT_EQ(port->replyTimeout, 70000u);
  EXPECT_EQ(port->bitRate, 19200u);
  EXPECT_EQ(port->tries, 2);
  Topic* topic = TopicFor(port, 5);
  ASSERT_TRUE(RunUntil([&] { return topic->station->state == kStationConnected; }, 1000));
  Advise(topic, "SI.7");
  RunFor(100000, 100);
  std::vector<DWORD> sends;
  for (auto& [t, line] : Wire()) {
    if (line == Sent(">5R0S7:")) sends.push_back(t);
  }
  ASSERT_EQ(sends.size(), 2u);
  EXPECT_EQ(sends[1] - sends[0], 70000u);
}

TEST_F(PortTest, PeriodicBroadcastsNeverStopWhateverTheCountdownPassesThrough) {
  InterfaceSettings s = Settings();
  s.timeSyncRate = 66;  // 66 000 ms: ticks of 465 ms pass exactly through 65 535
  AddLine("COM1", kSlave5);
  OpenPort("COM1", s);
  RunFor(4 * 66000 + 2000, 465);
  auto lines = WireLines();
  long broadcasts = std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind(">900W", 0) == 0; });
  // One when the port opened, then one every 66 s.
  EXPECT_EQ(broadcasts, 5);
}

// A device that answers every read with a burst of valid replies nobody
// asked for: the log gets the first few of the repeated line, then a count.
TEST_F(PortTest, UnaskedRepliesOfAChatteringDeviceAreLoggedRateLimited) {
  std::string reply = Sent("<5D:0:");
  reply = reply.substr(0, reply.size() - 1) + "\\r\\n";
  std::string burst;
  for (int i = 0; i < 20; ++i) burst += reply;
  AddLine("COM1", std::string(kSlave5) + "rule 5 read C raw " + burst + "\n");
  Port* port = OpenPort("COM1");
  Topic* topic = TopicFor(port, 5, 100);
  Advise(topic, "C");
  RunFor(12000, 50);
  const std::string line = "COM1: Unexpected message received from slave:5";
  int repeated = 0;
  int counts = 0;
  for (const auto& l : toolkit_.log) {
    repeated += l == line;
    counts += l.rfind(line + " (", 0) == 0 && l.find(" more suppressed)") != std::string::npos;
  }
  EXPECT_GE(repeated, LogLimiter::kLinesPerWindow);
  EXPECT_LE(repeated, 2 * LogLimiter::kLinesPerWindow);
  EXPECT_EQ(counts, 1);
  // The device was heard all along: its unasked replies kept coming.
  EXPECT_GT(port->bytesRead, 100u * reply.size());
}

}  // namespace
}  // namespace qrbbus::testing
