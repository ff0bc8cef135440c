// The toolkit's point callbacks: refusals, shared symbols, data types found
// by a first read, pokes (no stale values while pending, read back after),
// read-only refusals and intervals of symbols shared by topics.
#include <algorithm>
#include <string>

#include "platform/log/debug_output.h"
#include "qrbbus/app/tests/engine_harness.h"
#include "qrbbus/app/tests/wire_helpers.h"

namespace qrbbus::testing {
namespace {

class PointTest : public EngineTest {
 protected:
  void SetUp() override {
    AddLine("COM1", std::string(kSlave5) + "point 5 0S9 2.5\npoint 5 1S5 7\n");
    port_ = OpenPort("COM1");
    topic_ = TopicFor(port_, 5);
    station_ = topic_->station;
  }
  void Connect() {
    ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected && WireLines().size() >= 2; }, 2000));
    RunFor(20);
  }
  Port* port_ = nullptr;
  Topic* topic_ = nullptr;
  Station* station_ = nullptr;
};

TEST_F(PointTest, RefusedItemsLogTheirTextAndGiveNoPoint) {
  std::string debug;
  tqv::log::SetDebugOutputCapture([&](std::string_view t) { debug += t; });
  struct Case {
    std::string item;
    std::string text;
  } cases[] = {
      {"S900.1", "Invalid channel number specified in 'S900.1'"},
      {"A900", "Invalid channel number specified in 'A900'"},
      {"S1.0", "Invalid data number specified in 'S1.0'"},
      {"S1", "Required period (.) missing in 'S1'"},
      {"SX1.5", "Invalid datatype specified in 'SX1.5'"},
      {"Q1.5", "Invalid category specified in 'Q1.5'"},
      {"S" + std::string(36, '0') + "1.5", "Item name 'S" + std::string(36, '0') + "1.5' is too long"},
  };
  for (const auto& c : cases) {
    toolkit_.log.clear();
    EXPECT_EQ(Create(topic_, c.item), nullptr) << c.item;
    ASSERT_EQ(toolkit_.log.size(), 1u) << c.item;
    EXPECT_EQ(toolkit_.log[0], c.text);
  }
  // 39 characters are accepted.
  int type = 0;
  EXPECT_NE(Create(topic_, "SR" + std::string(34, '0') + "1.5", nullptr, &type), nullptr);
  EXPECT_EQ(type, PT_REAL);
  tqv::log::SetDebugOutputCapture(nullptr);
  EXPECT_NE(debug.find("lpszName=\"Q1.5\" ) => NULL (invalid point name)\r\n"), std::string::npos) << debug;
  EXPECT_NE(debug.find(", ptType=3\r\n"), std::string::npos);
}

TEST_F(PointTest, SpellingsOfOneDataShareItsSymbol) {
  int type = 0;
  auto* a = static_cast<Point*>(Create(topic_, "sR1.5", nullptr, &type));
  auto* b = static_cast<Point*>(Create(topic_, "SR1.5"));
  auto* c = static_cast<Point*>(Create(topic_, "SR01.5"));
  auto* w = static_cast<Point*>(Create(topic_, "SR1.5W"));
  ASSERT_TRUE(a && b && c && w);
  EXPECT_EQ(type, PT_REAL);
  EXPECT_EQ(a->symbol, b->symbol);
  EXPECT_EQ(a->symbol, c->symbol);
  EXPECT_EQ(a->symbol, w->symbol);
  EXPECT_EQ(station_->symbols[a->symbol].points.size(), 4u);
  EXPECT_TRUE(a->flags & kPtPolled);
  EXPECT_FALSE(w->flags & kPtPolled);
  EXPECT_TRUE(station_->symbols[a->symbol].flags & kSymPolled);
  // F, L and C of the station, and this one.
  EXPECT_EQ(station_->count, 4);
}

TEST_F(PointTest, ATypeIsFoundByAFirstRead) {
  Connect();
  ClearWire();
  int type = 0;
  HDB h;
  HPROT p = Create(topic_, "S.9", &h, &type);
  ASSERT_TRUE(p);
  EXPECT_EQ(type, PT_REAL);
  EXPECT_EQ(WireLines(), (std::vector<std::string>{Sent(">5R0S9:")}));
  EXPECT_TRUE(toolkit_.deliveries.empty());  // nothing is delivered during the search
  EXPECT_EQ(station_->typeSearch, 0);
  // Once advised, the value read is delivered at once.
  engine_->ProtActivatePoint(topic_, p);
  RunFor(20);
  ASSERT_FALSE(toolkit_.To(h).empty());
  EXPECT_FLOAT_EQ(toolkit_.To(h)[0].value.real, 2.5f);

  // A point the slave refuses has no type: no point.
  toolkit_.log.clear();
  EXPECT_EQ(Create(topic_, "V.77"), nullptr);
  EXPECT_TRUE(toolkit_.Logged("Unable to determine datatype for 'V.77'"));
  // Data already typed needs no read.
  ClearWire();
  EXPECT_TRUE(Create(topic_, "s.9", nullptr, &type));
  EXPECT_EQ(type, PT_REAL);
  EXPECT_TRUE(WireLines().empty());
}

TEST_F(PointTest, ATypeSearchOfASilentSlaveEndsAfterItsTries) {
  Connect();
  Sim().Command("silent 5 on");
  ClearWire();
  DWORD start = clock_.now;
  EXPECT_EQ(Create(topic_, "S.9"), nullptr);
  EXPECT_EQ(WireLines().size(), 3u);
  EXPECT_GE(clock_.now - start, 1500u);
  EXPECT_LT(clock_.now - start, 4000u);
}

TEST_F(PointTest, ATypeSearchOnALineThatIsNotOpenGivesUpAtOnce) {
  // A dial-up line while its modem dials: no device yet, state Connecting.
  ClearWire();
  tqv::serial::Port* device = port_->line;
  port_->line = nullptr;
  port_->state = PortState::kConnecting;
  DWORD start = clock_.now;
  EXPECT_EQ(Create(topic_, "S.9"), nullptr);
  EXPECT_EQ(clock_.now, start);
  EXPECT_EQ(port_->state, PortState::kConnecting);  // not sent to Error by a read of no device
  port_->line = device;
  port_->state = PortState::kReady;
  EXPECT_TRUE(WireLines().empty());
}

TEST_F(PointTest, NoValueWhileAPokeIsPendingAndTheWrittenValueIsReadBack) {
  Connect();
  HDB h;
  HPROT p = Advise(topic_, "SI1.5", &h);
  RunFor(20);
  ASSERT_EQ(toolkit_.To(h).size(), 1u);
  EXPECT_EQ(toolkit_.To(h)[0].value.integer, 7);
  // The next read goes out; the client pokes before its reply arrives.
  ASSERT_TRUE(RunUntil([&] { return WireLines().size() >= 4; }, 1500, 10));
  PTVALUE v{};
  v.integer = 42;
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, p, v), 1);
  RunFor(100);
  auto lines = WireLines();
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[3], Sent(">5R1S5:"));
  EXPECT_EQ(lines[4], Sent(">5W1S5:42:"));
  EXPECT_EQ(lines[5], Sent(">5R1S5:"));
  auto got = toolkit_.To(h);
  // The read that answered while the write was pending delivered nothing.
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[1].value.integer, 42);
  EXPECT_EQ(Sim().Point(5, "1S5"), "42");
}

TEST_F(PointTest, PokesToReadOnlyPointsAreRefused) {
  Connect();
  for (const char* item : {"F", "L"}) {
    toolkit_.log.clear();
    HPROT p = Advise(topic_, item);
    EXPECT_EQ(engine_->ProtNewValueForDevice(topic_, p, toolkit_.Message("x")), 0) << item;
    ASSERT_EQ(toolkit_.log.size(), 1u);
    EXPECT_EQ(toolkit_.log[0], std::string("COM1: Slave:5, point:0") + item + "0, is read-only, poke rejected");
  }
  // A write-only point is written though it is never read.
  HPROT w = Advise(topic_, "SI.3W");
  PTVALUE v{};
  v.integer = 9;
  EXPECT_EQ(engine_->ProtNewValueForDevice(topic_, w, v), 1);
  RunFor(50);
  EXPECT_EQ(Sim().Point(5, "0S3"), "9");
  EXPECT_EQ(engine_->ProtNewValueForDevice(topic_, kStatusPointHandle, v), 0);
}

TEST_F(PointTest, MessagePokesAreEscapedAndDiscretePokesTakeTheLowByte) {
  Connect();
  Sim().Command("point 5 2M4 old\npoint 5 0I1 0");
  HPROT m = Advise(topic_, "MM2.4");
  HPROT d = Advise(topic_, "ID.1");
  RunFor(50);
  ClearWire();
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, m, toolkit_.Message("A:B")), 1);
  PTVALUE v{};
  v.discrete = 0x101;
  ASSERT_EQ(engine_->ProtNewValueForDevice(topic_, d, v), 1);
  RunFor(100);
  auto lines = WireLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sent(">5W2M4:A$3AB:")), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sent(">5W0I1:1:")), lines.end());
  EXPECT_EQ(Sim().Point(5, "2M4"), "A:B");
}

TEST_F(PointTest, TwoTopicsReadSharedDataAtTheShorterInterval) {
  Topic* fast = TopicFor(port_, 5, 300);
  Connect();
  HDB a, b;
  HPROT pa = Advise(topic_, "SI.2", &a);
  Advise(fast, "SI.2", &b);
  RunFor(20);
  const Symbol& s = station_->symbols[static_cast<Point*>(pa)->symbol];
  EXPECT_EQ(s.interval, 300);
  EXPECT_EQ(s.activePoints, 2);
  ClearWire();
  RunFor(3000);
  auto lines = WireLines();
  long reads = std::count(lines.begin(), lines.end(), Sent(">5R0S2:"));
  EXPECT_GE(reads, 9);
  EXPECT_LE(reads, 11);
  // Both clients get every value.
  EXPECT_EQ(toolkit_.To(a).size(), toolkit_.To(b).size());
  // The fast topic goes: back to the slower interval.
  engine_->FreeTopic(fast);
  RunFor(20);
  EXPECT_EQ(s.interval, 1000);
  EXPECT_EQ(s.activePoints, 1);
}

TEST_F(PointTest, DeactivatedAndDeletedPointsStopBeingRead) {
  Connect();
  HPROT p = Advise(topic_, "SI.2");
  RunFor(20);
  EXPECT_EQ(station_->activeSymbols, 1);
  EXPECT_EQ(engine_->ProtDeactivatePoint(topic_, p), 1);
  EXPECT_EQ(engine_->ProtDeactivatePoint(topic_, p), 0);
  RunFor(20);
  EXPECT_EQ(station_->activeSymbols, 0);
  ClearWire();
  RunFor(2000);
  EXPECT_TRUE(WireLines().empty());
  EXPECT_EQ(engine_->ProtActivatePoint(topic_, p), 1);
  EXPECT_EQ(engine_->ProtActivatePoint(topic_, p), 0);
  EXPECT_EQ(engine_->ProtDeletePoint(topic_, p), 1);
  RunFor(20);
  EXPECT_EQ(station_->activeSymbols, 0);
  EXPECT_TRUE(topic_->points.empty());
}

}  // namespace
}  // namespace qrbbus::testing
