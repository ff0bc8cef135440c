// The engine talks through tqv-ptypair, throttled to 9600 bit/s, to the
// tqv-qrbsim program on the pair's other side, on the system clock: values
// arrive, the simulator's transcript file holds the requests, and the line
// takes its time.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/process/process.h"
#include "platform/serial/port_map.h"
#include "platform/testing/test_files.h"
#include "qrbbus/app/tests/engine_harness.h"
#include "tools/qrbsim/simulator.h"

namespace qrbbus::testing {
namespace {

namespace fs = std::filesystem;

// The value of "key=" in a file a program writes whole, once it is there.
std::string WaitForValue(const fs::path& file, const std::string& key) {
  for (int i = 0; i < 500; ++i) {
    if (fs::exists(file)) {
      std::ifstream in(file);
      std::string line;
      while (std::getline(in, line)) {
        if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return {};
}

// The line of these tests: 9600 bit/s, no time sync, no event file.
InterfaceSettings LineSettings() {
  InterfaceSettings s;
  s.bitRate = 9600;
  s.timeSyncRate = 0;
  s.syncOnTimechange = 0;
  s.eventFile.clear();
  return s;
}

class Program {
 public:
  explicit Program(const std::string& name, std::vector<std::string> args) {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / name).string();
    info.args = std::move(args);
    process_ = tqv::process::Process::Start(info);
    EXPECT_TRUE(process_) << name;
  }
  ~Program() {
    if (process_ && process_->Running()) process_->Terminate(0);
  }

 private:
  std::optional<tqv::process::Process> process_;
};

TEST(QrbLine, EngineReadsThroughAThrottledPairFromTheSimulatorProgram) {
  tqv::testing::FreshMachine machine;
  fs::path dir = machine.root() / "line";
  fs::create_directories(dir);
  tqv::testing::WriteFile(dir / "slaves.txt",
                          "slave 5 id VKX720\npoint 5 0S1 1.5\npoint 5 0S2 2\npoint 5 0S3 0\n");
  Program pair("tqv-ptypair", {"--info", (dir / "pair.info").string(), "--bitrate", "9600"});
  std::string a = WaitForValue(dir / "pair.info", "a");
  std::string b = WaitForValue(dir / "pair.info", "b");
  ASSERT_FALSE(a.empty());
  Program sim("tqv-qrbsim", {"--device", b, "--config", (dir / "slaves.txt").string(), "--transcript",
                             (dir / "transcript.txt").string(), "--info", (dir / "sim.info").string()});
  ASSERT_EQ(WaitForValue(dir / "sim.info", "device"), b);
  ASSERT_TRUE(tqv::serial::MapPort(a, "COM1"));

  FakeToolkit toolkit;
  QrbLog log;
  BusConfig config(log);
  config.Load("/D:C:\\QRBBUS.INI");
  SystemClock clock;
  QrbEngine engine(toolkit, log, config, clock);
  InterfaceSettings s = LineSettings();
  Port* port = engine.CreatePort("COM1", &s);
  ASSERT_TRUE(port);
  Station* station = engine.MakeStation(*port, 5);
  Topic* topic = engine.AddTopic(*station, 1, 1000);
  int type = 0;
  HPROT points[3] = {engine.ProtCreatePoint(topic, 1, "SR.1", &type), engine.ProtCreatePoint(topic, 2, "SI.2", &type),
                     engine.ProtCreatePoint(topic, 3, "SR.3", &type)};
  for (HPROT p : points) engine.ProtActivatePoint(topic, p);

  auto start = std::chrono::steady_clock::now();
  TickInRealTime([&engine](DWORD dt) { engine.ProtocolStep(dt); }, [&toolkit] { return !toolkit.To(3).empty(); },
                 20000);
  double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  ASSERT_EQ(toolkit.To(1).size(), 1u);
  EXPECT_FLOAT_EQ(toolkit.To(1)[0].value.real, 1.5f);
  EXPECT_EQ(toolkit.To(2)[0].value.integer, 2);
  // Three exchanges of about 60 bytes at 960 bytes a second.
  EXPECT_GE(ms, 50.0);
  std::string transcript = tqv::testing::ReadFile(dir / "transcript.txt");
  EXPECT_NE(transcript.find(" >5RF:25\n"), std::string::npos) << transcript;
  EXPECT_NE(transcript.find(" >5R0S1/3:2D\n"), std::string::npos) << transcript;
}

// A slave that answers one read after the reply time-out: that late answer
// belongs to a request that was given up, never to the next request to the
// same slave, whose point would show the other point's value.
TEST(QrbLine, ALateReplyIsNotTakenAsTheAnswerToTheNextRequest) {
  tqv::testing::FreshMachine machine;
  // Slave 0 is connected from the start; its two points lie on two
  // channels, so each is read by a message of its own. The first read is
  // answered after a second, long after the reply time-out of 500 ms; every
  // other one at once.
  qrbsim::Simulator sim;
  std::string error;
  ASSERT_TRUE(sim.Command("slave 0\npoint 0 0S1 11\npoint 0 1S1 22\ndelay 1000\n", &error)) << error;
  sim.Start();
  ASSERT_TRUE(tqv::serial::MapPort(sim.devicePath(), "COM1"));

  FakeToolkit toolkit;
  QrbLog log;
  BusConfig config(log);
  config.Load("/D:C:\\QRBBUS.INI");
  log.switches().showErrors = true;
  log.SetToolkitLog([&toolkit](std::string_view t) { toolkit.Log(t); });
  SystemClock clock;
  QrbEngine engine(toolkit, log, config, clock);
  InterfaceSettings s = LineSettings();
  s.replyTimeout = 500;
  s.retries = 0;
  Port* port = engine.CreatePort("COM1", &s);
  ASSERT_TRUE(port);
  Station* station = engine.MakeStation(*port, 0);
  Topic* topic = engine.AddTopic(*station, 1, 1000);
  int type = 0;
  HPROT points[2] = {engine.ProtCreatePoint(topic, 1, "SR.1", &type), engine.ProtCreatePoint(topic, 2, "SR1.1", &type)};
  for (HPROT p : points) engine.ProtActivatePoint(topic, p);

  // The first request keeps its late answer, the next ones are answered at
  // once. Runs until the point read next has had a value (the point read
  // late has none for a minute: it is in error) or the deadline.
  bool lateOnlyOnce = false;
  HDB lateItem = 0, nextItem = 0;
  TickInRealTime(
      [&](DWORD dt) {
        if (!lateOnlyOnce) {
          const std::vector<std::string> wire = sim.Lines();
          if (!wire.empty()) {
            lateOnlyOnce = sim.Command("delay 0\n", &error);
            lateItem = wire[0].find(">0R0S1") != std::string::npos ? 1 : 2;
            nextItem = 3 - lateItem;
          }
        }
        engine.ProtocolStep(dt);
      },
      [&] { return nextItem != 0 && !toolkit.To(nextItem).empty(); }, 8000);
  ASSERT_TRUE(lateOnlyOnce) << error;
  const bool firstWasChannel0 = lateItem == 1;
  const float nextValue = firstWasChannel0 ? 22.0f : 11.0f;
  for (const auto& d : toolkit.To(nextItem)) EXPECT_FLOAT_EQ(d.value.real, nextValue) << "item " << nextItem;
  for (const auto& d : toolkit.To(lateItem)) EXPECT_FLOAT_EQ(d.value.real, firstWasChannel0 ? 11.0f : 22.0f);
  ASSERT_FALSE(toolkit.To(nextItem).empty());
  EXPECT_TRUE(toolkit.Logged("COM1: Unexpected message received from slave:0"));
}

}  // namespace
}  // namespace qrbbus::testing
