// Stations: a silent slave is lost and retried, comes back; events are
// logged, filed and applied by the slave type; the status word is cleared
// after events 0E50 and 0E51; events are read every third poll when their
// rate is 0.
#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>

#include "platform/profile/profile.h"
#include "platform/testing/planted_names.h"
#include "platform/testing/test_files.h"
#include "qrbbus/app/tests/engine_harness.h"
#include "qrbbus/app/tests/wire_helpers.h"

namespace qrbbus::testing {
namespace {

class StationTest : public EngineTest {
 protected:
  InterfaceSettings WithEventFile() {
    InterfaceSettings s = Settings();
    s.eventFile = "C:\\QRB\\EVENT.LOG";
    return s;
  }
  void Open(const std::string& script, const InterfaceSettings& s) {
    AddLine("COM1", script);
    port_ = OpenPort("COM1", s);
    topic_ = TopicFor(port_, 5);
    station_ = topic_->station;
  }
  std::string EventFile() { return tqv::testing::ReadFile(machine_.driveC() / "qrb" / "EVENT.LOG"); }
  Port* port_ = nullptr;
  Topic* topic_ = nullptr;
  Station* station_ = nullptr;
};

// A read without a reply holds the slave's other points back for twice the
// reply time-out while its answer may still come. A silent slave with
// points on two channels is still declared lost: at most that wait later
// than one whose single point is read again at once.
TEST_F(StationTest, ASilentSlaveWithSeveralPointsIsStillLost) {
  Open(std::string(kSlave5) + "point 5 1S2 7\n", Settings());
  HDB same = 0, other = 0;
  Advise(topic_, "SI.2", &same);
  Advise(topic_, "SI1.2", &other);
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected && !toolkit_.To(other).empty(); }, 3000));
  Sim().Command("silent 5 on");
  DWORD silentAt = clock_.now;
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationLost; }, 20000));
  EXPECT_GE(clock_.now - silentAt, 5u * 500u);
  EXPECT_LE(clock_.now - silentAt, 5u * 500u + 2000u + 2u * 500u);
}

TEST_F(StationTest, ASilentSlaveIsLostRetriedEveryThirtySecondsAndComesBack) {
  log_.switches().showEvents = true;
  Open(kSlave5, WithEventFile());
  HDB status;
  Create(topic_, "STATUS", &status);
  engine_->ProtActivatePoint(topic_, kStatusPointHandle);
  HDB h;
  Advise(topic_, "SI.2", &h);
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  RunFor(50);
  ASSERT_FALSE(toolkit_.To(status).empty());
  EXPECT_EQ(toolkit_.To(status).back().value.integer, 1);
  EXPECT_TRUE(toolkit_.Logged("COM1: Connection established with slave:5"));
  EXPECT_NE(EventFile().find(" 0E54\r\n"), std::string::npos);

  Sim().Command("silent 5 on");
  DWORD silentAt = clock_.now;
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationLost; }, 10000));
  // Five reply time-outs of silence (the unanswered read takes three of them).
  EXPECT_GE(clock_.now - silentAt, 5u * 500u);
  EXPECT_LE(clock_.now - silentAt, 5u * 500u + 2000u);
  EXPECT_TRUE(toolkit_.Logged("COM1: Connection lost with slave:5"));
  RunFor(20);
  EXPECT_EQ(toolkit_.To(status).back().value.integer, 0);
  std::string file = EventFile();
  size_t lost = file.find(" 0E53\r\n");
  ASSERT_NE(lost, std::string::npos) << file;
  size_t lineStart = file.rfind('\n', lost) + 1;
  std::string line = file.substr(lineStart, lost + 7 - lineStart);
  EXPECT_TRUE(std::regex_match(line, std::regex(R"(COM1 5 03/05/24 10:2\d:\d\d \d\d\.\d\d\d 0E53\r\n)"))) << line;

  // While lost: only the identification, once every 30 s, never retried.
  ClearWire();
  RunFor(65000, 100);
  auto wire = Wire();
  ASSERT_EQ(wire.size(), 2u);
  EXPECT_EQ(wire[0].second, Sent(">5RF:"));
  EXPECT_EQ(wire[1].second, Sent(">5RF:"));
  EXPECT_NEAR(double(wire[1].first - wire[0].first), 30000.0, 200.0);

  // Back: connected again at the next identification read.
  Sim().Command("silent 5 off");
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 31000, 100));
  RunFor(50);
  EXPECT_EQ(toolkit_.To(status).back().value.integer, 1);
  EXPECT_EQ(toolkit_.CountLogged("COM1: Connection established with slave:5"), 2);
  file = EventFile();
  EXPECT_GT(file.rfind(" 0E54\r\n"), file.find(" 0E53\r\n"));
  EXPECT_TRUE(toolkit_.Logged("COM1: Slave:5, received event:'"));
}

TEST_F(StationTest, EventFiftyClearsTheStatusWordOnChannelZeroOnly) {
  Open(std::string(kSlave5) + "point 5 C 17\nevent 5 12.345 1E50\n", Settings());
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  RunFor(100);
  EXPECT_EQ(Sim().Point(5, "C"), "17");
  EXPECT_TRUE(station_->writeQueue.empty());

  Sim().Command("event 5 12.345 0E50");
  station_->symbols[station_->lSymbol].countdown = 0;
  RunFor(100);
  auto lines = WireLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sent(">5WC:0:")), lines.end());
  EXPECT_EQ(Sim().Point(5, "C"), "0");
}

TEST_F(StationTest, SlaveTypesApplyEventsToPoints) {
  const char* pointer = "C:\\WINDOWS\\QRBBUS.ini";
  WritePrivateProfileStringA("Slave VKX720", "Events", "1", pointer);
  WritePrivateProfileStringA("Slave VKX720", "Event1", "*E5,*S3=?,1S4=7", pointer);
  log_.switches().showEvents = true;
  Open(std::string(kSlave5) + "point 5 2S3 33\npoint 5 1S4 4\n", WithEventFile());
  HDB h3, h4;
  Advise(topic_, "SI2.3", &h3);
  Advise(topic_, "SI1.4", &h4);
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  RunFor(100);
  ASSERT_EQ(station_->slaveType, engine_->slaveTypes().Find("VKX720", pointer));
  // Both points are event-related now: read at the topic's event interval.
  EXPECT_EQ(station_->symbols[engine_->FindSymbol(*station_, 2, 'S', 3)].interval, 60000);
  size_t before3 = toolkit_.To(h3).size();
  ClearWire();

  Sim().Command("event 5 12.345 2E5");
  station_->symbols[station_->lSymbol].countdown = 0;
  RunFor(100);
  // S3 of the event's channel is read at once; S4 of channel 1 is set to 7.
  auto lines = WireLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), Sent(">5R2S3:")), lines.end());
  EXPECT_EQ(toolkit_.To(h3).size(), before3 + 1);
  EXPECT_EQ(toolkit_.To(h4).back().value.integer, 7);
  EXPECT_TRUE(toolkit_.Logged("COM1: Slave:5, received event:'12.345 2E5', point:2S3=Up, point:1S4=7"));
  EXPECT_NE(EventFile().find(" 12.345 2E5\r\n"), std::string::npos);
}

TEST_F(StationTest, QEventsAreLoggedButNotFiled) {
  log_.switches().showEvents = true;
  std::filesystem::create_directories(machine_.driveC() / "qrb");
  tqv::testing::WriteFile(machine_.driveC() / "qrb" / "EVENT.LOG", "earlier line\r\n");
  Open(std::string(kSlave5) + "event 5 12.345 0Q9\nevent 5 12.400 3E7\n", WithEventFile());
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  RunFor(100);
  EXPECT_TRUE(toolkit_.Logged("COM1: Slave:5, received event:'12.345 0Q9'"));
  EXPECT_TRUE(toolkit_.Logged("COM1: Slave:5, received event:'12.400 3E7'"));
  std::string file = EventFile();
  EXPECT_EQ(file.rfind("earlier line\r\n", 0), 0u) << file;  // appended to what was there
  EXPECT_EQ(file.find("0Q9"), std::string::npos);
  EXPECT_NE(file.find(" 12.400 3E7\r\n"), std::string::npos);
}

TEST_F(StationTest, EventRateZeroReadsEventsEveryThirdPoll) {
  InterfaceSettings s = Settings();
  s.eventUpdateRate = 0;
  Open(kSlave5, s);
  topic_->updateInterval = 10;
  Advise(topic_, "SI.2");
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  ClearWire();
  RunFor(400);
  auto lines = WireLines();
  ASSERT_GE(lines.size(), 9u);
  size_t first = std::find(lines.begin(), lines.end(), Sent(">5RL:")) - lines.begin();
  for (size_t i = first; i < lines.size(); ++i)
    EXPECT_EQ(lines[i], (i - first) % 3 == 0 ? Sent(">5RL:") : Sent(">5R0S2:")) << i;
}

TEST_F(StationTest, AnEventFileThatCannotBeOpenedIsReported) {
  log_.switches().showEvents = true;
  InterfaceSettings s = Settings();
  s.eventFile = "C:\\no such folder\\EVENT.LOG";
  Open(kSlave5, s);
  ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
  EXPECT_TRUE(toolkit_.Logged("The system cannot find the path specified."));
  EXPECT_TRUE(toolkit_.Logged("Can't open file:\"C:\\no such folder\\EVENT.LOG\", error code:3"));
}

// The event file is a setting a person types: a link there is the
// person's choice and leads to the file that gets the lines. But only a
// regular file is written: a pipe put under the name is refused at once
// and said so, never waited on, and the port goes on.
TEST_F(StationTest, TheEventFileIsOnlyARegularFileNeverAPipeWaitedOn) {
  log_.switches().showEvents = true;
  const auto folder = machine_.driveC() / "qrb";
  std::filesystem::create_directories(folder);
  const auto other = folder / "other.txt";
  int n = 0;
  for (const auto& c : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(c.name);
    const std::string com = "COM" + std::to_string(++n);
    const std::string name = "EVENT" + std::to_string(n) + ".LOG";
    tqv::testing::WriteFile(other, "kept\r\n");
    ASSERT_TRUE(c.plant(folder / name, other));
    InterfaceSettings s = Settings();
    s.eventFile = "C:\\QRB\\" + name;
    AddLine(com, std::string(kSlave5) + "event 5 12.400 3E7\n");
    Topic* topic = TopicFor(OpenPort(com, s), 5);
    bool logged = false;
    EXPECT_TRUE(tqv::testing::WriteEndsByItself(folder / name, [&] {
      logged = RunUntil([&] { return toolkit_.Logged("COM" + std::to_string(n) + ": Slave:5, received event:'12.400 3E7'"); },
                        3000);
      RunFor(100);
    })) << "the event file waits on the pipe";
    EXPECT_TRUE(logged);
    EXPECT_EQ(topic->station->state, kStationConnected);
    EXPECT_EQ(std::filesystem::symlink_status(folder / name).type(), c.stays);
    if (c.stays == std::filesystem::file_type::symlink) {
      const std::string file = tqv::testing::ReadFile(other);
      EXPECT_EQ(file.rfind("kept\r\n", 0), 0u) << file;
      EXPECT_NE(file.find(" 12.400 3E7\r\n"), std::string::npos) << file;
    } else {
      EXPECT_EQ(tqv::testing::ReadFile(other), "kept\r\n");
      EXPECT_TRUE(toolkit_.Logged("Access is denied."));
      EXPECT_TRUE(toolkit_.Logged("Can't open file:\"C:\\QRB\\" + name + "\", error code:5"));
    }
  }
}

}  // namespace
}  // namespace qrbbus::testing
