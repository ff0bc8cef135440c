// How long the suite's local servers live, seen from outside as a person or
// another program sees them on a machine made by tqv-setup: a client
// program creates an object, releases it and ends, and its job is then
// hung up (a closed terminal, a shell or tool ending the job's process
// group); the server ends by its own idle end only.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <ostream>
#include <string>
#include <thread>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_processes.h"
#include "tests/integration/session/process_helper.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace {

using Clock = std::chrono::steady_clock;
using tqv::session::testing::Child;

struct IdleEnd {
  const char* program;
  const char* progId;
  // Still running this long after the client ended (0: not asked; the
  // server's idle end is too short to look without racing it).
  int aliveAtMs;
  // Gone by then: its idle end and pause, with room for a loaded machine.
  int goneByMs;
};

void PrintTo(const IdleEnd& s, std::ostream* os) { *os << s.program; }

// Linkpane: 5000 ms without objects, then 1000 ms. The module server, the
// client and the synchronizer: 100 ms, then 1000 ms.
const IdleEnd kServers[] = {
    {"Linkpane", "Linkpane.CommObj", 4500, 7000},
    {"QmdVkx700", "QmdVkx700.QmdVkx700Obj", 0, 5000},
    {"QmtClient", "QmtClient.QmtClientObj", 0, 5000},
    {"prjQMTSynchronizer", "prjQMTSynchronizer.clsQMTSynchronizer", 0, 5000},
};

class LocalServerIdleEndTest : public ::testing::TestWithParam<IdleEnd> {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  std::size_t Running() const { return tqv::testing::MachineProcesses(machine_.root(), GetParam().program).size(); }
  // Waits until no server of the program runs; false when one still does at deadline.
  bool GoneBy(Clock::time_point deadline) const {
    for (;;) {
      if (Running() == 0) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  tqv::testing::FreshMachine machine_;
};

TEST_P(LocalServerIdleEndTest, EndsByItsOwnIdleEndAfterItsClientsJobHasEnded) {
  const IdleEnd& server = GetParam();
  Child client;
  ASSERT_TRUE(client.Start({(tqv::testing::BuildBin() / "tqv-com").string(), "create", server.progId, "--local"},
                           /*ownGroup=*/true));
  const std::string created = client.ReadLine(30000);
  EXPECT_EQ(created.rfind("created ", 0), 0u) << created;
  ASSERT_EQ(client.Wait(30000), 0);
  const auto ended = Clock::now();
  // The end of the client's job reaches every process of its group.
  client.SignalGroup(SIGHUP);
  if (server.aliveAtMs > 0) {
    // The client's output has ended with the client: the server holds none of it.
    EXPECT_TRUE(client.OutputEnds(3000)) << server.program << " holds its client's output";
    std::this_thread::sleep_until(ended + std::chrono::milliseconds(server.aliveAtMs));
    EXPECT_EQ(Running(), 1u) << server.program << " ended before its idle end";
  }
  EXPECT_TRUE(GoneBy(ended + std::chrono::milliseconds(server.goneByMs)))
      << server.program << " still runs " << server.goneByMs << " ms after its client ended";
  // Nothing is left over however long it took.
  EXPECT_TRUE(GoneBy(ended + std::chrono::milliseconds(30000)));
}

INSTANTIATE_TEST_SUITE_P(Servers, LocalServerIdleEndTest, ::testing::ValuesIn(kServers),
                         [](const auto& info) { return std::string(info.param.program); });

}  // namespace
