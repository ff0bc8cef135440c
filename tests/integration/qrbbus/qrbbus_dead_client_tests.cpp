// DDE clients of QRBBus that die while advised (kill -9: no terminate, no
// unadvise): the server ends their conversations as if they had terminated,
// so no request for their points reaches the slave a few seconds later and
// the server's memory does not grow from one round of dead clients to the
// next. A client that lives on keeps its point polled meanwhile.
#include "tests/integration/qrbbus/qrbbus_process.h"

#include <signal.h>

namespace {

using namespace qrbbus_test;
using Clock = std::chrono::steady_clock;

class DeadClients : public ServerProcess {
 protected:
  // The server's resident memory in kB (VmRSS), 0 when it cannot be read.
  long ServerRssKb() {
    std::ifstream in("/proc/" + std::to_string(server_->pid()) + "/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
    return 0;
  }

  // Lines of the slave's transcript from `from` on that are reads of the
  // dead clients' points (channels 1 and 2 of category S).
  static int DeadReads(const std::string& transcript, std::size_t from) {
    return Count(transcript.substr(std::min(from, transcript.size())), "R1S") +
           Count(transcript.substr(std::min(from, transcript.size())), "R2S");
  }

  // Starts `n` clients, each advising the shared S1.5 and a point of its
  // own (SI2.k), and waits until each has its own point's value; then kills
  // them all with SIGKILL.
  void AdviseAndKill(int round, int n) {
    std::vector<std::unique_ptr<Child>> clients;
    std::vector<fs::path> outs;
    for (int k = 1; k <= n; ++k) {
      std::string item = "SI2." + std::to_string(k);
      outs.push_back(dir_ / ("dead" + std::to_string(round) + "_" + std::to_string(k) + ".out"));
      clients.push_back(std::make_unique<Child>(
          "tqv-ddeclient",
          std::vector<std::string>{"init:QRBBUS:T1", "advise:S1.5", "advise:" + item,
                                   "wait:" + item + "=" + std::to_string(k) + ":120000", "sleep:600000"},
          outs.back()));
      ASSERT_TRUE(clients.back()->started());
    }
    for (int k = 0; k < n; ++k) {
      std::string want = "DATA SI2." + std::to_string(k + 1) + " " + std::to_string(k + 1) + " ";
      bool advised = false;
      for (auto end = Clock::now() + std::chrono::seconds(120); !advised && Clock::now() < end;) {
        advised = Has(ReadFile(outs[k]), want);
        if (!advised) std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      ASSERT_TRUE(advised) << "round " << round << " client " << k + 1 << "\n" << ReadFile(outs[k]);
    }
    for (auto& c : clients) c->Kill(SIGKILL);
  }

  // Waits (at most `boundMs`) until no read of a dead client's point has
  // reached the slave for `quietMs`; how long after the call the last one
  // came (ms), or -1 when they went on.
  int DeadReadsStop(std::size_t from, int quietMs, int boundMs) {
    int seen = -1;
    auto start = Clock::now();
    auto lastChange = start;
    for (auto end = start + std::chrono::milliseconds(boundMs); Clock::now() < end;) {
      int now = DeadReads(Transcript("COM1"), from);
      if (now != seen) {
        seen = now;
        lastChange = Clock::now();
      } else if (Clock::now() - lastChange >= std::chrono::milliseconds(quietMs)) {
        return static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(lastChange - start).count());
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return -1;
  }
};

constexpr const char* kDeadConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=20000\n"
    "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic T1]\nInterface=COM1\nSlave=5\nUpdateInterval=200\n";

constexpr int kClients = 100;
constexpr int kRounds = 4;

std::string Slave() {
  std::string script = "slave 5 id VKX720\npoint 5 1S5 1.5\npoint 5 0S2 2\n";
  for (int k = 1; k <= kClients; ++k) script += "point 5 2S" + std::to_string(k) + " " + std::to_string(k) + "\n";
  return script;
}

TEST_F(DeadClients, ClientsKilledWhileAdvisedAreTerminatedAndLeaveNoPollingAndNoMemoryBehind) {
  StartSimulator("COM1", Slave());
  StartServer(kDeadConfig);
  // A client that lives through every round, on the same topic.
  Child live("tqv-ddeclient", {"init:QRBBUS:T1", "advise:S.2", "wait:S.2=2:60000", "sleep:600000"},
             dir_ / "live.out");
  for (int i = 0; i < 6000 && !Has(ReadFile(dir_ / "live.out"), "DATA S.2 2 "); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(Has(ReadFile(dir_ / "live.out"), "DATA S.2 2 ")) << ReadFile(dir_ / "live.out");

  long baseline = 0;
  std::vector<long> rss;
  std::vector<int> stopped;  // ms after the kills to the last read for them
  for (int round = 0; round <= kRounds; ++round) {
    std::size_t before = Transcript("COM1").size();
    ASSERT_NO_FATAL_FAILURE(AdviseAndKill(round, kClients));
    ASSERT_GT(DeadReads(Transcript("COM1"), before), 0) << "the dead clients' points were polled";
    std::size_t killed = Transcript("COM1").size();
    // Within a few seconds nothing more is read for them ...
    int stoppedMs = DeadReadsStop(killed, 2000, 15000);
    ASSERT_GE(stoppedMs, 0) << "round " << round << ": reads for dead clients go on";
    stopped.push_back(stoppedMs);
    // ... while the living client's point still is.
    std::size_t quiet = Transcript("COM1").size();
    for (int i = 0; i < 300 && Count(Transcript("COM1").substr(quiet), "R0S2") < 2; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GE(Count(Transcript("COM1").substr(quiet), "R0S2"), 2) << "the living client is served";
    EXPECT_EQ(DeadReads(Transcript("COM1"), quiet), 0);
    rss.push_back(ServerRssKb());
    // The first round brings the memory every round reuses (line, links,
    // tables); from there it must not grow.
    if (round == 0) baseline = rss.back();
  }
  std::string figures, stops;
  for (long kb : rss) figures += std::to_string(kb) + " kB ";
  for (int ms : stopped) stops += std::to_string(ms) + " ms ";
  ASSERT_GT(baseline, 0);
  EXPECT_LE(rss.back(), baseline + baseline / 10) << "resident memory after each round: " << figures;
  RecordProperty("ServerRssKb", figures);
  std::printf("server resident memory after each round: %s\n", figures.c_str());
  std::printf("last read for the dead clients after the kills: %s\n", stops.c_str());
  // The living client got its values all along.
  EXPECT_TRUE(Has(ReadFile(dir_ / "live.out"), "DATA S.2 2 "));
}

}  // namespace
