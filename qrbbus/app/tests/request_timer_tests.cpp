// The request timer across gaps in the protocol steps: a suspended and
// resumed protocol (also a paused and continued service), a tick that comes
// late. A request that goes out in the first step after the gap is charged
// nothing of the time before it was sent: it is not sent again while the
// slave's answer is still due, so the line never carries two requests at
// once and no answered request is repeated.
#include <string>
#include <vector>

#include "qrbbus/app/tests/engine_harness.h"
#include "qrbbus/app/tests/wire_helpers.h"

namespace qrbbus::testing {
namespace {

class RequestTimerTest : public EngineTest {
 protected:
  // COM1 with slave 5 answering after 50 ms, its events read every 200 ms
  // and its status word every 100 ms: short-form reads, which go out at
  // once.
  void Connect() {
    AddLine("COM1", std::string(kSlave5) + "delay 50\n");
    InterfaceSettings s = Settings();
    s.eventUpdateRate = 200;
    port_ = OpenPort("COM1", s);
    topic_ = TopicFor(port_, 5, 100);
    station_ = topic_->station;
    Advise(topic_, "C");
    ASSERT_TRUE(RunUntil([&] { return station_->state == kStationConnected; }, 2000));
    RunFor(300);
  }
  // Steps until a request went out in the last step: its answer is read in
  // the next one, which then sends the next request.
  void UntilARequestJustWentOut() {
    ASSERT_TRUE(RunUntil(
        [&] {
          auto wire = Wire();
          return port_->request.state == RequestState::kSent && !wire.empty() && wire.back().first == clock_.now;
        },
        1000));
  }

  // Each request went out in a step of its own: the one before it had been
  // answered (the harness has every answer waiting before the next step, and
  // a step reads its line before it sends).
  void ExpectOneRequestAtATime(size_t from, const char* what) {
    auto wire = Wire();
    ASSERT_GT(wire.size(), from + 3) << what;
    for (size_t i = from + 1; i < wire.size(); ++i)
      EXPECT_LT(wire[i - 1].first, wire[i].first)
          << what << ": " << wire[i - 1].second << " and " << wire[i].second << " went out together";
    EXPECT_FALSE(toolkit_.Logged("No reply from slave")) << what;
    EXPECT_FALSE(toolkit_.Logged("Unexpected message received")) << what;
    EXPECT_EQ(station_->state, kStationConnected) << what;
  }

  Port* port_ = nullptr;
  Topic* topic_ = nullptr;
  Station* station_ = nullptr;
};

// The gap falls between a request and the step that reads its answer; that
// step sends the next request at once.
TEST_F(RequestTimerTest, ARequestSentAfterAGapIsNotTimedOutByTheGap) {
  struct Case {
    const char* what;
    DWORD gap;     // ms without a protocol step
    bool resumed;  // the host reports the resumption (a suspended protocol)
    DWORD late;    // the step after the gap is given this length
  } cases[] = {
      {"suspend and resume", 2000, true, 10},
      {"suspended, resumption not reported", 2000, false, 10},
      {"a tick held back past the reply time-out", 0, false, 800},
  };
  Connect();
  for (const Case& c : cases) {
    UntilARequestJustWentOut();
    size_t from = Wire().size() - 1;
    clock_.now += c.gap;
    if (c.resumed) engine_->ProtocolResumed();
    Step(c.late);
    // The answer was read and the next request went out in the same step.
    ASSERT_GT(Wire().size(), from + 1) << c.what;
    RunFor(1500);
    ExpectOneRequestAtATime(from, c.what);
  }
}

}  // namespace
}  // namespace qrbbus::testing
