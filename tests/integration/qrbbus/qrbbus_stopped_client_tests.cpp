// DDE clients of QRBBus that stop reading (SIGSTOP: alive, but taking
// nothing) hold nobody else: the initiates of other clients still end within
// the clients' own limit, for the name the server serves and for one nobody
// serves, and what the server keeps posting to stopped advised clients does
// not pile up in the session's broker.
#include "tests/integration/qrbbus/qrbbus_process.h"

#include <signal.h>

#include "platform/session/wire.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/wait_until.h"

namespace {

using namespace qrbbus_test;
using Clock = std::chrono::steady_clock;

long RssKb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

long MsSince(Clock::time_point start) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

class StoppedClients : public ServerProcess {
 protected:
  void TearDown() override {
    // Stopped clients go on again, so that they can be ended.
    for (pid_t pid : stopped_) kill(pid, SIGCONT);
  }
  // Starts a client with the steps and waits until its output has `line`.
  Child& Advised(const std::vector<std::string>& steps, const std::string& line, const std::string& name) {
    fs::path out = dir_ / (name + ".out");
    clients_.push_back(std::make_unique<Child>("tqv-ddeclient", steps, out));
    bool there = false;
    for (auto end = Clock::now() + std::chrono::seconds(120); !there && Clock::now() < end;) {
      there = Has(ReadFile(out), line);
      if (!there) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(there) << name << ":\n" << ReadFile(out);
    return *clients_.back();
  }
  void Stop(Child& client) {
    ASSERT_EQ(kill(client.pid(), SIGSTOP), 0);
    stopped_.push_back(client.pid());
  }

  std::vector<std::unique_ptr<Child>> clients_;
  std::vector<pid_t> stopped_;
};

constexpr const char* kConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=20000\n"
    "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic T1]\nInterface=COM1\nSlave=5\nUpdateInterval=50\n";

constexpr int kItems = 5;

std::string Slave() {
  std::string script = "slave 5 id VKX720\n";
  for (int k = 1; k <= kItems; ++k) script += "point 5 1S" + std::to_string(k) + " " + std::to_string(k) + "\n";
  return script;
}

// The client's steps: an initiate of T1 and an advise of every item; then
// it serves its messages until stopped or ended.
std::vector<std::string> AdviseAll() {
  std::vector<std::string> steps{"init:QRBBUS:T1"};
  for (int k = 1; k <= kItems; ++k) steps.push_back("advise:S1." + std::to_string(k));
  steps.push_back("wait:S1." + std::to_string(kItems) + "=" + std::to_string(kItems) + ":60000");
  steps.push_back("sleep:900000");
  return steps;
}

// A client's initiate waits for every top-level window to answer; one of a
// stopped client answers nothing. The first initiate after the stop waits
// for it the time a desktop gives a window before taking it for hung
// (wire::kHungMs, 5 s); every later one passes over it at once and ends
// within its own limit of 5 s (the served name and a name nobody serves, in
// turn); 2 s more are allowed for the client program's start.
TEST_F(StoppedClients, AStoppedClientHoldsNoInitiateOfOthers) {
  StartSimulator("COM1", Slave());
  StartServer(kConfig);
  Child& stopped = Advised(AdviseAll(), "DATA S1.5 5 ", "stopped");
  ASSERT_NO_FATAL_FAILURE(Stop(stopped));
  std::string times;
  for (int i = 0; i < 20; ++i) {
    const bool served = i % 2 == 0;
    fs::path out = dir_ / ("initiate" + std::to_string(i) + ".out");
    const auto start = Clock::now();
    Child client("tqv-ddeclient", {served ? "init:QRBBUS:T1:5000" : "refuse:NOBODY:T1:5000"}, out);
    const int code = client.Wait(i == 0 ? tqv::session::wire::kHungMs + 100 + 2000 : 7000);
    const long ms = MsSince(start);
    times += std::to_string(ms) + " ms ";
    ASSERT_EQ(code, 0) << "initiate " << i << " after " << ms << " ms:\n" << ReadFile(out);
    EXPECT_TRUE(Has(ReadFile(out), served ? "ACK QRBBUS T1" : "NO ANSWER NOBODY T1")) << ReadFile(out);
  }
  std::printf("initiates with a stopped client: %s\n", times.c_str());
}

// Twenty clients advised on points the server reads every 50 ms are
// stopped. What waits for them in the broker is bounded (a few kB each), so
// its memory stays within 10 % of what it was before the stops while the
// server goes on polling and posting (TQV_STOPPED_SECONDS long, 30 s by
// default; bench/qrbbus/stopped_clients_memory.sh runs it for 5 minutes).
// A client that still reads gets its values all along.
TEST_F(StoppedClients, StoppedAdvisedClientsLeaveTheBrokersMemoryFlat) {
  StartSimulator("COM1", Slave());
  StartServer(kConfig);
  Advised(AdviseAll(), "DATA S1.5 5 ", "live");
  std::vector<Child*> stopped;
  for (int i = 0; i < 20; ++i) stopped.push_back(&Advised(AdviseAll(), "DATA S1.5 5 ", "client" + std::to_string(i)));
  const pid_t broker = static_cast<pid_t>(tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond"));
  ASSERT_GT(broker, 0);
  const long before = RssKb(broker);
  ASSERT_GT(before, 0);
  for (Child* c : stopped) ASSERT_NO_FATAL_FAILURE(Stop(*c));
  const std::size_t liveFrom = ReadFile(dir_ / "live.out").size();
  const char* env = std::getenv("TQV_STOPPED_SECONDS");
  const int seconds = std::max(10, env && *env ? std::atoi(env) : 30);
  std::string figures;
  long most = before;
  for (int s = 0; s < seconds; s += 10) {
    std::this_thread::sleep_for(std::chrono::seconds(std::min(10, seconds - s)));
    const long now = RssKb(broker);
    most = std::max(most, now);
    figures += std::to_string(now) + " kB ";
  }
  std::printf("broker resident memory: %ld kB before the stops, then every 10 s: %s\n", before, figures.c_str());
  EXPECT_LE(most, before + before / 10) << "before the stops " << before << " kB, then " << figures;
  // The server went on posting all along: the client that reads got more.
  const std::string liveOut = ReadFile(dir_ / "live.out").substr(liveFrom);
  EXPECT_GT(Count(liveOut, "DATA S1.5 5 "), seconds) << liveOut.substr(0, 2000);
}

}  // namespace
