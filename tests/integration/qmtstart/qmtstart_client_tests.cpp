// QmtStart with the real parameter tool client on a machine made by
// tqv-setup (module server, sample module VKx700, text server): the set-up's
// link names the client's program, a view opens the client's parameter
// window, and closing that window ends the request's worker.
#include "tests/integration/qmtstart/qmtstart_fixture.h"

#include "platform/fs/file_api.h"
#include "tools/tqv-setup/tests/run_setup.h"

namespace qmtstart_process {
namespace {

class QmtStartClientTest : public QmtStartTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::testing::RunSetup(machine_.root()), 0u);
    std::filesystem::create_directories(machine_.driveC() / "Projects" / "Demo");
  }
};

TEST_F(QmtStartClientTest, AViewOpensTheClientWindowAndClosingItEndsTheWorker) {
  EXPECT_NE(GetFileAttributesA("C:\\Program Files\\Tqv\\Qmt\\QmtClient.exe"), INVALID_FILE_ATTRIBUTES);
  Lines lines = Run(Steps({kStartAndInit,
                           {"req:QMTInstalledModules", "req:QMTViewTerminal VKx700 C:\\Projects\\Demo T1 Station A\\Bay 1",
                            "wait-window:Station A/Bay 1 - Qumetra", "req:QMTTerminate", "sleep:500",
                            "close:Station A/Bay 1 - Qumetra", "end"}}));
  Lines answers;
  for (auto& l : Starting(lines, "DATA ")) answers.push_back(Answer(l));
  ASSERT_EQ(answers.size(), 2u);
  EXPECT_EQ(answers[0].rfind("DATA QMTInstalledModules B ", 0), 0u) << answers[0];
  EXPECT_EQ(answers[1], "DATA QMTViewTerminal A");
  EXPECT_TRUE(Has(lines, "ACK 0 0"));
  EXPECT_EQ(lines.back(), "exit 0");
  const std::string id = RegValue(ObjectKey("T1"), "T1");
  EXPECT_EQ(RegValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\" + id, "Module"), "VKx700");
  EXPECT_EQ(RegValue(ObjectKey("T1"), "ObjectName"), "Station A/Bay 1");
  EXPECT_NE(PrjFb().find("[T1]\r\nFBNUM="), std::string::npos) << PrjFb();
}

}  // namespace
}  // namespace qmtstart_process
