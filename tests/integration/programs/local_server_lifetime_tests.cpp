// How long the suite's local servers live, seen from outside as a person or
// another program sees them on a machine made by tqv-setup: a client
// program creates an object, releases it and ends, and its job is then
// hung up (a closed terminal, a shell or tool ending the job's process
// group); the server ends by its own idle end only.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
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

// One server per class and machine, however many clients start one at once.
class OneServerPerClassTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  void TearDown() override { tqv::session::ResetForTests(); }
  std::size_t Running(const char* program) const {
    return tqv::testing::MachineProcesses(machine_.root(), program).size();
  }
  bool RunningAtMostBy(const char* program, std::size_t n, Clock::time_point deadline) const {
    for (;;) {
      if (Running(program) <= n) return true;
      if (Clock::now() >= deadline) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  tqv::testing::FreshMachine machine_;
};

// 40 clients create the parameter tool client at the same moment: each
// activation that finds no server starts one, the first to register serves
// them all, the others hand their activation over and end. Every client
// is served, by one process; it ends by its idle end after the last
// release.
TEST_F(OneServerPerClassTest, ConcurrentActivationsShareOneServer) {
  constexpr int kClients = 40;
  std::vector<HRESULT> created(kClients, E_FAIL), called(kClients, E_FAIL);
  std::vector<std::size_t> serversSeen(kClients, 0);
  std::atomic<int> ready{0}, holding{0};
  std::atomic<bool> go{false}, release{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      CoInitialize(nullptr);
      {
        CLSID clsid{};
        CLSIDFromProgID(u"QmtClient.QmtClientObj", &clsid);
        ++ready;
        while (!go) std::this_thread::yield();
        tqv::com::ComPtr<IDispatch> object;
        created[i] = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, object.PutVoid());
        if (SUCCEEDED(created[i])) {
          // A call into the server while every client holds its object.
          DISPID id = 0;
          LPOLESTR name = const_cast<LPOLESTR>(u"GetListOfModules");
          called[i] = object->GetIDsOfNames(GUID_NULL, &name, 1, 0, &id);
        }
        ++holding;
        while (!release) {
          MSG m;
          while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
      }
      CoUninitialize();
    });
  }
  while (ready < kClients) std::this_thread::yield();
  go = true;
  while (holding < kClients) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  for (int i = 0; i < kClients; ++i) {
    EXPECT_EQ(created[i], S_OK) << "client " << i;
    EXPECT_EQ(called[i], S_OK) << "client " << i;
  }
  // The servers that lost the race end at once; one serves every object.
  EXPECT_TRUE(RunningAtMostBy("QmtClient", 1, Clock::now() + std::chrono::seconds(20)))
      << Running("QmtClient") << " servers";
  EXPECT_EQ(Running("QmtClient"), 1u);
  release = true;
  for (auto& t : clients) t.join();
  const auto released = Clock::now();
  // Its idle end (100 ms and 1 s), with room for a loaded machine.
  EXPECT_TRUE(RunningAtMostBy("QmtClient", 0, released + std::chrono::seconds(6)))
      << Running("QmtClient") << " servers left";
}

// A server that no client comes to (started by hand) ends by its idle end
// too, instead of waiting for a first object for ever.
TEST_F(OneServerPerClassTest, ServerWithoutClientsEnds) {
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "QmtClient").string();
  info.args = {"-Embedding"};
  auto server = tqv::process::Process::Start(info);
  ASSERT_TRUE(server);
  // max(100 ms, 5 s) without a first object, then 1 s.
  EXPECT_TRUE(server->Wait(20000));
  EXPECT_EQ(server->ExitCode(), 0u);
}

}  // namespace
