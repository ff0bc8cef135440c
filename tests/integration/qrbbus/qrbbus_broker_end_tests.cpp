// The session's broker killed (kill -9) under QRBBus and its advised DDE
// clients. They all join the next broker with their windows: within 5 s a
// fresh initiate is answered, and the advised clients' conversations go on
// (a value poked afterwards reaches them). Clients whose server went with
// the broker get their terminate within 5 s instead of waiting on a
// conversation nobody serves. A server that cannot join (the machine's
// broker is now of another build) ends within 5 s, with a line in its log.
#include "tests/integration/qrbbus/qrbbus_process.h"

#include <signal.h>

#include "platform/session/session.h"
#include "platform/testing/chosen_broker.h"
#include "platform/testing/machine_processes.h"

namespace {

using namespace qrbbus_test;
using Clock = std::chrono::steady_clock;

constexpr const char* kConfig =
    "[QRBBUS]\nProtocolTimer=20\nValidDataTimeout=20000\n"
    "[COM1:]\nBaudRate=9600\nTimeSyncRate=0\nSyncOnTimechange=0\nEventFile=\n"
    "[Topic T1]\nInterface=COM1\nSlave=5\nUpdateInterval=50\n";

class BrokerEnd : public ServerProcess {
 protected:
  void SetUp() override {
    ServerProcess::SetUp();
    StartSimulator("COM1", "slave 5 id VKX720\npoint 5 1S5 1.5\n");
  }
  // A client that runs the steps; its output once it has the line.
  Child& ClientUntil(const std::vector<std::string>& steps, const std::string& line, const std::string& name) {
    const fs::path out = dir_ / (name + ".out");
    clients_.push_back(std::make_unique<Child>("tqv-ddeclient", steps, out));
    EXPECT_TRUE(WaitFor(out, line, 60000)) << name << ":\n" << ReadFile(out);
    return *clients_.back();
  }
  static bool WaitFor(const fs::path& out, const std::string& line, int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    while (!Has(ReadFile(out), line)) {
      if (Clock::now() > end) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return true;
  }
  // Three clients advised on S1.5, which the slave holds as 1.5; each then
  // waits for 2.5 (or, with `ended`, for the server's terminate).
  void ThreeAdvisedClients(const std::string& last) {
    for (int i = 0; i < 3; ++i)
      ClientUntil({"init:QRBBUS:T1", "advise:S1.5", "wait:S1.5=1.5:60000", last}, "DATA S1.5 1.5 ",
                  "advised" + std::to_string(i));
  }
  pid_t KillTheBroker() {
    const pid_t broker = static_cast<pid_t>(tqv::testing::TheOneRunning(machine_.root(), "tqv-sessiond"));
    EXPECT_GT(broker, 0);
    if (broker > 0) EXPECT_EQ(kill(broker, SIGKILL), 0);
    return broker;
  }

  tqv::testing::ChosenBroker broker_{machine_.root()};
  std::vector<std::unique_ptr<Child>> clients_;
};

TEST_F(BrokerEnd, ServerAndAdvisedClientsJoinTheNextBrokerAndTheirConversationsGoOn) {
  StartServer(kConfig);
  ThreeAdvisedClients("wait:S1.5=2.5:60000");
  const pid_t server = server_->pid();
  KillTheBroker();
  const auto killed = Clock::now();
  // A fresh initiate is answered within 5 s of the kill.
  int code = -1;
  const std::string fresh = Client({"init:QRBBUS:T1:5000", "poke:S1.5=2.5"}, &code);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(6)) << "the poke is answered at once";
  EXPECT_EQ(code, 0) << fresh;
  EXPECT_TRUE(Has(fresh, "ACK QRBBUS T1")) << fresh;
  EXPECT_TRUE(Has(fresh, "ACK+ POKE S1.5")) << fresh << ServerLog();
  // The advised clients' conversations lived on: the poked value reached them.
  for (auto& c : clients_) EXPECT_EQ(c->Wait(30000), 0);
  for (int i = 0; i < 3; ++i) {
    const std::string out = ReadFile(dir_ / ("advised" + std::to_string(i) + ".out"));
    // (The terminate is the server's answer to the client's own at its end.)
    ASSERT_TRUE(Has(out, "DATA S1.5 2.5 ")) << out;
    EXPECT_LT(out.find("DATA S1.5 2.5 "), out.find("TERMINATE")) << out;
  }
  EXPECT_EQ(server_->Wait(0), -1) << "the server runs on";
  EXPECT_EQ(server_->pid(), server);
}

TEST_F(BrokerEnd, ClientsOfAServerThatEndedWithTheBrokerGetTheirTerminate) {
  StartServer(kConfig);
  ThreeAdvisedClients("ended:60000");
  KillTheBroker();
  server_->Kill(SIGKILL);
  const auto killed = Clock::now();
  for (auto& c : clients_) EXPECT_EQ(c->Wait(10000), 0);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(5));
  for (int i = 0; i < 3; ++i) {
    const std::string out = ReadFile(dir_ / ("advised" + std::to_string(i) + ".out"));
    EXPECT_TRUE(Has(out, "TERMINATE")) << out;
  }
}

TEST_F(BrokerEnd, AServerThatCannotJoinTheNextBrokerEndsWithALineInItsLog) {
  StartServer(kConfig);
  ThreeAdvisedClients("ended:60000");
  broker_.Choose(tqv::testing::ChosenBroker::OfTheEarlierWire());
  KillTheBroker();
  const auto killed = Clock::now();
  EXPECT_EQ(server_->Wait(10000), tqv::session::kSessionLostExitCode);
  EXPECT_LT(Clock::now() - killed, std::chrono::seconds(5));
  const std::string log = ServerLog();
  EXPECT_TRUE(Has(log, "The session could not be joined again: its session broker ended and the session broker "
                       "tqv-sessiond")) << log;
  EXPECT_TRUE(Has(log, "is of another build (wire 1 (no version))")) << log;
  // Nor can its clients: none runs on where nobody reaches it.
  for (auto& c : clients_) EXPECT_EQ(c->Wait(10000), tqv::session::kSessionLostExitCode);
}

}  // namespace
