// Exchanges with the communication manager started as its local server
// program: the events cross processes and arrive inside the module's wait.
#include "qmdvkx700/tests/relay/relay_fixture.h"

#include <atomic>
#include <chrono>
#include <thread>

#include "outside/messenger/class_registration.h"
#include "outside/messenger/messenger_object.h"
#include "platform/fs/files.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/wait_until.h"

namespace relaytest {
namespace {

class RelayProcessTest : public RelayTest {
 protected:
  bool UseLocalServer() const override { return true; }
  // Each test ends what it started: the communication manager and the
  // message server (which end by themselves once idle after the last
  // release) and its session, so that the next test meets neither them nor
  // the broker of this test's machine.
  void TearDown() override {
    RelayTest::TearDown();
    for (const char* program : {tqv::linkhub::kServerProgramName, tqv::messenger::kServerProgramName})
      EXPECT_TRUE(tqv::testing::WaitForEnd(tqv::testing::MachineProcesses(machine_.root(), program), 20000))
          << program << " still runs after the test's last release";
    tqv::session::ResetForTests();
  }
};

TEST_F(RelayProcessTest, ReadAndWriteTheWholeTerminal) {
  ASSERT_EQ(Send(6, 101, true), 0);
  std::vector<std::string> transcript = Transcript();
  ASSERT_EQ(transcript.size(), 15u);
  EXPECT_EQ(transcript[1], "Read group 0: Update(setting group 0), Check");
  EXPECT_EQ(transcript[12], "Read: Release(unlock code received)");
  EXPECT_EQ(transcript[13], "Read group 0: 201");
  EXPECT_EQ(transcript[14], "DisConnect");
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")),
            "Terminal values of T1\r\n101\t10\t11\t12\t13\r\n102\t20\t21\t22\t23\r\n201\t30\t\t\t\r\n");

  ClearTranscript();
  ASSERT_EQ(Send(6, 101, false), 0);
  transcript = Transcript();
  ASSERT_EQ(transcript.size(), 16u);
  EXPECT_EQ(transcript[14], "Write: Save(WSB 2 group 0)");
  EXPECT_EQ(TerminalValue("102", 3), "8");
}

TEST_F(RelayProcessTest, LineLostEndsTheConnection) {
  Control("FailAfter=2\n");
  const std::string before = tqv::testing::ReadFile(InstFile("T1.plc"));
  EXPECT_EQ(Send(6, 101, true), static_cast<HRESULT>(0x800704D4));
  EXPECT_EQ(ErrorText(), "The connection to the terminal was lost.");
  EXPECT_EQ(Transcript().back(), "DisConnect");
  EXPECT_EQ(tqv::testing::ReadFile(InstFile("T1.plc")), before);
}

// The communication manager's process ends between two exchanges: the
// module drops the dead connection and the next exchange starts a new one.
TEST_F(RelayProcessTest, AnEndedManagerIsCreatedAgainForTheNextExchange) {
  ASSERT_EQ(Send(6, 101, true), 0);
  int killed = 0;
  // Only the manager of this test's machine (others may run beside it).
  for (DWORD pid : tqv::testing::MachineProcesses(tqv::machine::Root(), "Linkhub")) {
    auto manager = tqv::process::Process::Open(pid);
    if (manager && manager->Terminate(1)) ++killed;
  }
  ASSERT_EQ(killed, 1);
  ClearTranscript();
  EXPECT_EQ(Send(6, 101, true), 0) << ErrorText();
  EXPECT_EQ(Transcript().back(), "DisConnect");
}

// The manager's process ends while the module waits for its CommReady (a
// terminal that does not answer keeps it waiting): the session tells the
// module at once, and the exchange ends with "Communication aborted." long
// before the wait's bound; the next exchange makes a new manager.
TEST_F(RelayProcessTest, AManagerThatEndsDuringAnExchangeEndsItAtOnce) {
  Control("Silent=1\nTimeoutMs=600000\n");
  transfer_->Comm().SetWaitTimeout(120000);  // the module's own bound
  std::atomic<bool> killed{false};
  std::chrono::steady_clock::time_point killedAt;
  std::thread killer([&] {
    // Once the manager has the connection under way.
    if (!tqv::testing::WaitUntil([&] { return !Transcript().empty(); }, 60000)) return;
    for (DWORD pid : tqv::testing::MachineProcesses(tqv::machine::Root(), "Linkhub")) {
      auto manager = tqv::process::Process::Open(pid);
      if (manager && manager->Terminate(1)) {
        killedAt = std::chrono::steady_clock::now();
        killed = true;
      }
    }
  });
  const HRESULT hr = Send(6, 101, false);
  const auto returned = std::chrono::steady_clock::now();
  killer.join();
  ASSERT_TRUE(killed);
  EXPECT_EQ(hr, -98992);
  EXPECT_EQ(ErrorText(), "Communication aborted.");
  EXPECT_LT(returned - killedAt, std::chrono::seconds(5));

  Control("");
  ClearTranscript();
  EXPECT_EQ(Send(6, 101, true), 0) << ErrorText();
  EXPECT_EQ(Transcript().back(), "DisConnect");
}

// The options question goes to the Messenger program on the caller's
// computer; its box is answered by the test's script.
TEST_F(RelayProcessTest, OptionsQuestionThroughTheMessenger) {
  ASSERT_EQ(tqv::com::RegisterServerClass(tqv::messenger::MessengerRegistration(
                (tqv::testing::BuildBin() / tqv::messenger::kServerProgramName).string())),
            S_OK);
  db_->info[3] = Variant::Str(u"1");
  ReloadInstance();
  std::filesystem::create_directories(tqv::messenger::MessengerFolder());
  tqv::testing::WriteFile(tqv::messenger::AnswersFile(), "cancel\nok\n");

  EXPECT_EQ(Send(6, 1, true), -98992);
  EXPECT_EQ(ErrorText(), "Communication aborted.");
  EXPECT_EQ(Transcript(), (std::vector<std::string>{
                              "Connect (version code received, serial number code received, lock-up code received)",
                              "DisConnect"}));
  EXPECT_EQ(Send(6, 1, true), 1011);
  const std::string shown = tqv::testing::ReadFile(tqv::messenger::TranscriptFile());
  EXPECT_NE(shown.find("MessageBox\tQMT\tThis terminal support options"), std::string::npos) << shown;
}

}  // namespace
}  // namespace relaytest
