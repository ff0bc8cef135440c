// QmtStarter as the SCADA system runs it: real processes on a fresh machine,
// with the recording fake of the parameter tool client, the SCADA stand-ins
// (UpdateQMTInstance, Trimora Release) and the communication manager. The
// client's calls, the stand-ins' transcript, Linkhub's instances.txt, the
// boxes (answered by the unattended policy) and the exit code are checked.
#include <signal.h>

#include <chrono>
#include <thread>

#include "QmtStart/starterlib/StarterMessages.h"
#include "Qmtclient/ClientRegistration.h"
#include "outside/linkhub/class_registration.h"
#include "outside/trimora/trimora_standins.h"
#include "platform/com/registration.h"
#include "platform/fs/files.h"
#include "platform/process/process.h"
#include "platform/session/atoms.h"
#include "platform/session/session.h"
#include "platform/session/queue.h"
#include "platform/session/window.h"
#include "platform/session/window_lookup.h"
#include "platform/testing/machine_processes.h"
#include "tests/integration/qmtstart/qmtstart_fixture.h"

namespace qmtstarter_process {
namespace {

using namespace qmtstart_process;

template <typename F>
bool WaitFor(F done, int timeoutMs = 30000) {
  for (auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
       std::chrono::steady_clock::now() < end; std::this_thread::sleep_for(std::chrono::milliseconds(50)))
    if (done()) return true;
  return done();
}

class QmtStarterTest : public QmtStartTest {
 protected:
  void SetUp() override {
    const auto bin = tqv::testing::BuildBin();
    ASSERT_EQ(tqv::com::RegisterServerClass(
                  qmt::ClientClassRegistration((tqv::testing::TestProgramsDir() / "qmtclient-fake").string())),
              S_OK);
    ASSERT_EQ(tqv::com::RegisterServerClass(tqv::trimora::UpdateInstanceRegistration((bin / "UpdateQMTInstance").string())),
              S_OK);
    ASSERT_EQ(tqv::com::RegisterServerClass(tqv::trimora::ReleaseRegistration((bin / "TrimoraRelease").string())), S_OK);
    ASSERT_EQ(tqv::com::RegisterServerClass(tqv::linkhub::LinkhubRegistration((bin / "Linkhub").string())), S_OK);
    SetValues("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\Instances\\OBJ1", {{"Module", "VKx700"}});
  }
  // Each test ends what it started: its session, then whatever still runs
  // on its machine (servers before their idle end, a tool window left
  // open), so that the next test in the same program meets its own
  // machine's programs.
  void TearDown() override {
    tqv::session::ResetForTests();
    std::vector<DWORD> left;
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root())) {
      left.push_back(p.pid);
      if (auto process = tqv::process::Process::Open(p.pid)) process->Terminate(9);
    }
    EXPECT_TRUE(tqv::testing::WaitForEnd(left, 20000)) << "a program of the test's machine still runs";
  }
  std::optional<tqv::process::Process> Start(const std::string& command) {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "QmtStarter").string();
    info.args = {command};
    return tqv::process::Process::Start(info);
  }
  // Runs a command to its end; its exit code (-1: it did not end).
  int RunToEnd(tqv::process::Process& p, int timeoutMs = 60000) {
    if (!p.Wait(timeoutMs)) return -1;
    return static_cast<int>(p.ExitCode());
  }
  int Run(const std::string& command) {
    auto p = Start(command);
    if (!p) return -2;
    return RunToEnd(*p);
  }
  static HWND Window(const std::string& title) { return FindWindowA(nullptr, title.c_str()); }
  bool WaitWindow(const std::string& title) { return WaitFor([&] { return Window(title) != nullptr; }); }
  // Closes the fake client's tool window, as the operator does.
  void CloseTool(const std::string& externalPath) {
    HWND w = Window(externalPath + " - Qumetra");
    ASSERT_NE(w, nullptr) << externalPath;
    PostMessageA(w, WM_CLOSE, 0, 0);
  }
  void Scada(const std::string& text) {
    tqv::fs::MakeFolders(tqv::trimora::TrimoraFolder());
    tqv::testing::WriteFile(tqv::trimora::ControlFile(), text);
  }
  Lines Transcript() const {
    Lines lines;
    std::istringstream in(tqv::testing::ReadFile(tqv::trimora::TranscriptFile()));
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
  }
  std::string Instances() const { return tqv::testing::ReadFile(machine_.root() / "linkhub" / "instances.txt"); }
  // The client's calls without their arguments.
  Lines Methods() const {
    Lines out;
    for (auto& c : Calls()) out.push_back(c[0]);
    return out;
  }
  std::string Host() const { return tqv::process::ComputerName(); }
};

// "#": navigation "TQV710", the server host emptied after the open, so the
// data block is released on this computer once the tool window is closed.
TEST_F(QmtStarterTest, OpenWithHashReleasesLocallyAfterTheToolCloses) {
  auto p = Start("Open OBJ1#;otherhost;user1;de;3;11;VKx700;22;Station A/Bay 1");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Station A/Bay 1 - Qumetra"));
  EXPECT_EQ(Transcript(), (Lines{"UpdateQMTInstance.Run\tOBJ1\t0"}));
  CloseTool("Station A/Bay 1");
  EXPECT_EQ(RunToEnd(*p), 0);
  EXPECT_EQ(Transcript(), (Lines{"UpdateQMTInstance.Run\tOBJ1\t0", "TrimoraRelease.ReleaseBlock\t11\t22\t0\t0"}));
  EXPECT_EQ(Calls(), (std::vector<Lines>{{"ServerName", "otherhost"},
                                         {"ServerAddress", "otherhost"},
                                         {"Language", "de"},
                                         {"NavigationEnvironment", "TQV710"},
                                         {"CommSetup", "1"},
                                         {"Open", "OBJ1", "<null>", "VKx700", "Station A/Bay 1", "user1", "3"},
                                         {"Open-closed", "OBJ1"}}));
  EXPECT_TRUE(Boxes().empty());
}

// "$": no navigation environment and no release; a lower-case verb.
TEST_F(QmtStarterTest, OpenWithDollarReleasesNothing) {
  auto p = Start("open OBJ1$;" + Host() + ";user1;en;1;11;VKx700;22;Bay 2");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Bay 2 - Qumetra"));
  CloseTool("Bay 2");
  EXPECT_EQ(RunToEnd(*p), 0);
  EXPECT_EQ(Transcript(), (Lines{"UpdateQMTInstance.Run\tOBJ1\t0"}));
  EXPECT_EQ(Methods(), (Lines{"ServerName", "ServerAddress", "Language", "CommSetup", "Open", "Open-closed"}));
}

// "*" with 10 fields: navigation "Moru", the OPC path, the external path from
// field 9 (the splash waits for its window and closes at once), no release.
TEST_F(QmtStarterTest, OpenWithStarTakesTheOpcPathAndTheSplashWaitsForField9) {
  auto p = Start("OPEN OBJ1*;" + Host() + ";user1;en;2;11;VKx700;22;Ext Path;OPC/Server.Path");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Ext Path - Qumetra"));
  // The splash closes at its next check after the awaited window appeared
  // (long before its 120 s limit).
  EXPECT_TRUE(WaitFor([] { return FindWindowA("QmtStarterSplash", nullptr) == nullptr; }, 20000));
  CloseTool("Ext Path");
  EXPECT_EQ(RunToEnd(*p), 0);
  EXPECT_EQ(Transcript(), (Lines{"UpdateQMTInstance.Run\tOBJ1\t0"}));
  std::vector<Lines> calls = Calls();
  ASSERT_EQ(calls.size(), 8u);
  EXPECT_EQ(calls[3], (Lines{"NavigationEnvironment", "Moru"}));
  EXPECT_EQ(calls[4], (Lines{"OPCPath", "OPC/Server.Path"}));
  EXPECT_EQ(calls[6], (Lines{"Open", "OBJ1", "<null>", "VKx700", "Ext Path", "user1", "2"}));
}

// Without a marker the block is released on the server host: this computer
// by name works; another computer is refused by COM, and the command fails
// after its box (exit code 1).
TEST_F(QmtStarterTest, OpenWithoutMarkerReleasesOnTheServerHost) {
  auto p = Start("Open OBJ1;" + Host() + ";user1;en;1;7;VKx700;8;Bay 3");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Bay 3 - Qumetra"));
  CloseTool("Bay 3");
  EXPECT_EQ(RunToEnd(*p), 0);
  EXPECT_EQ(Transcript().back(), "TrimoraRelease.ReleaseBlock\t7\t8\t0\t0");

  auto q = Start("Open OBJ1;otherhost;user1;en;1;7;VKx700;8;Bay 4");
  ASSERT_TRUE(q);
  ASSERT_TRUE(WaitWindow("Bay 4 - Qumetra"));
  CloseTool("Bay 4");
  EXPECT_EQ(RunToEnd(*q), 1);
  EXPECT_EQ(Transcript().size(), 3u);  // no second release
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"ERROR", "Unable to Create COM Instance Trimora Release\nHR = -2147023174"}}));
}

// The answers of the release with their boxes; a box means the release
// failed and the program ends with 1.
TEST_F(QmtStarterTest, ReleaseCodesAndTheirBoxes) {
  struct Case {
    const char* control;
    const char* caption;
    const char* text;
  };
  const Case cases[] = {
      {"Code=0", nullptr, nullptr},
      {"Code=-1", nullptr, nullptr},
      {"Code=-2", "ERROR in CQMTStarterFrame::ReleaseTrimoDblk", "DDE init failed (DDE server is not active in Trimora.) "},
      {"Code=-3", "ERROR in CQMTStarterFrame::ReleaseTrimoDblk",
       "DDE method not found (TRIMO object does not exist (has been deleted),QMT_RECALL:C is missing.)"},
      {"Code=-4", "ERROR in CQMTStarterFrame::ReleaseTrimoDblk", "No DDE channel open (No DDE channel open)"},
      {"Code=5", "ERROR in CQMTStarterFrame::ReleaseTrimoDblk", "VB error codes (See in VB documentation)"},
      {"Code=0\nFailed=1", "ERROR", "Unable to release TrimoDblk"},
      {"ReleaseHresult=-2147467259", "ERROR", "Unable to release TrimoDblk"},
  };
  std::size_t boxes = 0;
  for (const Case& c : cases) {
    Scada(c.control);
    auto p = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
    ASSERT_TRUE(p);
    ASSERT_TRUE(WaitWindow("Relay - Qumetra")) << c.control;
    CloseTool("Relay");
    EXPECT_EQ(RunToEnd(*p), c.text ? 1 : 0) << c.control;
    std::vector<Box> all = Boxes();
    if (c.text) {
      ASSERT_EQ(all.size(), boxes + 1) << c.control;
      EXPECT_EQ(all.back(), (Box{c.caption, c.text}));
      ++boxes;
    } else {
      EXPECT_EQ(all.size(), boxes) << c.control;
    }
  }
}

// A second start hands its command over. A second Open while one runs is
// refused with its box; a Create runs beside it; the process ends after
// the Open, with 1 since a command was refused.
TEST_F(QmtStarterTest, SecondStartsHandOverAndTheProcessEndsAfterTheOpen) {
  auto p = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Relay - Qumetra"));
  EXPECT_EQ(Run("Open OBJ1#;;user1;en;1;1;VKx700;2;Other"), 0);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Error", "QMT is already open.\nClose QMT and try again."}}));
  EXPECT_EQ(Run("Create NEW1;VKx700;Type 3;Text 4;;Text 6;New relay"), 0);
  ASSERT_TRUE(WaitFor([&] { return Instances().find("NEW1") != std::string::npos; }));
  EXPECT_EQ(Instances(), "NEW1\t\t\tText 4\tType 3\tText 6\n");
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(p->Wait(0)) << "ended before the Open";
  EXPECT_EQ(Calls("CreateInstance"), (std::vector<Lines>{{"CreateInstance", "NEW1", "New relay", "VKx700", "En"}}));
  CloseTool("Relay");
  EXPECT_EQ(RunToEnd(*p), 1);
  EXPECT_EQ(Transcript().back(), "TrimoraRelease.ReleaseBlock\t1\t2\t0\t0");
  EXPECT_EQ(Window("Other - Qumetra"), nullptr);
}

// QmtStarter's frame is found by its title, so any program of the session
// can send it a hand-over. One from a program that is no second start of
// QmtStarter (here: the test) runs nothing; a real second start beside it
// still runs its command.
TEST_F(QmtStarterTest, AnotherProgramsHandOverRunsNothing) {
  auto p = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Relay - Qumetra"));
  HWND frame = Window(starter::kQmtStarterTitle);
  ASSERT_NE(frame, nullptr);
  const ATOM atom = GlobalAddAtomA("Create NEW2;VKx700;Type 3;Text 4;;Text 6;Not asked for");
  EXPECT_EQ(SendMessageA(frame, starter::WM_QMT_NEW_STARTER, 0, static_cast<LPARAM>(atom) << 16), 0);
  EXPECT_EQ(Run("Create NEW1;VKx700;Type 3;Text 4;;Text 6;New relay"), 0);
  ASSERT_TRUE(WaitFor([&] { return Instances().find("NEW1") != std::string::npos; }));
  CloseTool("Relay");
  EXPECT_EQ(RunToEnd(*p), 0);
  EXPECT_EQ(Instances(), "NEW1\t\t\tText 4\tType 3\tText 6\n");
  EXPECT_EQ(Calls("CreateInstance"), (std::vector<Lines>{{"CreateInstance", "NEW1", "New relay", "VKx700", "En"}}));
  EXPECT_TRUE(Boxes().empty());
}

// The running starter dies (killed while stopped) while a second start waits
// in its hand-over: the command line was never taken, so the second start
// runs the command itself rather than ending with 0 and losing it.
TEST_F(QmtStarterTest, ASecondStartWhoseRunningStarterDiesRunsItsCommandItself) {
  auto first = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitWindow("Relay - Qumetra"));
  ASSERT_EQ(::kill(static_cast<pid_t>(first->id()), SIGSTOP), 0);
  const std::string create = "Create NEW1;VKx700;Type 3;Text 4;;Text 6;New relay";
  auto second = Start(create);
  ASSERT_TRUE(second);
  // The second start has found the stopped starter and holds its command's atom.
  ASSERT_TRUE(WaitFor([&] { return GlobalFindAtomA(create.c_str()) != 0; }));
  ASSERT_TRUE(first->Terminate(1));
  EXPECT_EQ(RunToEnd(*second), 0);
  EXPECT_EQ(Instances(), "NEW1\t\t\tText 4\tType 3\tText 6\n");
  EXPECT_EQ(Calls("CreateInstance"), (std::vector<Lines>{{"CreateInstance", "NEW1", "New relay", "VKx700", "En"}}));
  EXPECT_EQ(GlobalFindAtomA(create.c_str()), 0) << "the atom of the hand-over was left behind";
  CloseTool("Relay");
}

// The tool client dies (killed) while the Open waits for its window: the
// worker's call ends, the starter ends instead of waiting for good, and the
// next start opens the tool again.
TEST_F(QmtStarterTest, AnOpenWhoseClientIsKilledEndsAndTheNextStartOpensAgain) {
  auto first = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
  ASSERT_TRUE(first);
  ASSERT_TRUE(WaitWindow("Relay - Qumetra"));
  DWORD client = 0;
  GetWindowThreadProcessId(Window("Relay - Qumetra"), &client);
  ASSERT_NE(client, 0u);
  ASSERT_EQ(::kill(static_cast<pid_t>(client), SIGKILL), 0);
  EXPECT_NE(RunToEnd(*first), -1) << "the starter waits for a client that is gone";
  auto second = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Again");
  ASSERT_TRUE(second);
  ASSERT_TRUE(WaitWindow("Again - Qumetra"));
  CloseTool("Again");
  EXPECT_EQ(RunToEnd(*second), 0);
}

TEST_F(QmtStarterTest, CreateRegistersAtLinkhubAndDeleteDeletes) {
  EXPECT_EQ(Run("Create 4a-1b-2c-3d;VKx700;VKx700;1;" + Host() + ";x;Bay 5 relay"), 0);
  EXPECT_EQ(Instances(), "4a-1b-2c-3d\t\t\t1\tVKx700\tx\n");
  EXPECT_EQ(Run("Delete 4a-1b-2c-3d;VKx700;" + Host()), 0);
  EXPECT_EQ(Calls(), (std::vector<Lines>{{"ServerAddress", Host()},
                                         {"CreateInstance", "4a-1b-2c-3d", "Bay 5 relay", "VKx700", "En"},
                                         {"ServerAddress", Host()},
                                         {"DeleteInstance", "4a-1b-2c-3d", "VKx700"}}));
  EXPECT_TRUE(Boxes().empty());
}

// The client refuses the Open because the instance is open in a window on
// the machine already (one the configuration tool's starter opened, say):
// the starter's own "already open" box, no data block released, and the
// process ends with 1.
TEST_F(QmtStarterTest, AnOpenTheClientRefusesAsOpenAlreadyShowsTheAlreadyOpenBox) {
  Control("[Results]\nOpen=-99830\n");  // QMT_E_INSTANCE_OPEN
  auto p = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
  ASSERT_TRUE(p);
  EXPECT_EQ(RunToEnd(*p), 1);
  EXPECT_EQ(Boxes(), (std::vector<Box>{{"Error", "QMT is already open.\nClose QMT and try again."}}));
  EXPECT_EQ(Transcript(), (Lines{"UpdateQMTInstance.Run\tOBJ1\t0"}));
  EXPECT_EQ(Methods().back(), "Open");
}

// A Delete or Create the client refuses because a parameter window has the
// instance: the same "already open" box, nothing registered at Linkhub, and
// the process ends with 1.
TEST_F(QmtStarterTest, ADeleteOrCreateTheClientRefusesAsOpenAlreadyShowsTheAlreadyOpenBox) {
  struct Case {
    const char* result;
    const char* command;
  } cases[] = {{"DeleteInstance", "Delete OBJ1;VKx700;"}, {"CreateInstance", "Create OBJ1;VKx700;a;b;;c;Name"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    Control(std::string("[Results]\n") + c.result + "=-99830\n");  // QMT_E_INSTANCE_OPEN
    const size_t before = Boxes().size();
    auto p = Start(c.command);
    ASSERT_TRUE(p);
    EXPECT_EQ(RunToEnd(*p), 1);
    const std::vector<Box> boxes = Boxes();
    EXPECT_EQ(std::vector<Box>(boxes.begin() + static_cast<std::ptrdiff_t>(before), boxes.end()),
              (std::vector<Box>{{"Error", "QMT is already open.\nClose QMT and try again."}}));
    EXPECT_EQ(Instances(), "");
  }
}

// A failing command ends after its box and only itself; the process ends
// after its last command with 1.
TEST_F(QmtStarterTest, FailingCommandsEndOnlyThemselves) {
  auto p = Start("Open OBJ1#;;user1;en;1;1;VKx700;2;Relay");
  ASSERT_TRUE(p);
  ASSERT_TRUE(WaitWindow("Relay - Qumetra"));
  // Linkhub on another computer: refused.
  EXPECT_EQ(Run("Create NEW2;VKx700;a;b;otherhost;c;Name"), 0);
  // The client refuses the deletion.
  Control("[Results]\nDeleteInstance=-2147467259\n");
  EXPECT_EQ(Run("Delete NEW2;VKx700;"), 0);
  ASSERT_TRUE(WaitFor([&] { return Boxes().size() == 2; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(p->Wait(0));
  CloseTool("Relay");
  EXPECT_EQ(RunToEnd(*p), 1);
  EXPECT_EQ(Transcript().back(), "TrimoraRelease.ReleaseBlock\t1\t2\t0\t0");
  std::vector<Box> boxes = Boxes();
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      Box{"ERROR", "Unable to Create COM Instance Linkhub\nHR = -2147023174"}),
            boxes.end());
  EXPECT_NE(std::find(boxes.begin(), boxes.end(),
                      Box{"ERROR", "Unable to Delete instance in QMTClientHandler::DeleteInstance"}),
            boxes.end());
  EXPECT_EQ(Instances(), "");
}

// Failures before the tool opens: an instance UpdateQMTInstance does not
// know, a client that cannot be created, too few fields, the client's
// refusal to create; each ends its command after its box with 1.
TEST_F(QmtStarterTest, CommandsThatCannotRunShowTheirBoxes) {
  struct Case {
    const char* command;
    const char* clientControl;
    std::vector<Box> boxes;
    Lines methods;
  };
  const Case cases[] = {
      {"Open UNKNOWN#;;u;en;1;1;VKx700;2;Relay", "", {{"ERROR", "Unable to execute UpdateQMTInstance - Run"}}, {}},
      {"Create ID9;VKx700", "[Results]\nCreateInstance=-2147467259\n",
       {{"Error", "Too few parameters (CQMTClientHandler::CreateInstance 1)"},
        {"Error", "Too few parameters (CQMTClientHandler::CreateInstance 1)"},
        {"Error", "Too few parameters (CQMTClientHandler::CreateInstance 1)"},
        {"Error", "Too few parameters (CQMTClientHandler::CreateInstance 1)"},
        {"Error", "Too few parameters (CQMTClientHandler::CreateInstance 1)"},
        {"ERROR", "Unable to CreateInstance\nHR = -2147467259"}},
       {"ServerAddress", "CreateInstance"}},
      {"Delete ID9", "[Results]\nServerAddress=-2147467259\n",
       {{"Error", "Too few parameters (CQMTClientHandler::DeleteInstance 1)"},
        {"Error", "Too few parameters (CQMTClientHandler::DeleteInstance 2)"},
        {"ERROR", "Unable to Put Server Adress in QMTClientHandler::DeleteInstance"}},
       {"ServerAddress"}},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(machine_.driveC() / "Temp" / "ui-answers.log");
    std::filesystem::remove(machine_.driveC() / "qmtclient-fake" / "calls.txt");
    Control(c.clientControl);
    EXPECT_EQ(Run(c.command), 1) << c.command;
    EXPECT_EQ(Boxes(), c.boxes) << c.command;
    EXPECT_EQ(Methods(), c.methods) << c.command;
  }
  EXPECT_EQ(Instances(), "");
  // Without the client nothing runs.
  ASSERT_EQ(tqv::com::UnregisterServerClass(qmt::ClientClassRegistration("")), S_OK);
  std::filesystem::remove(machine_.driveC() / "Temp" / "ui-answers.log");
  EXPECT_EQ(Run("Open OBJ1#;;u;en;1;1;VKx700;2;Relay"), 1);
  std::vector<Box> boxes = Boxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].caption, "ERROR");
  EXPECT_EQ(boxes[0].text.rfind("Unable to Create COM Instance QMTInit in QMTStart::InitiateQMT()\nHr \xe4r ", 0), 0u)
      << boxes[0].text;
  // No command at all, or a verb of none of ours.
  EXPECT_EQ(Run("Print OBJ1"), 1);
}

}  // namespace
}  // namespace qmtstarter_process
