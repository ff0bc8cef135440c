// The simulator's slaves answer requests as the bus format says, and its
// line frames, paces and records what goes over the pseudo-terminal.
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/pty.h"
#include "tools/qrbsim/sim_script.h"
#include "tools/qrbsim/simulator.h"

namespace qrbsim {
namespace {

SlaveModel Model(const char* script) {
  SimState s;
  std::string error;
  EXPECT_TRUE(RunScript(s, script, &error)) << error;
  return s.model;
}

std::string Answer(SlaveModel& m, const std::string& line) {
  auto r = m.Answer(line);
  if (!r) return "(silent)";
  return r->body + (r->badChecksum ? " (bad checksum)" : "");
}

TEST(SlaveModel, AnswersReadsWritesAndEventsByTheFormat) {
  SlaveModel m = Model(
      "slave 5 id VKX 720\n"
      "point 5 0S1 1.5\npoint 5 0S2 2\npoint 5 0S3 0\n"
      "point 5 2M7 A:B\n"
      "event 5 12.345 0E54\nevent 5 12.400 1E50\n");
  struct Case {
    const char* request;
    const char* reply;
  } cases[] = {
      {">5RF:25\r", "<5D:VKX 720:"},
      {">5R0S1/3:XX\r", "<5D:1.5/2/0:"},
      {">5R2M7:XX\r", "<5D:A$3AB:"},
      {">5R0S4:XX\r", "<5N:2:"},
      {">5RC:XX\r", "<5D:0:"},
      {">5RL:XX\r", "<5D:12.345 0E54/12.400 1E50:"},
      {">5RL:XX\r", "<5D::"},
      {">5W0S1/2:7/A$3AB:XX\r", "<5A:"},
      {">5R0S1/2:XX\r", "<5D:7/A$3AB:"},
      {">5RF:26\r", "(silent)"},           // bad checksum
      {">6RF:XX\r", "(silent)"},           // no such slave
      {">900WT:12.071:XX\r", "(silent)"},  // the time broadcast
      // A request begins at its ">": what came before it on the line (a
      // request its sender was killed in the middle of, noise) is no part of it.
      {">5R3V11:06>5RF:25\r", "<5D:VKX 720:"},
      {">5R0S1/3>5R0S2:XX\r", "<5D:A$3AB:"},
      {"#%>5RF:25\r", "<5D:VKX 720:"},
  };
  for (const auto& c : cases) EXPECT_EQ(Answer(m, c.request), c.reply) << c.request;
  EXPECT_EQ(m.Find(5)->points["0S2"], "A:B");
}

TEST(SlaveModel, RulesDecideAnswersForAsLongAsTheyLast) {
  SlaveModel m = Model(
      "slave 5 id X\npoint 5 0S1 1\n"
      "rule 5 read 0S1 nak 3 times 2\n"
      "rule 5 write * ack\n"
      "rule 5 read F badsum times 1\n"
      "rule 5 any 0S9 silent\n"
      "rule 5 read 0S8 raw <5D:raw:XX\\r\\n\n"
      "rule 5 read C late 400 times 1\n");
  EXPECT_EQ(Answer(m, ">5R0S1:XX\r"), "<5N:3:");
  EXPECT_EQ(Answer(m, ">5R0S1/3:XX\r"), "<5N:3:");  // matched by its first point
  EXPECT_EQ(Answer(m, ">5R0S1:XX\r"), "<5D:1:");
  EXPECT_EQ(Answer(m, ">5RF:XX\r"), "<5D:X: (bad checksum)");
  EXPECT_EQ(Answer(m, ">5RF:XX\r"), "<5D:X:");
  EXPECT_EQ(Answer(m, ">5R0S9:XX\r"), "");
  EXPECT_EQ(Answer(m, ">5R0S8:XX\r"), "<5D:raw:XX\r\n");
  auto late = m.Answer(">5RC:XX\r");  // the usual answer, 400 ms later
  ASSERT_TRUE(late);
  EXPECT_EQ(late->body, "<5D:0:");
  EXPECT_EQ(late->lateMs, 400);
  EXPECT_EQ(m.Answer(">5RC:XX\r")->lateMs, 0);
  m.RemoveRules(5);
  EXPECT_EQ(Answer(m, ">5R0S9:XX\r"), "<5N:2:");
}

// A real point that takes two decimals refuses a write with more (NAK 8)
// and keeps its value; fewer are taken.
TEST(SlaveModel, APointRefusesMoreDecimalsThanItTakesWithNakEight) {
  SlaveModel m = Model("slave 5 id X\npoint 5 0S1 1.5\npoint 5 0S2 2\ndecimals 5 0S1 2\n");
  EXPECT_EQ(Answer(m, ">5W0S1:3.142:XX\r"), "<5N:8:");
  EXPECT_EQ(Answer(m, ">5W0S1/2:3.14/7.125:XX\r"), "<5A:");
  EXPECT_EQ(m.Find(5)->points["0S1"], "3.14");
  EXPECT_EQ(Answer(m, ">5W0S0/1:1/3.1416:XX\r"), "<5N:8:");
  EXPECT_EQ(m.Find(5)->points["0S1"], "3.14");
  EXPECT_EQ(Answer(m, ">5W0S1:3:XX\r"), "<5A:");
  SimState s;
  std::string error;
  EXPECT_FALSE(RunScript(s, "decimals 5 0S1 x", &error));
}

TEST(SimScript, BadLinesAreReportedWithTheirNumber) {
  SimState s;
  std::string error;
  EXPECT_FALSE(RunScript(s, "slave 5\nrule 5 read * dance\n", &error));
  EXPECT_NE(error.find("line 2"), std::string::npos) << error;
  EXPECT_FALSE(RunScript(s, "split x 3", &error));
  EXPECT_EQ(UnescapeScriptText("a\\r\\n\\x41\\\\"), "a\r\nA\\");
}

// The other side of the simulator's line, as a test program opens it.
class Line {
 public:
  explicit Line(const std::string& device) : fd_(tqv::testing::OpenTerminal(device)) {}
  void Send(const std::string& s) { ASSERT_TRUE(tqv::testing::WriteAll(fd_.get(), s, 0)); }
  // Reads until the text ends with LF (a whole reply) or time runs out.
  std::string Reply(int timeoutMs = 5000) {
    std::string got;
    tqv::testing::ReadUntil(fd_.get(), &got, timeoutMs, [](const std::string& got) {
      return got.size() >= 2 && got.compare(got.size() - 2, 2, "\r\n") == 0 && got.find('<') != std::string::npos &&
             got.rfind("&\r\n") != got.size() - 3;
    });
    return got;
  }

 private:
  tqv::testing::Descriptor fd_;
};

// The simulator counts a reply once its last write returned, which may be
// after the test has read it: counters are waited for, not read at once.
unsigned long long WaitForCount(const std::function<unsigned long long()>& count, unsigned long long want) {
  for (int i = 0; i < 200 && count() < want; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return count();
}

TEST(Simulator, FramesRepliesAsTheLineIsSetAndRecordsRequests) {
  Simulator sim;
  ASSERT_TRUE(sim.ok());
  ASSERT_TRUE(sim.Command("slave 12 id R\npoint 12 0S1 1.5\npoint 12 0S2 2\npoint 12 0S3 0\n"));
  sim.Start();
  Line line(sim.devicePath());
  line.Send(">12R0S1/3:1B\r");
  EXPECT_EQ(line.Reply(), "<12D:1.5/2/0:53\r\n");

  ASSERT_TRUE(sim.Command("echo on\nnoise x\\x01\namp on\ncontinuation on\nchecksum off"));
  line.Send(">12R0S1:XX\r");
  EXPECT_EQ(line.Reply(), ">12R0S1:XX\rx\x01<1&2D&\r\n:1.5:XX\r\n");

  auto lines = sim.Lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], ">12R0S1/3:1B\r");
  EXPECT_EQ(lines[1], ">12R0S1:XX\r");
  auto t = sim.Transcript();
  EXPECT_LE(t[0].ms, t[1].ms);
  EXPECT_EQ(WaitForCount([&] { return sim.handled(); }, 24), 24u);
}

TEST(Simulator, PacesRepliesAtTheBitRateAndSplitsThem) {
  Simulator sim;
  ASSERT_TRUE(sim.Command("slave 5 id ABCDEFGHIJKLMNOPQRSTUVWXYZ\nbaud 2400\nsplit 4 30"));
  sim.Start();
  Line line(sim.devicePath());
  auto start = std::chrono::steady_clock::now();
  line.Send(">5RF:25\r");
  std::string reply = line.Reply();
  auto ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(reply.substr(0, 31), "<5D:ABCDEFGHIJKLMNOPQRSTUVWXYZ:");
  // 8 request and 35 reply bytes at 2400 bit/s take about 179 ms on the line.
  EXPECT_GE(ms, 150.0);
  EXPECT_EQ(WaitForCount([&] { return sim.sent(); }, reply.size()), reply.size());
}

}  // namespace
}  // namespace qrbsim
