// How long the suite's local servers live, seen from outside as a person or
// another program sees them on a machine made by tqv-setup: a client
// program creates an object, releases it and ends, and its job is then
// hung up (a closed terminal, a shell or tool ending the job's process
// group); the server ends by its own idle end only.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <initializer_list>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/data_object.h"
#include "platform/com/dispatch.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"
#include "platform/session/session.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/run_to_end.h"
#include "qmdvkx700/server/qmdvkx700.h"
#include "qmdvkx700config/qmdvkx700config.h"
#include "Qmtclient/qmtclient.h"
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

struct Shared {
  const char* program;
  const char16_t* progId;
  const IID* answered;  // an interface the object answers (asked across the processes)
};
void PrintTo(const Shared& s, std::ostream* os) { *os << s.program; }

class ConcurrentActivationTest : public OneServerPerClassTest, public ::testing::WithParamInterface<Shared> {};

// 40 clients create the class at the same moment: each activation that
// finds no server starts one, the first to register serves them all, the
// others hand their activation over and end at once. Every client is
// served, by one process; it ends by its idle end after the last release.
TEST_P(ConcurrentActivationTest, ShareOneServer) {
  const Shared& server = GetParam();
  constexpr int kClients = 40;
  std::vector<HRESULT> created(kClients, E_FAIL), called(kClients, E_FAIL);
  std::atomic<int> ready{0}, holding{0};
  std::atomic<bool> go{false}, release{false};
  std::vector<std::thread> clients;
  for (int i = 0; i < kClients; ++i) {
    clients.emplace_back([&, i] {
      CoInitialize(nullptr);
      {
        CLSID clsid{};
        CLSIDFromProgID(server.progId, &clsid);
        ++ready;
        while (!go) std::this_thread::yield();
        tqv::com::ComPtr<IUnknown> object;
        created[i] = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IUnknown, object.PutVoid());
        if (SUCCEEDED(created[i])) {
          // A call into the server while every client holds its object.
          tqv::com::ComPtr<IUnknown> other;
          called[i] = object->QueryInterface(*server.answered, other.PutVoid());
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
  // The servers that lost the race have ended, well before a server
  // without objects would (5 s): one process serves every object.
  EXPECT_TRUE(RunningAtMostBy(server.program, 1, Clock::now() + std::chrono::seconds(4)))
      << Running(server.program) << " servers";
  EXPECT_EQ(Running(server.program), 1u);
  release = true;
  for (auto& t : clients) t.join();
  const auto released = Clock::now();
  // Its idle end (100 ms and 1 s), with room for a loaded machine.
  EXPECT_TRUE(RunningAtMostBy(server.program, 0, released + std::chrono::seconds(6)))
      << Running(server.program) << " servers left";
}

// The parameter tool client, the text servers the zone plotter and the
// client start, the communication manager.
const Shared kShared[] = {
    {"QmtClient", u"QmtClient.QmtClientObj", &IID_IDispatch},
    {"LanguageServer", u"LanguageServer.LanguageServer", &IID_IDispatch},
    {"Linkhub", u"Linkhub.Linkhub", &IID_IDataObject},
};
INSTANTIATE_TEST_SUITE_P(Servers, ConcurrentActivationTest, ::testing::ValuesIn(kShared),
                         [](const auto& info) { return std::string(info.param.program); });

// A server that no client comes to (started by hand) ends by its idle end
// too, instead of waiting for a first object for ever.
TEST_F(OneServerPerClassTest, ServerWithoutClientsEnds) {
  // max(100 ms, 5 s) without a first object, then 1 s.
  EXPECT_EQ(tqv::testing::RunToEnd((tqv::testing::BuildBin() / "QmtClient").string(), {"-Embedding"}, 20000), 0u);
}

}  // namespace

namespace {

// A client of local servers killed (kill -9) while it holds their objects:
// each server notices that the process has ended, lets its references go
// and ends by its idle end, a few seconds at most.
class KilledClientTest : public OneServerPerClassTest {
 protected:
  void SetUp() override {
    OneServerPerClassTest::SetUp();
    ASSERT_EQ(CoInitialize(nullptr), S_OK);
  }
  void TearDown() override {
    CoUninitialize();
    OneServerPerClassTest::TearDown();
  }
  void KillAll(const char* program) const {
    for (DWORD pid : tqv::testing::MachineProcesses(machine_.root(), program)) ::kill(static_cast<pid_t>(pid), SIGKILL);
  }
  // With one of each server running (on a loaded machine an activation that
  // waited long may have started a second, which hands over and ends),
  // kills every process of the client program: each server ends within 8 s.
  void ExpectServersEndWithKilled(const char* client, std::initializer_list<const char*> servers) const {
    for (const char* server : servers) {
      ASSERT_TRUE(RunningAtMostBy(server, 1, Clock::now() + std::chrono::seconds(8))) << server;
      ASSERT_EQ(Running(server), 1u) << server;
    }
    KillAll(client);
    const auto killed = Clock::now();
    for (const char* server : servers)
      EXPECT_TRUE(RunningAtMostBy(server, 0, killed + std::chrono::seconds(8))) << server;
  }
  // A module server object with the instance L1 made in it.
  static void ModuleWithInstance(tqv::com::ComPtr<IQmdRun>* run) {
    using tqv::com::Bstr;
    CLSID clsid{};
    ASSERT_EQ(CLSIDFromProgID(u"QmdVkx700.QmdVkx700Obj", &clsid), S_OK);
    ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IQmdRun, run->PutVoid()), S_OK);
    tqv::com::ComPtr<IQmdConfig> config;
    ASSERT_EQ((*run)->QueryInterface(IID_IQmdConfig, config.PutVoid()), S_OK);
    ASSERT_EQ(config->CreateInstance(Bstr(u"L1"), Bstr(u"Bay L"), Bstr(u"VKx700"), Bstr(u"en")), S_OK);
  }
};

// The module server holds the text server while an instance is open, and
// the communication manager after a read: killed, it leaves neither behind.
TEST_F(KilledClientTest, KilledModuleServerLeavesNoServerBehind) {
  using tqv::com::Bstr;
  tqv::com::ComPtr<IQmdRun> run;
  ASSERT_NO_FATAL_FAILURE(ModuleWithInstance(&run));
  ASSERT_EQ(run->Open(Bstr(u"L1"), Bstr(u"")), S_OK);
  ASSERT_EQ(run->SelectData(8, Bstr(u"0"), 0), S_OK);
  ASSERT_EQ(run->ReadData(0), S_OK);
  ASSERT_NO_FATAL_FAILURE(ExpectServersEndWithKilled("QmdVkx700", {"LanguageServer", "Linkhub"}));
  run.Reset();
}

// The parameter tool client holds the module server (and the text server)
// for its object: killed, it leaves none of them behind.
TEST_F(KilledClientTest, KilledClientLeavesNoServerBehind) {
  using tqv::com::Bstr;
  {
    // An instance to ask for.
    tqv::com::ComPtr<IQmdRun> module;
    ASSERT_NO_FATAL_FAILURE(ModuleWithInstance(&module));
  }
  ASSERT_TRUE(RunningAtMostBy("QmdVkx700", 0, Clock::now() + std::chrono::seconds(10)));
  CLSID clsid{};
  ASSERT_EQ(CLSIDFromProgID(u"QmtClient.QmtClientObj", &clsid), S_OK);
  tqv::com::ComPtr<IDispatch> client;
  ASSERT_EQ(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, client.PutVoid()), S_OK);
  tqv::com::ComPtr<IQmtRun> run;
  ASSERT_EQ(client->QueryInterface(IID_IQmtRun, run.PutVoid()), S_OK);
  LONG fields = 0;
  ASSERT_EQ(run->ElementHasParameters(Bstr(u"L1"), Bstr(u"L1"), Bstr(u"VKx700"), &fields), S_OK);
  ASSERT_NO_FATAL_FAILURE(ExpectServersEndWithKilled("QmtClient", {"QmdVkx700", "LanguageServer"}));
  run.Reset();
  client.Reset();
}

}  // namespace
