// QmtStarter and Blockseek with the real parameter tool client on a machine
// made by tqv-setup (module server, sample module VKx700, Linkhub and the
// SCADA stand-ins registered): a created instance is registered at Linkhub,
// opened in the client's parameter window, released after that window is
// closed, listed by Blockseek with the module's function blocks, and deleted.
#include <chrono>
#include <thread>

#include "outside/trimora/trimora_standins.h"
#include "platform/process/process.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/qmtstart/qmtstart_fixture.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace qmtstarter_client {
namespace {

using namespace qmtstart_process;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WindowRef;

class QmtStarterClientTest : public QmtStartTest {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  std::optional<tqv::process::Process> Start(const std::string& program, const std::vector<std::string>& args) {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / program).string();
    info.args = args;
    return tqv::process::Process::Start(info);
  }
  int Run(const std::string& command) {
    auto p = Start("QmtStarter", {command});
    if (!p || !p->Wait(120000)) return -1;
    return static_cast<int>(p->ExitCode());
  }
  tqv::ui::remote::Client ui_{60000};
};

TEST_F(QmtStarterClientTest, CreateOpenReleaseListAndDeleteWithTheRealClient) {
  const std::string host = tqv::process::ComputerName();
  const std::string key = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\T7";
  ASSERT_EQ(Run("Create T7;VKx700;VKx700;1;" + host + ";x;Bay 7 relay"), 0) << tqv::testing::ReadFile(
      machine_.driveC() / "Temp" / "ui-answers.log");
  EXPECT_EQ(RegValue(key, "Module"), "VKx700");
  EXPECT_NE(tqv::testing::ReadFile(machine_.root() / "linkhub" / "instances.txt").find("T7\t\t\t1\tVKx700\tx"),
            std::string::npos);

  auto open = Start("QmtStarter", {"Open T7#;" + host + ";user1;en;1;3;VKx700;4;Station/Bay 7"});
  ASSERT_TRUE(open);
  auto window = ui_.Find(WindowRef::Caption("Station/Bay 7 - Qumetra"), 60000);
  ASSERT_TRUE(window.ok()) << window.error;
  EXPECT_EQ(tqv::testing::ReadFile(tqv::trimora::TranscriptFile()), "UpdateQMTInstance.Run\tT7\t0\n");
  PostMessageA(window.value, WM_CLOSE, 0, 0);
  ASSERT_TRUE(open->Wait(60000));
  EXPECT_EQ(open->ExitCode(), 0u);
  EXPECT_EQ(tqv::testing::ReadFile(tqv::trimora::TranscriptFile()),
            "UpdateQMTInstance.Run\tT7\t0\nTrimoraRelease.ReleaseBlock\t3\t4\t0\t0\n");

  // Blockseek lists the instance's function blocks as the module gives them.
  SetValues(ObjectKey("R7"), {{"R7", "T7"}, {"ObjectType", "VKx700"}});
  std::filesystem::create_directories(machine_.driveC() / "Projects" / "Demo");
  auto finder = Start("Blockseek", {});
  ASSERT_TRUE(finder);
  ASSERT_TRUE(ui_.Find(WindowRef::Caption("Blockseek"), 30000).ok());
  ASSERT_TRUE(ui_.Click(WindowRef::Caption("Blockseek"), ControlRef::Text("Start")).ok());
  auto log = ui_.Text(WindowRef::Caption("Blockseek"), ControlRef::Id(1003));
  EXPECT_NE(log.value.find("The operation succeeded."), std::string::npos) << log.value;
  EXPECT_EQ(log.value.find("En error"), std::string::npos) << log.value;
  EXPECT_NE(PrjFb().find("[R7]\r\nFBNUM="), std::string::npos) << PrjFb();
  EXPECT_EQ(PrjFb().find("FBNUM=0"), std::string::npos) << PrjFb();
  ASSERT_TRUE(ui_.Click(WindowRef::Caption("Blockseek"), ControlRef::Text("Close")).ok());
  EXPECT_TRUE(finder->Wait(30000));

  EXPECT_EQ(Run("Delete T7;VKx700;" + host), 0);
  EXPECT_FALSE(KeyExists(key));
}

}  // namespace
}  // namespace qmtstarter_client
