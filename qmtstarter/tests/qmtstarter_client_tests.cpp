// QmtStarter with the real parameter tool client on a machine made by
// tqv-setup (module server, sample module VKx700, text server, the
// communication manager and the SCADA stand-ins): commands whose server host
// is empty run on this machine without a box.
#include "platform/process/process.h"
#include "platform/session/window.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/qmtstart/qmtstart_fixture.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace qmtstarter_client {
namespace {

using namespace qmtstart_process;

class QmtStarterClientTest : public QmtStartTest {
 protected:
  void SetUp() override { ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u); }
  std::optional<tqv::process::Process> Start(const std::string& command) {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "QmtStarter").string();
    info.args = {command};
    return tqv::process::Process::Start(info);
  }
  // Runs a command to its end; its exit code (-1: it did not end).
  static int RunToEnd(tqv::process::Process& p) { return p.Wait(60000) ? static_cast<int>(p.ExitCode()) : -1; }
};

// An empty server host is this machine (the "#" marker empties it itself):
// Create and Open with it show no box; the instance is made, and its window
// opens and closes as the person closes it.
TEST_F(QmtStarterClientTest, CommandsWithAnEmptyHostRunHereWithoutABox) {
  auto create = Start("Create OBJ1;VKx700;VKx700;1;;x;Bay 5 relay");
  ASSERT_TRUE(create);
  EXPECT_EQ(RunToEnd(*create), 0);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  EXPECT_EQ(RegValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\OBJ1", "Module"), "VKx700");

  auto open = Start("Open OBJ1$;;engineer;en;3;11;VKx700;22;Station A/Bay 5");
  ASSERT_TRUE(open);
  HWND window = nullptr;
  ASSERT_TRUE(tqv::testing::WaitUntil(
      [&] { return (window = FindWindowA(nullptr, "Station A/Bay 5 - Qumetra")) != nullptr; }, 30000))
      << ::testing::PrintToString(Boxes());
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
  PostMessageA(window, WM_CLOSE, 0, 0);
  EXPECT_EQ(RunToEnd(*open), 0);
  EXPECT_TRUE(Boxes().empty()) << ::testing::PrintToString(Boxes());
}

}  // namespace
}  // namespace qmtstarter_client
