// Two DDE client programs on one topic of QRBBus at once, one of which goes
// (killed with -9, or giving up on its request and ending) while its advise
// loop and a request for a point without a value yet are under way. The
// other goes on getting its own advises and the answer to its own request,
// once; the polling of the gone client's own point stops.
#include "tests/integration/qrbbus/qrbbus_process.h"

#include <signal.h>

#include "platform/testing/wait_until.h"

namespace {

using namespace qrbbus_test;
using tqv::testing::WaitUntil;

constexpr const char* kTwoClientsConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=180000\n"
    "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic T1]\nInterface=COM1\nSlave=5\nUpdateInterval=100\n";

// 1S1 is advised by both clients, 1S2 by the one that goes only, 1S3 is
// requested by both while the slave keeps it to itself. (The engine reads a
// point that never had a value again a minute after its reads went
// unanswered; the requests wait longer than that.)
constexpr const char* kTwoClientsSlave =
    "slave 5 id VKX720\npoint 5 1S1 1\npoint 5 1S2 2\npoint 5 1S3 3\nrule 5 read 1S3 silent\n";

struct Going {
  const char* name;
  // The going client's request step, and whether the test kills it.
  const char* request;
  bool kill;
};

void PrintTo(const Going& going, std::ostream* os) { *os << going.name; }

class TwoClients : public ServerProcess, public ::testing::WithParamInterface<Going> {
 protected:
  std::string Out(const std::string& name) { return ReadFile(dir_ / (name + ".out")); }
  bool OutHas(const std::string& name, const std::string& part, int ms = 60000) {
    return WaitUntil([&] { return Has(Out(name), part); }, ms);
  }
};

TEST_P(TwoClients, TheOtherKeepsItsOwnAdvisesAndItsOwnAnswer) {
  const Going& going = GetParam();
  Child& sim = StartSimulator("COM1", kTwoClientsSlave);
  StartServer(kTwoClientsConfig);
  Child stays("tqv-ddeclient",
              {"init:QRBBUS:T1", "advise:SI1.1", "wait:SI1.1=1:60000", "request:SI1.3:150000", "wait:SI1.1=7:90000",
               "sleep:600000"},
              dir_ / "stays.out");
  ASSERT_TRUE(OutHas("stays", "DATA SI1.1 1 ")) << Out("stays");
  Child goes("tqv-ddeclient",
             {"init:QRBBUS:T1", "advise:SI1.1", "advise:SI1.2", "wait:SI1.2=2:60000", going.request, "sleep:600000"},
             dir_ / "goes.out");
  ASSERT_TRUE(OutHas("goes", "DATA SI1.2 2 ")) << Out("goes");
  // Both requests are under way (the going client's follows its value at
  // once): the point is read, the slave keeps silent.
  ASSERT_TRUE(WaitUntil([&] { return Has(Transcript("COM1"), "R1S3"); })) << Transcript("COM1");
  if (going.kill) {
    goes.Kill(SIGKILL);
  } else {
    EXPECT_EQ(goes.Wait(60000), 1) << Out("goes");
    EXPECT_TRUE(Has(Out("goes"), "TIMEOUT request:SI1.3")) << Out("goes");
  }
  // The gone client's own point is no longer read.
  std::size_t gone = Transcript("COM1").size();
  int reads = -1;
  ASSERT_TRUE(WaitUntil(
      [&] {
        int now = Count(Transcript("COM1").substr(gone), "R1S2");
        bool still = now == reads;
        reads = now;
        return still;
      },
      20000))
      << "reads of the gone client's point go on";
  // The slave answers now, and the shared point changes.
  sim.Say("norules 5");
  sim.Say("point 5 1S1 7");
  ASSERT_TRUE(OutHas("stays", "REPLY SI1.3 ", 120000)) << Out("stays");
  ASSERT_TRUE(OutHas("stays", "DATA SI1.1 7 ")) << Out("stays");
  const std::string out = Out("stays");
  EXPECT_EQ(Count(out, "REPLY SI1.3 3 "), 1) << out;
  EXPECT_EQ(Count(out, "REPLY "), 1) << out;
  EXPECT_FALSE(Has(out, "ACK-")) << out;
  EXPECT_FALSE(Has(out, "SI1.2")) << "the other client's item reached this one:\n" << out;
  std::size_t quiet = Transcript("COM1").size();
  ASSERT_TRUE(WaitUntil([&] { return Count(Transcript("COM1").substr(quiet), "R1S1") >= 2; }));
  EXPECT_EQ(Count(Transcript("COM1").substr(quiet), "R1S2"), 0);
}

INSTANTIATE_TEST_SUITE_P(Goes, TwoClients,
                         ::testing::Values(Going{"KilledWhileWaiting", "request:SI1.3:600000", true},
                                           Going{"GivesUpAndEnds", "request:SI1.3:3000", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
