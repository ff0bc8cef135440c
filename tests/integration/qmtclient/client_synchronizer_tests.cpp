// Edit > Synchronization of the parameter setting window with the real
// synchronizer (prjQMTSynchronizer, registered by tqv-setup and started by
// COM as the client creates it), and, beside it, the synchronizer double for
// the failure the real one gives only on a broken value file: a run that
// fails is written to the client's developer log.
#include "client_window_fixture.h"
#include "Qmtclient/tests/synchronizer_double/SynchronizerDouble.h"
#include "synchronizer/SynchronizerRegistration.h"

namespace qmtclient_process {
namespace {

class ClientSynchronizerTest : public ClientWindowTest {
 protected:
  void TearDown() override {
    // A synchronizer window left open is closed, and its process waited for.
    if (auto w = ui_.Find(SynchronizerWindow(), 0); w.ok()) PostMessageA(w.value, WM_CLOSE, 0, 0);
    WaitUntil([&] { return Synchronizers().empty(); });
    ClientWindowTest::TearDown();
  }
  static WindowRef SynchronizerWindow() { return WindowRef::Caption("Synchronization"); }
  std::vector<DWORD> Synchronizers() const { return MachineProcesses(synchronizer::kServerProgramName); }
  std::filesystem::path ValueFile() const {
    return C() / "Program Files" / "Tqv" / "Qmt" / "Instances" / "T7" / "T7.dat";
  }
  // Replaces the first value of a parameter's line in the value file.
  void SetFirstValue(const std::string& key, const std::string& value) {
    std::string text = tqv::testing::ReadFile(ValueFile());
    const size_t line = text.find("\n" + key + "\t");
    ASSERT_NE(line, std::string::npos);
    const size_t first = line + 1 + key.size() + 1;
    text.replace(first, text.find('\t', first) - first, value);
    tqv::testing::WriteFile(ValueFile(), text);
  }
  // Edit > Synchronization, its question answered Yes.
  void Synchronize() {
    ASSERT_TRUE(ui_.AnswerButton(Pid(), "QMT", tqv::ui::remote::ButtonId("Yes")).ok());
    ASSERT_TRUE(ui_.Menu(Window(), "Edit|Synchronization").ok());
  }
};

TEST_F(ClientSynchronizerTest, AValueOutOfRangeGetsItsDefaultAndTheReportOutlivesTheCall) {
  OpenWindow();
  const std::string before = ValueLine("2102");
  ASSERT_NE(before, "<none>");
  const std::string others = before.substr(before.find('\t', 5));
  // The value of group 1 is put out of range behind the client's back.
  SetFirstValue("2102", "1000.1");
  Synchronize();
  EXPECT_EQ(ValueLine("2102"), "2102\t50.0" + others) << tqv::testing::ReadFile(ValueFile());
  EXPECT_EQ(CountInLog("Synchronizer"), 0u) << ClientLog();

  // The client's call has returned; the synchronizer's window lists the
  // change and stays, and so does its process.
  auto report = ui_.Find(SynchronizerWindow(), 10000);
  ASSERT_TRUE(report.ok()) << report.error << "\n" << Scene();
  EXPECT_EQ(Synchronizers().size(), 1u);
  ASSERT_TRUE(ui_.Pick(SynchronizerWindow(), ControlRef::Id(1), "ROOT\\Distance protection\\General").ok());
  auto rows = ui_.Items(SynchronizerWindow(), ControlRef::Id(2));
  ASSERT_TRUE(rows.ok());
  ASSERT_EQ(rows.value.size(), 1u);
  ASSERT_GE(rows.value[0].columns.size(), 4u);
  EXPECT_EQ(rows.value[0].columns[1], "1");
  EXPECT_EQ(rows.value[0].columns[2], "1000.1");
  EXPECT_EQ(rows.value[0].columns[3], "50.0");

  // The client read the repaired values again: a later save keeps them.
  ASSERT_TRUE(ui_.Pick(Window(), ControlRef::Id(kTree), std::string("Terminal 7\\Distance protection\\General")).ok());
  EnterValue("80", "75");  // Line angle
  ASSERT_TRUE(ui_.Keys(Window(), "Ctrl+S").ok());
  EXPECT_EQ(ValueLine("2103"), "2103\t75\t80\t80\t80");
  EXPECT_EQ(ValueLine("2102"), "2102\t50.0" + others);
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
  EXPECT_TRUE(ui_.Find(SynchronizerWindow(), 0).ok()) << "the report outlives the client's window";
}

TEST_F(ClientSynchronizerTest, AFailedRunIsLoggedByTheClient) {
  ASSERT_EQ(tqv::com::RegisterServerClass(qmt::testing::SynchronizerDoubleRegistration(
                (tqv::testing::TestProgramsDir() / qmt::testing::kSynchronizerDoubleName).string())),
            S_OK);
  OpenWindow();
  Synchronize();
  EXPECT_EQ(tqv::testing::ReadFile(machine_.root() / "synchronizer-double.txt"), "Language en\nRun T7\n");
  EXPECT_EQ(CountInLog("Method:\tOnEditSynchronization"), 1u) << ClientLog();
  EXPECT_EQ(CountInLog("Message:\tSynchronizer Run failed, HR=" +
                       std::to_string(static_cast<int>(E_FAIL)) + " The run failed."),
            1u)
      << ClientLog();
  ASSERT_TRUE(ui_.Menu(Window(), "File|Exit").ok());
  EXPECT_EQ(OpenResult(), S_OK);
}

}  // namespace
}  // namespace qmtclient_process
