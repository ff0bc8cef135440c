// Blockseek as a person and an automation client use it: real processes on
// a fresh machine with the recording fake of the parameter tool client; the
// dialog driven with the automation across processes.
#include <chrono>
#include <functional>
#include <thread>

#include "Qmtclient/ClientRegistration.h"
#include "blockseek/AutoProxy.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/com_ptr.h"
#include "platform/com/dispatch.h"
#include "platform/com/registration.h"
#include "platform/process/process.h"
#include "platform/session/session.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/window_snapshot.h"
#include "platform/testing/wait_until.h"
#include "platform/ui/remote_client.h"
#include "tests/integration/qmtstart/qmtstart_fixture.h"

namespace blockseek_process {
namespace {

using namespace qmtstart_process;
using tqv::ui::remote::ControlRef;
using tqv::ui::remote::WindowRef;
namespace fs = std::filesystem;

constexpr char kProjects[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt\\Projects";

class BlockseekTest : public QmtStartTest {
 protected:
  void SetUp() override {
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  qmt::ClientClassRegistration((tqv::testing::TestProgramsDir() / "qmtclient-fake").string())),
              S_OK);
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  }
  // Each test ends what it started: its programs and its session, so that
  // the next test's client reaches its own machine's programs.
  void TearDown() override {
    const std::vector<DWORD> programs = Programs();
    for (DWORD pid : programs)
      if (auto p = tqv::process::Process::Open(pid)) p->Terminate(9);
    EXPECT_TRUE(tqv::testing::WaitForEnd(programs, 20000)) << "a killed Blockseek still runs";
    CoUninitialize();
    tqv::session::ResetForTests();
  }
  static WindowRef Dialog() { return WindowRef::Caption("Blockseek"); }
  std::vector<DWORD> Programs() const { return tqv::testing::MachineProcesses(machine_.root(), "Blockseek"); }
  bool WaitUntil(const std::function<bool()>& done, int ms = 20000) { return tqv::testing::WaitUntil(done, ms); }
  std::optional<tqv::process::Process> StartProgram() {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "Blockseek").string();
    auto p = tqv::process::Process::Start(info);
    if (p) {
      EXPECT_TRUE(ui_.Find(Dialog(), 20000).ok());
    }
    return p;
  }
  std::string Log() { return ui_.Text(Dialog(), ControlRef::Id(1003)).value; }
  void Object(const std::string& project, const std::string& object, const std::string& id, const char* module) {
    std::vector<std::pair<std::string, std::string>> values = {{object, id}};
    if (module) values.push_back({"ObjectType", module});
    SetValues(std::string(kProjects) + "\\" + project + "\\" + object, values);
  }
  std::string File(const std::string& folder) {
    return tqv::testing::ReadFile(machine_.driveC() / folder / "PrjFB.LST");
  }
  std::size_t ClientObjects() const {
    std::string s = tqv::testing::ReadFile(machine_.driveC() / "qmtclient-fake" / "objects.txt");
    return static_cast<std::size_t>(std::count(s.begin(), s.end(), '\n'));
  }

  tqv::ui::remote::Client ui_{20000};
};

// Three projects: one with a configuration-tool object, an object without
// function blocks (its old section stays) and one whose request fails; one
// whose object key lacks its module (the rest of that project is skipped);
// one with a single block. Start twice: the same log and one client object.
TEST_F(BlockseekTest, StartWritesEveryProjectsListsAndLogsItsErrors) {
  Object("C:/Projects/One", "A", "id-a", "VKx700");
  Object("C:/Projects/One", "E", "id-e", "VKx700");
  Object("C:/Projects/One", "F", "id-f", "VKx700");
  Object("C:/Projects/One", "K", "KELCOM_{5F815F8C-95E9-4FFB-929E-7FB9D61EFB1A}", "VKx700");
  Object("C:/Projects/Three", "C", "id-c", nullptr);
  Object("C:/Projects/Three", "D", "id-d", "VKx700");
  Object("C:/Projects/Two/" + std::string(120, 'n'), "B" + std::string(110, 'b'), "id-b", "VKx800");
  fs::create_directories(machine_.driveC() / "Projects" / "One");
  fs::create_directories(machine_.driveC() / "Projects" / "Three");
  fs::create_directories(machine_.driveC() / "Projects" / "Two" / std::string(120, 'n'));
  tqv::testing::WriteFile(machine_.driveC() / "Projects" / "One" / "PrjFB.LST", "[E]\r\nFBNUM=3\r\nFB=a;b;c\r\n");
  Control("[FBs]\nList=FB1;FB2\nid-e=\nid-b=X\n[Results]\nGetListOfFBs:id-f=-2147467259\n");

  auto program = StartProgram();
  ASSERT_TRUE(program);
  EXPECT_EQ(Log(), "Press the Start button to run the program.");
  const std::string expected = "Running the program: \r\nCreating file:C:\\Projects\\One\\PrjFB.LST"
                               "\r\nEn error has been occurred.\r\nThe error code is = -2147467259"
                               "\r\nCreating file:C:\\Projects\\Three\\PrjFB.LST"
                               "\r\nEn error has been occurred.\r\nThe error code is = 2"
                               "\r\nCreating file:C:\\Projects\\Two\\" + std::string(120, 'n') + "\\PrjFB.LST"
                               "\r\n\r\nThe operation succeeded.";
  for (int run = 0; run < 2; ++run) {
    ASSERT_TRUE(ui_.Click(Dialog(), ControlRef::Text("Start")).ok());
    EXPECT_EQ(Log(), expected);
  }
  EXPECT_EQ(File("Projects/One"), "[E]\r\nFBNUM=3\r\nFB=a;b;c\r\n\r\n[A]\r\nFBNUM=2\r\nFB=FB1;FB2\r\n");
  EXPECT_EQ(File("Projects/Three"), "");
  EXPECT_EQ(File("Projects/Two/" + std::string(120, 'n')), "[B" + std::string(110, 'b') + "]\r\nFBNUM=1\r\nFB=X\r\n");
  EXPECT_EQ(ClientObjects(), 1u);
  // The module is asked for what the object key names.
  std::vector<Lines> calls = Calls("GetListOfFBs");
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[0], (Lines{"GetListOfFBs", "id-a", "VKx700"}));

  // A picture of the dialog after the run.
  ASSERT_NO_FATAL_FAILURE(tqv::testing::SnapshotLargerThan(ui_, Dialog(), 450, 250, "blockseek.png"));

  // Close ends the program.
  ASSERT_TRUE(ui_.Click(Dialog(), ControlRef::Text("Close")).ok());
  EXPECT_TRUE(program->Wait(20000));
  EXPECT_EQ(program->ExitCode(), 0u);
}

TEST_F(BlockseekTest, WithoutProjectsTheKeyIsMadeAndRemoved) {
  auto program = StartProgram();
  ASSERT_TRUE(program);
  ASSERT_TRUE(ui_.Click(Dialog(), ControlRef::Text("Start")).ok());
  EXPECT_EQ(Log(), "Running the program: \r\n\r\nThe operation succeeded.");
  EXPECT_FALSE(KeyExists(kProjects));
  EXPECT_EQ(ClientObjects(), 0u);
  // A person's start registered the automation class.
  CLSID clsid{};
  EXPECT_EQ(CLSIDFromProgID(u"Blockseek.Application", &clsid), S_OK);
  EXPECT_EQ(tqv::com::GuidToString(clsid), tqv::com::GuidToString(blockseek::CLSID_BlockseekApplication));
}

// While an automation client holds Blockseek.Application, Close only hides
// the dialog; the client's release then ends the program.
TEST_F(BlockseekTest, CloseHidesWhileAnAutomationClientHoldsTheObject) {
  ASSERT_EQ(tqv::com::RegisterServerClass(
                blockseek::BlockseekRegistration((tqv::testing::BuildBin() / "Blockseek").string())),
            S_OK);
  tqv::com::ComPtr<IDispatch> app;
  ASSERT_EQ(CoCreateInstance(blockseek::CLSID_BlockseekApplication, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             app.PutVoid()),
            S_OK);
  ASSERT_TRUE(ui_.Find(Dialog(), 20000).ok());
  ASSERT_EQ(Programs().size(), 1u);
  ASSERT_TRUE(ui_.Click(Dialog(), ControlRef::Text("Close")).ok());
  EXPECT_TRUE(WaitUntil([&] {
    auto rows = ui_.List(Programs().empty() ? 0 : Programs()[0]);
    return rows.ok() && !rows.value.empty() && !rows.value[0].visible;
  }));
  EXPECT_EQ(Programs().size(), 1u);
  UINT count = 9;
  EXPECT_EQ(app->GetTypeInfoCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  app.Reset();
  EXPECT_TRUE(WaitUntil([&] { return Programs().empty(); }));
}

}  // namespace
}  // namespace blockseek_process
