// The engine on a line against the slave simulator, with the bytes on the
// wire compared with what the bus protocol asks for: merging of reads, NAK
// reactions, retries, passthroughs, one request at a time, broadcasts, line
// errors and a driver queue too small to transmit.
#include <algorithm>
#include <limits>
#include <string>
#include <vector>

#include "platform/serial/fake_line.h"
#include "qrbbus/app/tests/engine_harness.h"
#include "qrbbus/app/tests/wire_helpers.h"

namespace qrbbus::testing {
namespace {

using Lines = std::vector<std::string>;

class WireTest : public EngineTest {
 protected:
  // COM1 with slave 5 connected (identification and first event read
  // done) and a topic polled every second.
  Topic* Connected(const std::string& script = kSlave5, const InterfaceSettings& s = Settings()) {
    AddLine("COM1", script);
    port_ = OpenPort("COM1", s);
    topic_ = TopicFor(port_, 5);
    station_ = topic_->station;
    EXPECT_TRUE(RunUntil([&] { return station_->state == kStationConnected && WireLines().size() >= 2; }, 2000));
    RunFor(20);
    return topic_;
  }
  const Symbol& Sym(int channel, char category, int number) {
    WORD i = engine_->FindSymbol(*station_, channel, category, number);
    EXPECT_NE(i, kNoSymbol);
    return station_->symbols[i];
  }
  // Lines after the connection (identification and event reads left out).
  Lines After(size_t skip = 2) {
    Lines all = WireLines();
    return Lines(all.begin() + static_cast<long>(std::min(skip, all.size())), all.end());
  }

  // Advises a real item of the connected slave, and once its first value
  // is in, pokes it with value (the poke must be queued) on a clear wire.
  void PokeReal(const std::string& item, float value, HDB* h) {
    HPROT p = Advise(topic_, item, h);
    RunFor(50);
    ClearWire();
    PTVALUE v{};
    v.real = value;
    ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, p, v), 1) << item << "=" << value;
  }

  Port* port_ = nullptr;
  Topic* topic_ = nullptr;
  Station* station_ = nullptr;
};

TEST_F(WireTest, ThreeDueSettingsAreReadByOneMessage) {
  AddLine("COM1", kSlave5);
  port_ = OpenPort("COM1");
  topic_ = TopicFor(port_, 5);
  HDB h1, h2, h3;
  Advise(topic_, "SR.1", &h1);
  Advise(topic_, "SI.2", &h2);
  Advise(topic_, "SR.3", &h3);
  RunFor(100);
  EXPECT_EQ(WireLines(), (Lines{Sent(">5RF:"), Sent(">5RL:"), Sent(">5R0S1/3:")}));
  ASSERT_EQ(toolkit_.To(h1).size(), 1u);
  EXPECT_FLOAT_EQ(toolkit_.To(h1)[0].value.real, 1.5f);
  EXPECT_EQ(toolkit_.To(h2)[0].value.integer, 2);
  EXPECT_FLOAT_EQ(toolkit_.To(h3)[0].value.real, 0.0f);
}

TEST_F(WireTest, GapsAreReadAlongUnlessTheSlaveWantsConsecutiveReads) {
  Connected(std::string(kSlave5) + "rule 5 read 0S1 nak 6 times 1\n");
  HDB h1, h3;
  Advise(topic_, "SR.1", &h1);
  Advise(topic_, "SR.3", &h3);
  // First read: one message over S1 to S3; the slave refuses it with code 6.
  ASSERT_TRUE(RunUntil([&] { return station_->consecutiveReads == 1; }, 500));
  EXPECT_TRUE(toolkit_.Logged("COM1: Changing to consecutive read mode for slave:5"));
  // The points are read again at their next poll, one message each.
  RunFor(1100);
  Lines lines = After();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0], Sent(">5R0S1/3:"));
  EXPECT_EQ(lines[1], Sent(">5R0S1:"));
  EXPECT_EQ(lines[2], Sent(">5R0S3:"));
  EXPECT_EQ(toolkit_.To(h1).size(), 1u);
  EXPECT_EQ(toolkit_.To(h3).size(), 1u);
  EXPECT_EQ(toolkit_.CountLogged("Changing to consecutive read mode"), 1);
}

TEST_F(WireTest, WithoutConsecutiveModeTheGapsValueIsSkipped) {
  Connected();
  HDB h1, h3;
  Advise(topic_, "SR.1", &h1);
  Advise(topic_, "SR.3", &h3);
  RunFor(50);
  EXPECT_EQ(After(), (Lines{Sent(">5R0S1/3:")}));
  EXPECT_FLOAT_EQ(toolkit_.To(h1).at(0).value.real, 1.5f);
  EXPECT_FLOAT_EQ(toolkit_.To(h3).at(0).value.real, 0.0f);
  EXPECT_EQ(toolkit_.deliveries.size(), 2u);  // nothing for S2
}

TEST_F(WireTest, NakCodeThreeMakesReadsSingle) {
  Connected(std::string(kSlave5) + "rule 5 read 0S1 nak 3 times 1\n");
  HDB h1, h2, h3;
  Advise(topic_, "SR.1", &h1);
  Advise(topic_, "SR.2", &h2);
  Advise(topic_, "SR.3", &h3);
  RunFor(1100);
  Lines lines = After();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines[0], Sent(">5R0S1/3:"));
  EXPECT_EQ(lines[1], Sent(">5R0S1:"));
  EXPECT_EQ(lines[2], Sent(">5R0S2:"));
  EXPECT_EQ(lines[3], Sent(">5R0S3:"));
  EXPECT_EQ(station_->noMergeReads, 1);
  // Refused reads are neither errors nor values.
  EXPECT_EQ(toolkit_.To(h1).size(), 1u);
  EXPECT_TRUE(toolkit_.Logged("COM1: Received a NAK from slave:5, error code:3"));
}

TEST_F(WireTest, NakCodeEightDropsOneDecimalAndResendsAtOnce) {
  // The bus format's own example: 3.1 with 4 decimals goes out as 3.1; a
  // NAK 8 makes the count 3 and the same write goes out again at once.
  Connected(std::string(kSlave5) + "rule 5 write 0S1 nak 8 times 1\n");
  HDB h;
  PokeReal("SR.1", 3.1f, &h);
  RunFor(100);
  auto wire = Wire();
  ASSERT_GE(wire.size(), 3u);
  EXPECT_EQ(wire[0].second, Sent(">5W0S1:3.1:"));
  EXPECT_EQ(wire[1].second, Sent(">5W0S1:3.1:"));
  EXPECT_LE(wire[1].first - wire[0].first, 20u);
  // Confirmed: the written value is read back and delivered.
  EXPECT_EQ(wire[2].second, Sent(">5R0S1:"));
  EXPECT_EQ(Sim().Point(5, "0S1"), "3.1");
  EXPECT_EQ(toolkit_.To(h).back().value.real, 3.1f);
  EXPECT_EQ(Sym(0, 'S', 1).decimals, 3);
}

// A real with more decimals than the slave takes is rounded as the format
// rounds: each NAK 8 takes one decimal off and the write goes out again at
// once, until the slave takes it. The poke is acknowledged from the start.
TEST_F(WireTest, ARealIsRoundedOneDecimalAtATimeUntilTheSlaveTakesIt) {
  Connected(std::string(kSlave5) + "decimals 5 0S1 2\n");
  HDB h;
  PokeReal("SR.1", 3.14159f, &h);
  RunFor(150);
  Lines lines = WireLines();
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(Lines(lines.begin(), lines.begin() + 4),
            (Lines{Sent(">5W0S1:3.1416:"), Sent(">5W0S1:3.142:"), Sent(">5W0S1:3.14:"), Sent(">5R0S1:")}));
  EXPECT_EQ(Sim().Point(5, "0S1"), "3.14");
  EXPECT_EQ(toolkit_.To(h).back().value.real, 3.14f);
  EXPECT_EQ(Sym(0, 'S', 1).decimals, 2);
}

// The longest reals the format writes (the largest float, 40 characters)
// fill a write of eight values and its read-back; both go whole.
TEST_F(WireTest, EightOfTheLongestRealsAreWrittenAndReadBackWhole) {
  std::string script = kSlave5;
  for (int n = 4; n <= 8; ++n) script += "point 5 0S" + std::to_string(n) + " 0\n";
  Connected(script);
  HDB h[8];
  HPROT p[8];
  for (int n = 0; n < 8; ++n) p[n] = Advise(topic_, "SR." + std::to_string(n + 1), &h[n]);
  RunFor(100);
  ClearWire();
  PTVALUE v{};
  v.real = -std::numeric_limits<float>::max();
  for (HPROT point : p) ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, point, v), 1);
  RunFor(200);
  const std::string longest = "-340282346638528859811704183484516925440";
  std::string values;
  for (int n = 0; n < 8; ++n) values += (n ? "/" : "") + longest;
  // One write, then one read of the eight back (its reply is 336 bytes).
  EXPECT_EQ(WireLines(), (Lines{Sent(">5W0S1/8:" + values + ":"), Sent(">5R0S1/8:")}));
  for (int n = 0; n < 8; ++n) {
    EXPECT_EQ(Sim().Point(5, "0S" + std::to_string(n + 1)), longest) << n;
    ASSERT_FALSE(toolkit_.To(h[n]).empty()) << n;
    EXPECT_EQ(toolkit_.To(h[n]).back().value.real, -std::numeric_limits<float>::max()) << n;
  }
}

// What a slave holds reaches each item as its type reads it: a whole number
// beyond 32 bits is a real (no 32-bit wrap), which a real item shows as it
// is; an integer item cannot hold it and gets the integer nearest to it,
// the bound on its side, and the log says so.
TEST_F(WireTest, AWholeNumberBeyond32BitsReachesARealItemAsItIs) {
  Connected(std::string(kSlave5) + "point 5 0S4 10000000000\npoint 5 0S5 3000000000\npoint 5 0S6 -3000000000\n");
  HDB real4, int4, text4, real5, int5, int6;
  Advise(topic_, "SI.4", &int4);
  Advise(topic_, "SR.4", &real4);
  Advise(topic_, "SM.4", &text4);
  Advise(topic_, "SI.5", &int5);
  Advise(topic_, "SR.5", &real5);
  Advise(topic_, "SI.6", &int6);
  RunFor(100);
  ASSERT_FALSE(toolkit_.To(real4).empty());
  EXPECT_EQ(toolkit_.To(real4)[0].value.real, 1e10f);
  ASSERT_FALSE(toolkit_.To(text4).empty());
  EXPECT_EQ(toolkit_.To(text4)[0].text, "10000000000.000000");
  ASSERT_FALSE(toolkit_.To(real5).empty());
  EXPECT_EQ(toolkit_.To(real5)[0].value.real, 3e9f);
  ASSERT_FALSE(toolkit_.To(int4).empty());
  EXPECT_EQ(toolkit_.To(int4)[0].value.integer, 2147483647);
  ASSERT_FALSE(toolkit_.To(int5).empty());
  EXPECT_EQ(toolkit_.To(int5)[0].value.integer, 2147483647);
  ASSERT_FALSE(toolkit_.To(int6).empty());
  EXPECT_EQ(toolkit_.To(int6)[0].value.integer, -2147483647 - 1);
  EXPECT_TRUE(toolkit_.Logged("COM1: Slave:5, point:0S5, value 3e+09 does not fit an integer item, "
                              "delivered as 2147483647"));
  EXPECT_TRUE(toolkit_.Logged("COM1: Slave:5, point:0S6, value -3e+09 does not fit an integer item, "
                              "delivered as -2147483648"));
  // A value that fits is delivered to the integer item as it is.
  Sim().Command("point 5 0S5 -7");
  RunFor(1100);
  ASSERT_FALSE(toolkit_.To(int5).empty());
  EXPECT_EQ(toolkit_.To(int5).back().value.integer, -7);
}

TEST_F(WireTest, RetriesAreOneTimeOutApartThenPointsAreInError) {
  Connected(std::string(kSlave5) + "rule 5 read 0S7 silent\n");
  Advise(topic_, "SI.7");
  RunFor(3000);
  auto sendsOfS7 = [&] {
    std::vector<DWORD> times;
    for (auto& [t, line] : Wire()) {
      if (line == Sent(">5R0S7:")) times.push_back(t);
    }
    return times;
  };
  // Retries = 2: three sends one reply time-out apart, then the point is in error.
  std::vector<DWORD> s7 = sendsOfS7();
  ASSERT_EQ(s7.size(), 3u);
  EXPECT_EQ(s7[1] - s7[0], 500u);
  EXPECT_EQ(s7[2] - s7[1], 500u);
  EXPECT_TRUE(Sym(0, 'S', 7).flags & kSymInError);
  EXPECT_TRUE(toolkit_.Logged("COM1: No reply from slave:5, when trying to read point(s):0S7 "));
  // It never had a value: read again only after 60 s.
  RunFor(s7[0] + 58000 - clock_.now, 100);
  EXPECT_EQ(sendsOfS7().size(), 3u);
  RunFor(3000, 100);
  s7 = sendsOfS7();
  ASSERT_EQ(s7.size(), 6u);  // still silent: three tries again
  EXPECT_GE(s7[3] - s7[0], 59000u);
  EXPECT_LE(s7[3] - s7[0], 61600u);
}

TEST_F(WireTest, APointWithAValueIsReadAgainSoonAfterItsReadFailed) {
  Connected();
  HDB h;
  Advise(topic_, "SI.2", &h);
  RunFor(50);
  ASSERT_EQ(toolkit_.To(h).size(), 1u);
  Sim().Command("rule 5 read 0S2 silent times 3");
  RunFor(3000);
  std::vector<DWORD> sends;
  for (auto& [t, line] : Wire()) {
    if (line == Sent(">5R0S2:")) sends.push_back(t);
  }
  // One read, then three unanswered ones a second later, then at once again.
  ASSERT_GE(sends.size(), 5u);
  EXPECT_EQ(sends[2] - sends[1], 500u);
  EXPECT_LE(sends[4] - sends[3], 500u + 20u);
  EXPECT_EQ(toolkit_.To(h).size(), 2u);
  EXPECT_FALSE(Sym(0, 'S', 2).flags & kSymInError);
}

// A reply names only its slave: after a read that got no reply, a late
// answer to it must find no other request of that slave on the line. For
// twice the reply time-out only a read of the same point goes to the slave
// (a late answer gives that point its own value); the slave's other points
// wait, and another slave on the line is read as before.
TEST_F(WireTest, AfterAReadWithoutReplyTheSlavesOtherPointsWaitWhileItsAnswerMayCome) {
  Connected(std::string(kSlave5) + "point 5 1S2 7\nslave 6 id VKX720\npoint 6 0S2 9\n");
  Topic* other = TopicFor(port_, 6);
  ASSERT_TRUE(RunUntil([&] { return other->station->state == kStationConnected; }, 2000));
  HDB same = 0, sibling = 0, neighbour = 0;
  Advise(topic_, "SI.2", &same);
  Advise(topic_, "SI1.2", &sibling);
  Advise(other, "SI.2", &neighbour);
  RunFor(100);
  ASSERT_EQ(toolkit_.To(sibling).size(), 1u);
  Sim().Command("rule 5 read 0S2 silent times 3");
  ClearWire();
  RunFor(5000);
  const auto wire = Wire();
  std::vector<DWORD> silent;
  for (const auto& [t, line] : wire)
    if (line == Sent(">5R0S2:") && silent.size() < 3) silent.push_back(t);
  ASSERT_EQ(silent.size(), 3u);
  const DWORD givenUp = silent[2] + 500;
  struct Case {
    std::string request;
    DWORD earliest;  // after the give-up
    DWORD latest;
  };
  const Case cases[] = {
      {Sent(">5R0S2:"), 0, 50},       // the same point: at once (after the other slave's read)
      {Sent(">5R1S2:"), 1000, 1100},  // the slave's other point: twice the time-out after the last answer
      {Sent(">6R0S2:"), 0, 1000},     // another slave: as before
  };
  for (const Case& c : cases) {
    auto next = std::find_if(wire.begin(), wire.end(),
                             [&](const auto& entry) { return entry.first > silent[2] && entry.second == c.request; });
    ASSERT_NE(next, wire.end()) << c.request;
    EXPECT_GE(next->first, givenUp + c.earliest) << c.request;
    EXPECT_LE(next->first, givenUp + c.latest) << c.request;
  }
  EXPECT_EQ(toolkit_.To(sibling).back().value.integer, 7);
  EXPECT_EQ(toolkit_.To(same).back().value.integer, 2);
}

// While an answer may still come, the failed point alone is read again; a
// point polled more often than the wait lasts must not hold the slave's
// other requests for good: a write poked meanwhile goes out after one wait.
TEST_F(WireTest, AWriteIsNotHeldForGoodByAFastPolledPointAfterAReadWithoutReply) {
  InterfaceSettings s = Settings();
  s.replyTimeout = 300;
  s.retries = 0;
  AddLine("COM1", kSlave5);
  port_ = OpenPort("COM1", s);
  topic_ = TopicFor(port_, 5, 100);
  station_ = topic_->station;
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  HDB fast = 0;
  Advise(topic_, "SR.1", &fast);
  RunFor(200);
  ASSERT_FALSE(toolkit_.To(fast).empty());
  Sim().Command("rule 5 read 0S1 silent times 1");
  ClearWire();
  RunUntil([&] { return WireLines().size() >= 1; }, 500);
  HDB written = 0;
  HPROT second = Advise(topic_, "SR.2", &written);
  PTVALUE v{};
  v.real = 6.5f;
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, second, v), 1);
  RunFor(3000);
  const auto wire = Wire();
  ASSERT_FALSE(wire.empty());
  const DWORD givenUp = wire.front().first + 300;
  auto write = std::find_if(wire.begin(), wire.end(), [&](const auto& e) { return e.second == Sent(">5W0S2:6.5:"); });
  ASSERT_NE(write, wire.end()) << "the write never went out";
  EXPECT_LE(write->first, givenUp + 2 * 600 + 100);
  EXPECT_EQ(Sim().Point(5, "0S2"), "6.5");
  EXPECT_GE(toolkit_.To(fast).size(), 3u);  // the failed point is still read meanwhile
}

// After a write that got no confirmation, a late acknowledgement must not
// confirm another write: the slave's next write waits while it may come.
TEST_F(WireTest, AfterAWriteWithoutConfirmationTheSlavesNextWriteWaitsWhileItsAnswerMayCome) {
  Connected(std::string(kSlave5) + "point 5 1S2 7\nrule 5 write 0S2 silent times 3\n");
  HDB sibling = 0;
  HPROT second = Advise(topic_, "SR1.2", &sibling);
  HDB first = 0;
  PokeReal("SR.2", 4.5f, &first);
  PTVALUE v{};
  v.real = 6.5f;
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, second, v), 1);
  RunFor(5000);
  const auto wire = Wire();
  std::vector<DWORD> silent;
  for (const auto& [t, line] : wire)
    if (line == Sent(">5W0S2:4.5:")) silent.push_back(t);
  ASSERT_EQ(silent.size(), 3u);
  const DWORD givenUp = silent[2] + 500;
  auto next = std::find_if(wire.begin(), wire.end(), [&](const auto& entry) {
    return entry.first > silent[2] && entry.second == Sent(">5W1S2:6.5:");
  });
  ASSERT_NE(next, wire.end());
  EXPECT_GE(next->first, givenUp + 1000);
  EXPECT_LE(next->first, givenUp + 1100);
  EXPECT_EQ(Sim().Point(5, "1S2"), "6.5");
}

TEST_F(WireTest, PassthroughIsSentOnceAndItsReplyDelivered) {
  Connected();
  HDB h;
  HPROT direct = Advise(topic_, "DIRECT", &h);
  ASSERT_TRUE(direct);
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, direct, toolkit_.Message(">5R0S2:")), 1);
  RunFor(50);
  EXPECT_EQ(After(), (Lines{Sent(">5R0S2:")}));
  ASSERT_EQ(toolkit_.To(h).size(), 1u);
  EXPECT_EQ(toolkit_.To(h)[0].text, "<5D:2:");

  // Unanswered: given up after one reply time-out, without a second send.
  Sim().Command("silent 5 on");
  ClearWire();
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, direct, toolkit_.Message(">5R0S3:")), 1);
  RunFor(1000);
  Lines lines = WireLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Sent(">5R0S3:")), 1);
  EXPECT_TRUE(toolkit_.Logged("COM1: No reply to passthrough request: \">5R0S3:\""));
  EXPECT_TRUE(station_->writeQueue.empty());
}

TEST_F(WireTest, NeverTwoRequestsOnOneLine) {
  AddLine("COM1", std::string(kSlave5) +
                      "slave 6 id B\npoint 6 0S1 1\npoint 6 1V4 4\n"
                      "slave 7 id C\npoint 7 0S1 1\nrule 7 read 0S1 silent times 2\n");
  port_ = OpenPort("COM1");
  Topic* t5 = TopicFor(port_, 5, 200);
  Topic* t6 = TopicFor(port_, 6, 300);
  Topic* t7 = TopicFor(port_, 7, 100);
  Advise(t5, "SR.1");
  HPROT s2 = Advise(t5, "SI.2");
  Advise(t5, "SI.3");
  Advise(t6, "SI.1");
  Advise(t6, "VI1.4");
  Advise(t7, "SI.1");
  size_t seen = 0;
  for (int i = 0; i < 400; ++i) {
    if (i % 50 == 10) {
      PTVALUE v{};
      v.integer = i;
      engine_->ProtNewValueForDevice(t5, s2, v);
    }
    Step(10);
    WaitQuiet();
    size_t now = Wire().size();
    EXPECT_LE(now - seen, 1u) << "step " << i;
    EXPECT_LE(port_->outstanding, 1);
    seen = now;
  }
  EXPECT_GT(seen, 40u);
}

TEST_F(WireTest, TimeBroadcastWaitsForAFreeSlot) {
  Connected(std::string(kSlave5) + "rule 5 read 0S7 silent\n");
  InterfaceSettings s = Settings();
  Advise(topic_, "SI.7");
  RunFor(20);
  // The system time changes while the read is outstanding.
  port_->syncOnTimechange = 1;
  engine_->TimeChanged();
  RunFor(2000);
  auto wire = Wire();
  size_t broadcast = 0, lastRead = 0;
  for (size_t i = 0; i < wire.size(); ++i) {
    if (wire[i].second.rfind(">900W", 0) == 0) broadcast = i;
    if (wire[i].second == Sent(">5R0S7:") && broadcast == 0) lastRead = i;
  }
  ASSERT_GT(broadcast, 0u);
  EXPECT_EQ(broadcast, lastRead + 1);  // after the third try ended
  // Stamped with the local time plus 18 ms for 17 characters at 9600 bit/s.
  DWORD sentAt = wire[broadcast].first;
  SYSTEMTIME at = clock_.base;
  DWORD ms = sentAt - clock_.start + 18;
  char text[32];
  std::snprintf(text, sizeof text, ">900WT:%02d.%03d:", int((at.wSecond + ms / 1000) % 60), int(ms % 1000));
  EXPECT_EQ(wire[broadcast].second, Sent(text));
  // One broadcast for one time change.
  EXPECT_EQ(std::count_if(wire.begin(), wire.end(), [](auto& w) { return w.second.rfind(">900W", 0) == 0; }), 1);
}

TEST_F(WireTest, PeriodicBroadcastsShortThenLong) {
  InterfaceSettings s = Settings();
  s.timeSyncRate = 1;
  AddLine("COM1", kSlave5);
  port_ = OpenPort("COM1", s);
  RunFor(3500);
  Lines b;
  for (auto& l : WireLines()) {
    if (l.rfind(">900W", 0) == 0) b.push_back(l.substr(0, 7));
  }
  EXPECT_EQ(b, (Lines{">900WT:", ">900WD:", ">900WT:", ">900WT:"}));
}

TEST_F(WireTest, OneBroadcastAtOpenWithoutRateButWithTimeChanges) {
  InterfaceSettings s = Settings();
  s.timeSyncRate = 0;
  s.syncOnTimechange = 1;
  AddLine("COM1", kSlave5);
  port_ = OpenPort("COM1", s);
  RunFor(3000);
  auto count = [&] {
    Lines l = WireLines();
    return std::count_if(l.begin(), l.end(), [](auto& x) { return x.rfind(">900W", 0) == 0; });
  };
  EXPECT_EQ(count(), 1);
  engine_->TimeChanged();
  RunFor(1000);
  EXPECT_EQ(count(), 2);
}

TEST_F(WireTest, AFramingErrorEmptiesTheBufferAndPausesTheLine) {
  AddLine("COM1", std::string(kSlave5) + "rule 5 read 0S1 raw <5D:1.5 times 1\n");
  auto fake = tqv::serial::InstallFakeLine(Sim().devicePath());
  port_ = OpenPort("COM1");
  topic_ = TopicFor(port_, 5);
  station_ = topic_->station;
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  HDB h;
  Advise(topic_, "SR.1", &h);
  // Half a reply is in the receive buffer.
  ASSERT_TRUE(RunUntil([&] { return port_->received > 0; }, 500));
  size_t sentBefore = WireLines().size();
  DWORD errorAt = clock_.now;
  fake->InjectErrors(tqv::serial::kErrFraming);
  Step(10);
  EXPECT_EQ(port_->state, PortState::kError);
  EXPECT_EQ(port_->received, 0);
  EXPECT_TRUE(toolkit_.Logged("COM1: Receive framing error."));
  ASSERT_TRUE(RunUntil([&] { return port_->state == PortState::kReady; }, 1000));
  EXPECT_GE(clock_.now - errorAt, 200u);
  EXPECT_LE(clock_.now - errorAt, 220u);
  EXPECT_EQ(WireLines().size(), sentBefore);  // nothing sent while paused
  // The half reply is lost; its read times out and is sent again.
  ASSERT_TRUE(RunUntil([&] { return !toolkit_.To(h).empty(); }, 2000));
  Lines lines = WireLines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), Sent(">5R0S1:")), 2);
  tqv::serial::RemoveFakeLine(Sim().devicePath());
}

TEST_F(WireTest, ADriverQueueBelow257BytesNeverTransmits) {
  AddLine("COM1", kSlave5);
  auto fake = tqv::serial::InstallFakeLine(Sim().devicePath());
  fake->SetMaxQueues(0, 256);
  port_ = OpenPort("COM1");
  EXPECT_EQ(port_->txQueueSize, 256);
  TopicFor(port_, 5);
  RunFor(2000);
  EXPECT_TRUE(WireLines().empty());
  EXPECT_EQ(port_->request.state, RequestState::kSent);
  EXPECT_EQ(port_->request.tries, 2);  // a lost slave's single try, never made
  tqv::serial::RemoveFakeLine(Sim().devicePath());
}

TEST_F(WireTest, RepliesBehindNoiseEchoesAndSplitsOverReadsAreFound) {
  Connected(std::string(kSlave5) + "echo on\nnoise ~\\x01\namp on\ncontinuation on\nsplit 9 5\nbaud 38400\n");
  HDB h1, h2, h3;
  Advise(topic_, "SR.1", &h1);
  Advise(topic_, "SI.2", &h2);
  Advise(topic_, "SR.3", &h3);
  RunFor(50);
  EXPECT_FLOAT_EQ(toolkit_.To(h1).at(0).value.real, 1.5f);
  EXPECT_EQ(toolkit_.To(h2).at(0).value.integer, 2);
  // A bad checksum is logged and the reply dropped; the read is tried again.
  Sim().Command("rule 5 read 0S1 badsum times 1");
  RunFor(1600);
  EXPECT_TRUE(toolkit_.Logged("COM1: Bad checksum in response from slave:5(?), expecting:"));
  EXPECT_EQ(toolkit_.To(h1).size(), 2u);
}

}  // namespace
}  // namespace qrbbus::testing
