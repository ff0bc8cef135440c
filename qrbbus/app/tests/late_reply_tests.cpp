// A slave that answers later than the reply time-out: a reply carries its
// slave's address but not the point it answers, so a reply to a request's
// earlier transmission that comes after the request was completed would be
// taken for the next request to that slave, one point's value shown as
// another's. The engine runs here on the system clock (the simulator's
// delay is real time), so replies really come late.
#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/text/numbers.h"
#include "qrbbus/app/tests/engine_harness.h"
#include "qrbbus/app/tests/wire_helpers.h"

namespace qrbbus::testing {
namespace {

class LateReplyTest : public EngineTest {
 protected:
  // The engine on the harness's clock moved on in real time.
  bool RunRealUntil(const std::function<bool()>& pred, int maxMs) {
    return TickInRealTime(
        [this](DWORD dt) {
          clock_.now += dt;
          engine_->ProtocolStep(dt);
        },
        pred, maxMs);
  }
};

// Two points of slave 5 read by messages of their own; once the slave answers
// 400 ms late (reply time-out 300 ms, two retries) each read goes out twice,
// and the answer to its second transmission comes after it was completed.
TEST_F(LateReplyTest, ALateReplyIsNotTakenForTheNextRequestToTheSlave) {
  AddLine("COM1", std::string(kSlave5) + "point 5 0S9 9.25\n");
  InterfaceSettings s = Settings();
  s.replyTimeout = 300;
  s.retries = 2;
  Port* port = OpenPort("COM1", s);
  ASSERT_TRUE(port);
  Topic* topic = TopicFor(port, 5, 100);
  HDB s1 = 0;
  HDB s9 = 0;
  Advise(topic, "SR.1", &s1);
  Advise(topic, "SR.9", &s9);
  ASSERT_TRUE(RunRealUntil([&] { return !toolkit_.To(s1).empty() && !toolkit_.To(s9).empty(); }, 5000));

  Sim().Command("delay 400");
  size_t from1 = toolkit_.To(s1).size();
  size_t from9 = toolkit_.To(s9).size();
  RunRealUntil([&] { return toolkit_.To(s1).size() >= from1 + 3 && toolkit_.To(s9).size() >= from9 + 3; }, 20000);

  auto expectOnly = [&](HDB h, float value, const char* item) {
    auto got = toolkit_.To(h);
    ASSERT_FALSE(got.empty()) << item;
    for (const auto& d : got) EXPECT_FLOAT_EQ(d.value.real, value) << item << " got another point's value";
  };
  expectOnly(s1, 1.5f, "SR.1");
  expectOnly(s9, 9.25f, "SR.9");
  // Both points are still read while the slave answers late.
  EXPECT_GE(toolkit_.To(s1).size(), from1 + 3);
  EXPECT_GE(toolkit_.To(s9).size(), from9 + 3);
}

// On the harness's own clock: slave 5 lets the first transmission of a read
// go unanswered and answers the second, so the answer to the first may still
// come. Slave 5 is asked nothing for twice the reply time-out; slave 7 on the
// same line is read meanwhile.
TEST_F(LateReplyTest, AfterAnAnswerToARepeatedRequestItsSlaveWaitsAndTheOthersGoOn) {
  AddLine("COM1", std::string(kSlave5) + "slave 7 id C\npoint 7 0S1 7\n");
  Port* port = OpenPort("COM1");  // reply time-out 500 ms
  ASSERT_TRUE(port);
  Topic* t5 = TopicFor(port, 5, 100);
  Topic* t7 = TopicFor(port, 7, 100);
  HDB s5 = 0;
  HDB s7 = 0;
  Advise(t5, "SR.1", &s5);
  Advise(t7, "SR.1", &s7);
  ASSERT_TRUE(RunUntil([&] { return !toolkit_.To(s5).empty() && !toolkit_.To(s7).empty(); }, 3000));
  Sim().Command("rule 5 read 0S1 silent times 1");
  ClearWire();
  RunFor(3000);

  const std::string read5 = Sent(">5R0S1:");
  auto wire = Wire();
  size_t second = 0;  // the answered transmission
  while (second + 1 < wire.size() && !(wire[second].second == read5 && wire[second + 1].second == read5)) ++second;
  ASSERT_LT(second + 1, wire.size()) << "no read of slave 5 went out twice";
  ++second;
  const DWORD answered = wire[second].first;
  bool sevenMeanwhile = false;
  std::optional<DWORD> nextTo5;
  for (size_t i = second + 1; i < wire.size(); ++i) {
    if (wire[i].second.rfind(">7R", 0) == 0 && wire[i].first < answered + 1000) sevenMeanwhile = true;
    if (wire[i].second.rfind(">5R", 0) == 0 && !nextTo5) nextTo5 = wire[i].first;
  }
  EXPECT_TRUE(sevenMeanwhile);
  ASSERT_TRUE(nextTo5.has_value()) << "slave 5 was never asked again";
  EXPECT_GE(*nextTo5, answered + 1000);
  EXPECT_LE(*nextTo5, answered + 1000 + 200);
  EXPECT_FALSE(toolkit_.Logged("No reply from slave:5"));
}

// A passthrough's answer comes from the address in its text, not from the
// slave of the DIRECT point that sent it. Slave 5 holds the DIRECT point,
// slave 7 is read every 100 ms, slave 8 has no station; one request is
// answered 500 ms late (reply time-out 300 ms, one try), and whatever asks
// the same address next must not take that answer for its own.
TEST_F(LateReplyTest, ALateAnswerIsNotTakenAcrossAPassthrough) {
  struct Case {
    const char* name;
    const char* rule;              // the request answered late
    std::vector<const char*> pokes;  // passthrough texts poked to slave 5's DIRECT
    const char* pokeAfter;         // poked once the simulator got this line ("": at once)
    bool watchDirect;              // what is checked: the DIRECT point, or 7's SR.1
    const char* want;              // every value it gets
  };
  const Case cases[] = {
      {"a late passthrough answer is not taken for its target's read", "rule 7 read 0S9 late 500 times 1",
       {">7R0S9:"}, "", false, "7"},
      {"a late passthrough answer is not taken for the next passthrough to it", "rule 8 read 0S1 late 500 times 1",
       {">8R0S1:", ">8R0S2:"}, "", true, "<8D:82:"},
      {"a late read answer is not taken for a passthrough to its slave", "rule 7 read 0S1 late 500 times 1",
       {">7R0S9:"}, ">7R0S1:", true, "<7D:99:"},
  };
  int line = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string com = "COM" + std::to_string(++line);  // a line of its own
    AddLine(com, std::string(kSlave5) +
                        "slave 7 id C\npoint 7 0S1 7\npoint 7 0S9 99\n"
                        "slave 8 id C\npoint 8 0S1 81\npoint 8 0S2 82\n");
    InterfaceSettings settings = Settings();
    settings.replyTimeout = 300;
    settings.retries = 0;
    Port* port = OpenPort(com, settings);
    ASSERT_TRUE(port);
    Topic* t5 = TopicFor(port, 5, 100);
    Topic* t7 = TopicFor(port, 7, 100);
    HDB direct = 0;
    HDB s7 = 0;
    HPROT directPoint = Advise(t5, "DIRECT", &direct);
    Advise(t7, "SR.1", &s7);
    ASSERT_TRUE(RunRealUntil([&] { return toolkit_.To(s7).size() >= 2; }, 5000));
    Sim(com).ClearTranscript();
    Sim(com).Command(c.rule);
    const size_t from = toolkit_.To(c.watchDirect ? direct : s7).size();
    bool poked = false;
    auto poke = [&] {
      if (poked) return;
      if (*c.pokeAfter) {
        auto lines = Sim(com).Lines();
        if (std::find(lines.begin(), lines.end(), Sent(c.pokeAfter)) == lines.end()) return;
      }
      for (const char* text : c.pokes)
        ASSERT_EQ(engine_->ProtNewValueForDevice(t5, directPoint, toolkit_.Message(text)), 1);
      poked = true;
    };
    // Until the watched point got three values (the DIRECT point one), and
    // the late answer has come.
    const size_t enough = c.watchDirect ? 1 : 3;
    TickInRealTime(
        [&](DWORD dt) {
          poke();
          clock_.now += dt;
          engine_->ProtocolStep(dt);
        },
        [&] { return toolkit_.To(c.watchDirect ? direct : s7).size() >= from + enough; }, 5000);
    RunRealUntil([] { return false; }, 600);
    auto got = toolkit_.To(c.watchDirect ? direct : s7);
    ASSERT_GE(got.size(), from + enough);
    for (size_t i = from; i < got.size(); ++i) {
      std::string value = c.watchDirect ? got[i].text : tqv::text::FormatFloat(got[i].value.real);
      EXPECT_EQ(value, c.want) << "another request's answer";
    }
    engine_->FreePort(port);
  }
}

}  // namespace
}  // namespace qrbbus::testing
