// Kelcom run by the (fake) configuration tool against the Linkhub program.
#include <signal.h>

#include <chrono>
#include <functional>
#include <thread>

#include "platform/testing/machine_processes.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/kelcom/kelcom_fixture.h"

namespace kelcom::testing {
namespace {

using Lines = std::vector<std::string>;

TEST_F(KelcomProcessTest, FirstDownloadRegistersTheUnitThenUploadReadsItBack) {
  // The verb in lower case is accepted.
  ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "download", "{hwnd}"});
  ASSERT_FALSE(run.Frame().empty());
  EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(1)})) << ::testing::PrintToString(ErrorBoxes());
  EXPECT_EQ(run.Exit(), "exit 0");
  EXPECT_TRUE(ErrorBoxes().empty()) << ::testing::PrintToString(ErrorBoxes());
  // The end hands the activation back to the tool's window with an empty box.
  EXPECT_EQ(Boxes().back(), (Box{"Kelcom", "", "OK"}));

  const std::string id = Instance();
  EXPECT_TRUE(std::regex_match(id, std::regex("KELCOM_[0-9A-F-]{36}"))) << id;
  EXPECT_EQ(RegValue(kUnit1Key, "ObjectName"), "nn");
  EXPECT_EQ(RegValue(kUnit1Key, "ObjectType"), "KRT670");
  EXPECT_EQ(RegValue(kUnit1Key, "Download"), "SUCCESS");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDownload status=SUCCESS\r\n");
  auto instances = tqv::linkhub::LoadInstances();
  ASSERT_EQ(instances.size(), 1u);
  EXPECT_EQ(instances[0].id, id);
  EXPECT_EQ(instances[0].terminalType, "KRT670");
  EXPECT_EQ(tqv::testing::ReadFile(Terminal() / "codes.txt"),
            "21S1\t1\n21V1\t2.50\n21V2\t5.00\n21V3\t7.50\n51S1\t1\n51V1\t1.20\n51V2\t0.30\n");
  EXPECT_EQ(TerminalTranscript(), kSampleDownloadTranscript);

  run = RunTool("KM_HELLO=start", {kUnit1, "UPLOAD", "{hwnd}"});
  EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(1)})) << ::testing::PrintToString(ErrorBoxes());
  std::string values = tqv::testing::ReadFile(Unit() / "M02" / "Values.ins");
  EXPECT_TRUE(std::regex_match(values, std::regex("EXPLANATION: Values updated by Kelcom DATE: \\d+-\\d+-\\d+ TIME: \\d+:\\d+:\\d+\n"
                                                  "UNIT_NAME:KRT670\nTERMINAL_SERIAL_NUMBER:\n\n"
                                                  "51\tV1\t1.20\n51\tV2\t0.30\n51\tS1\t1\n51\tS9\t&\n")))
      << values;
  // The second run reuses the instance.
  EXPECT_EQ(Instance(), id);
  EXPECT_EQ(tqv::linkhub::LoadInstances().size(), 1u);

  // A developer's download is marked in kelcom2.ini.
  SetKrt("Debug", "yes");
  run = RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(1));
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDeveloper=Yes\r\nDownload status=SUCCESS\r\n");
}

// The request storages of a debugging run are kept as compound files; an
// independent reader (libgsf's gsf) opens them.
TEST_F(KelcomProcessTest, DebugRequestFilesEqualTheGoldens) {
  if (!HaveGsf()) GTEST_SKIP() << "gsf (libgsf-bin) is not installed";
  SetKrt("Debug", "YES2");
  struct Case {
    const char* what;
    const char* unit;
    const char* module;
    const char* lst;
    std::vector<std::vector<std::pair<std::string, std::string>>> requests;
    const char* packets;
  };
  const Case cases[] = {
      {"mode then save", kUnit1, "KRT670", "KRT-MODE\nKRT-SAVE\n",
       {{{"57S2", "57S2\n45\n1"}}, {{"10V1", "10V1\n190\n0"}, {"57S2", "57S2\n45\n0"}}}, "(packets 3)"},
      {"mode then save on a MORIN unit", kUnit2, "KRT650", "KRT-MODE\nKRT-SAVE\n",
       {{{"57S2", "57S2\n45\n1"}}, {{"10V1", "10V1\n190\n0"}}}, "(packets 2)"},
      {"read-only codes only", kUnit1, "KRT670", "MEAS\n", {{}}, nullptr},
  };
  const auto temp = machine_.driveC() / "Temp";
  for (const Case& c : cases) {
    tqv::testing::WriteFile(Module(c.module) / "ldtrm2.lst", c.lst);
    for (int n = 1; n <= 3; ++n) std::filesystem::remove(temp / ("To_tr" + std::to_string(n) + ".DFL"));
    ToolRun run = RunTool("KM_HELLO=start", {c.unit, "DOWNLOAD", "{hwnd}"});
    EXPECT_EQ(run.Messages().back(), Done(1)) << c.what << ::testing::PrintToString(ErrorBoxes());
    for (std::size_t n = 0; n < c.requests.size(); ++n) {
      const auto file = temp / ("To_tr" + std::to_string(n + 1) + ".DFL");
      std::string contains;
      for (const auto& [name, text] : c.requests[n]) {
        EXPECT_EQ(GsfStreamText(file, name), text) << c.what << " request " << n + 1 << " " << name;
        contains += name + "\n";
      }
      EXPECT_EQ(GsfStreamText(file, "Contains"), contains) << c.what << " request " << n + 1;
    }
    EXPECT_FALSE(std::filesystem::exists(temp / ("To_tr" + std::to_string(c.requests.size() + 1) + ".DFL")));
    const char* key = c.unit == kUnit1 ? kUnit1Key : kUnit2Key;
    const char* id = c.unit == kUnit1 ? "U0001" : "U0002";
    std::string transcript = tqv::testing::ReadFile(Terminal(key, id) / "transcript.txt");
    if (c.packets) { EXPECT_NE(transcript.find(c.packets), std::string::npos) << c.what << "\n" << transcript; }
  }
}

const char kUsage[] =
    "Error in commandline, if you are trying as a standalone app you are providing wrong arguments.\n"
    "Syntax: kelcom e:\\krt\\testproj OPTIONS\n"
    "TQV modules: <unit path> <OPTIONS || DOWNLOAD || UPLOAD> <modules path> <LST-file>\n"
    "Example: kelcom c:\\tqv\\data-ex\\o001\\s002\\o001\\u002 DOWNLOAD c:\\tqv\\base ldtrm3.lst\n"
    "All parameters must be provided";

// While one Kelcom waits for its caller: a second one for a caller gives up
// (KM_HELLO 0, KM_DONE 2, exit -1), a stand-alone one ends after its box,
// monitor runs start beside it and beside each other; the caller's guard
// timer ends the first one.
TEST_F(KelcomProcessTest, SecondInstancesMonitorRunsAndTheGuardTimer) {
  const std::string go = (machine_.root() / "go").string();
  tqv::session::testing::Child first;
  ASSERT_TRUE(StartTool(first, "KM_HELLO=await:" + go + "+timer", {kUnit1, "DOWNLOAD", "{hwnd}"}));
  ToolRun firstRun;
  ReadLines(first, &firstRun, "KM_HELLO");
  ASSERT_EQ(firstRun.Messages().size(), 1u) << ::testing::PrintToString(firstRun.lines);

  ToolRun second = RunTool("", {kUnit1, "DOWNLOAD", "{hwnd}"});
  EXPECT_EQ(second.Messages(), (Lines{"KM_HELLO 0 0", Done(2)}));
  EXPECT_EQ(second.Exit(), "exit 255");
  EXPECT_EQ(RunKelcom({kUnit1, "UPLOAD"}), 0u);
  EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"Error in Kelcom (main1)", "Kelcom is already running", "OK"},
                                            {"Error in Kelcom (main3)", "Kelcom is already running", "OK"}}));

  // A unit is ready for monitoring when kelcom2.ini says so (the registry has no Download value).
  tqv::testing::WriteFile(Unit() / "kelcom2.ini", "[Kelcom]\r\nDownload status=SUCCESS\r\n");
  const std::string stop = (machine_.root() / "stop").string();
  tqv::session::testing::Child monitors[2];
  ToolRun monitorRuns[2];
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(StartTool(monitors[i], "KM_READY=await:" + stop + "+stop+cycle",
                          {kUnit1, "monitor", std::to_string(7 + i), "{hwnd}"}));
    ReadLines(monitors[i], &monitorRuns[i], "KM_READY");
  }
  tqv::testing::WriteFile(stop, "");
  for (int i = 0; i < 2; ++i) {
    ReadLines(monitors[i], &monitorRuns[i]);
    const std::string frame = monitorRuns[i].Frame();
    EXPECT_EQ(monitorRuns[i].Messages(),
              (Lines{"KM_HELLO " + frame + " " + std::to_string(7 + i), "KM_READY " + frame + " 0", Done(1)}));
    EXPECT_EQ(monitorRuns[i].Exit(), "exit 0");
  }

  ForgetBoxes();
  tqv::testing::WriteFile(go, "");
  ReadLines(first, &firstRun);
  EXPECT_EQ(firstRun.Messages(), (Lines{"KM_HELLO " + firstRun.Frame() + " 0", Done(2)}));
  EXPECT_EQ(firstRun.Exit(), "exit 0");
  EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"ERROR in Kelcom (main)",
                                             "Got commandline, but no communication possible with krt", "OK, Error"}}));
  EXPECT_EQ(first.Wait(30000), 0);
}

TEST_F(KelcomProcessTest, WrongStartsGiveTheUsageBoxOrTheUnknownVerbBox) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    const char* script;
    Lines messages;
    const char* exit;
    std::vector<Box> boxes;
  };
  const std::string unknown = std::string("ERROR! Not recocnized command! SETUP,OPTIONS,DOWNLOAD,UPLOAD,MONITOR,"
                                          "DOWNLOAD_ZIP,UPLOAD_ZIP\n") +
                              std::string(kUsage).substr(std::string(kUsage).find('\n') + 1,
                                                         std::string(kUsage).rfind('\n') - std::string(kUsage).find('\n')) +
                              "All parameters must be provided if you try to run kelcom as a standalone program!";
  const Case cases[] = {
      {"a window argument naming no window", {kUnit1, "DOWNLOAD", "999999"}, "", {}, "exit 0",
       {{"ERROR in Kelcom (main)", kUsage, "OK, Error"}}},
      {"a monitor start naming no window", {kUnit1, "MONITOR", "3", "999999"}, "", {}, "exit 0",
       {{"ERROR in Kelcom (main)", kUsage, "OK, Error"}}},
      {"the unit path only", {kUnit1}, "", {}, "exit 0", {{"ERROR in Kelcom (main)", kUsage, "OK, Error"}}},
      {"an unknown verb", {kUnit1, "FLASH", "{hwnd}"}, "KM_HELLO=start", {"KM_HELLO *", Done(2)}, "exit 0",
       {{"ERROR in Kelcom (main)", unknown, "OK, Error"}}},
  };
  for (const Case& c : cases) {
    ForgetBoxes();
    ToolRun run = RunTool(c.script, c.args);
    Lines messages = run.Messages();
    if (!messages.empty() && c.messages.size() == messages.size() && c.messages[0] == "KM_HELLO *")
      messages[0] = "KM_HELLO *";
    EXPECT_EQ(messages, c.messages) << c.what;
    EXPECT_EQ(run.Exit(), c.exit) << c.what;
    EXPECT_EQ(ErrorBoxes(), c.boxes) << c.what;
  }
}

TEST_F(KelcomProcessTest, FailedDownloadsLeaveTheStatusAtXAndSendWhatCouldBeBuilt) {
  ASSERT_EQ(RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"}).Messages().back(), Done(1));
  struct Case {
    const char* what;
    const char* control;
    std::function<void()> spoil;
    bool debug;
    std::vector<Box> boxes;
    const char* transcriptEnd;
  };
  const Case cases[] = {
      {"a refused connection", "Refuse=1\n", nullptr, true,
       {{"ERROR in Kelcom (download)", "The terminal refused the connection.", "OK, Warning"},
        {"-2147024891", "ERROR in Wait from Linkhub place1 (download Kelcom)", "OK"}},
       "Connect\nDisConnect\n"},
      {"a silent terminal", "Silent=1\nTimeoutMs=300\n", nullptr, false,
       {{"ERROR in Kelcom (download)", "Timeout.", "OK, Warning"}}, "Connect\nFailed: Timeout.\nDisConnect\n"},
      {"a line lost after two requests", "FailAfter=2\n", nullptr, false,
       {{"ERROR in Kelcom (download)", "The connection to the terminal was lost.", "OK, Warning"}},
       "Write codes (packets 10): 21V1, 21V2, 21V3, 21S1\nWrite group 0: line lost\nDisConnect\n"},
      {"a missing value file", "", [&] { std::filesystem::remove(Unit() / "M02" / "values.val"); }, false,
       {{"ERROR in Kelcom (download)", "Unable to open values.val file", "OK"}},
       "Write codes (packets 7): 21V1, 21V2, 21V3, 21S1\nWrite group 0: \nWrite group 0: \n"
       "Write codes (packets 7): Command(10V1 190 0), Command(57S2 45 0)\nDisConnect\n"},
      {"a missing command file", "", [&] { std::filesystem::remove(Module() / "DIST.cnf"); }, false,
       {{"Error Kelcom download", "Unable to open krt-fsel.cnf file", "OK"}},
       "Write codes (packets 10): 21V1, 21V2, 21V3, 21S1\nWrite codes (packets 10): 51V1, 51V2, 51S1\n"
       "Write group 0: \nWrite codes (packets 10): Command(10V1 190 0), Command(57S2 45 0)\nDisConnect\n"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(InstallSampleProject(machine_.driveC()));
    SetKrt("Debug", c.debug ? "YES2" : "");
    if (c.spoil) c.spoil();
    tqv::testing::WriteFile(Terminal() / "control.txt", c.control);
    std::filesystem::remove(Terminal() / "transcript.txt");
    ForgetBoxes();
    ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"});
    EXPECT_EQ(run.Messages().back(), Done(2)) << c.what;
    EXPECT_EQ(ErrorBoxes(), c.boxes) << c.what;
    EXPECT_EQ(RegValue(kUnit1Key, "Download"), "X") << c.what;
    EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDownload status=X\r\n") << c.what;
    const std::string transcript = TerminalTranscript();
    const std::string end = c.transcriptEnd;
    EXPECT_TRUE(transcript.size() >= end.size() && transcript.compare(transcript.size() - end.size(), end.size(), end) == 0)
        << c.what << "\n" << transcript;
  }
}

TEST_F(KelcomProcessTest, SetupReachesLinkhubOrShowsItsFailure) {
  PrepareSetupDialog();
  ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "SETUP", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(1));
  EXPECT_EQ(TerminalTranscript(), "ShowSetup (mode 0)\n");
  ASSERT_EQ(tqv::linkhub::RemoveInstanceEntry(Instance()), S_OK);
  ForgetBoxes();
  run = RunTool("KM_HELLO=start", {kUnit1, "SETUP", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(2));
  EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"ERROR in Kelcom (setup)", "Unable to execute SETUP (calling Linkhub)",
                                             "OK, Error"}}));
}

// OPTIONS for a caller first runs Dorvix from Kelcom's folder with the unit
// path and the frame as two arguments, and waits for its KM_DONE.
TEST_F(KelcomProcessTest, OptionsStartsDorvixWithTheUnitPathAsOneArgument) {
  std::filesystem::copy(machine_.driveC() / "KRT731" / "Projects" / "Demo",
                        machine_.driveC() / "KRT731" / "Projects" / "Demo Two", std::filesystem::copy_options::recursive);
  const std::string unit = "C:\\KRT731\\Projects\\Demo Two\\u001";
  const auto transcript = machine_.root() / "dorvix" / "transcript.txt";
  ToolRun run = RunTool("KM_HELLO=start", {unit, "OPTIONS", "{hwnd}"});
  EXPECT_EQ(run.Messages().size(), 2u);
  EXPECT_EQ(tqv::testing::ReadFile(transcript), "Dorvix [" + unit + "] [" + run.Frame() + "]: posted KM_DONE\n");

  // A Dorvix that never reports back leaves Kelcom waiting until the caller's guard timer.
  tqv::testing::WriteFile(machine_.root() / "dorvix" / "control.txt", "Post=0\n");
  std::filesystem::remove(transcript);
  ForgetBoxes();
  run = RunTool("KM_HELLO=start+await:" + transcript.string() + "+timer", {unit, "OPTIONS", "{hwnd}"});
  EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(2)}));
  EXPECT_EQ(tqv::testing::ReadFile(transcript), "Dorvix [" + unit + "] [" + run.Frame() + "]: told not to post\n");
  EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"ERROR in Kelcom (main)",
                                             "Got commandline, but no communication possible with krt", "OK, Error"}}));
}

// Kelcom's frame is found by its title, so any program of the session can
// post to it. Another program's Dorvix end (while Kelcom waits for the
// Dorvix it started), caller's start or close with a result (while Kelcom
// waits for its caller) is ignored: no verb runs for it and the caller
// hears no result Kelcom did not give. The caller's guard timer then ends the wait as it would anyway.
TEST_F(KelcomProcessTest, AnotherProgramsDorvixEndOrStartRunsNothing) {
  tqv::testing::WriteFile(machine_.root() / "dorvix" / "control.txt", "Post=0\n");
  const auto dorvixDone = machine_.root() / "dorvix" / "transcript.txt";
  const auto posted = machine_.root() / "stranger-posted";
  const std::string afterThePost = "await:" + posted.string() + "+timer";
  struct Case {
    const char* what;
    const char* verb;
    std::string script;              // the caller's
    std::filesystem::path waitsWhen;  // exists once Kelcom waits for Dorvix (empty: at once)
    const char* message;             // the other program's
  };
  const Case cases[] = {
      {"Dorvix's end from another program", "OPTIONS", "KM_HELLO=start+" + afterThePost, dorvixDone, "WM_USER+500"},
      {"the caller's start from another program", "DOWNLOAD", "KM_HELLO=" + afterThePost, {}, "WM_USER+503"},
      {"a result from another program", "DOWNLOAD", "KM_HELLO=" + afterThePost, {}, "WM_CLOSE"},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(posted);
    std::filesystem::remove(dorvixDone);
    std::filesystem::remove(Terminal() / "transcript.txt");
    ForgetBoxes();
    tqv::session::testing::Child tool;
    ToolRun run;
    ASSERT_TRUE(StartTool(tool, c.script, {kUnit1, c.verb, "{hwnd}"})) << c.what;
    ReadLines(tool, &run, "KM_HELLO");
    ASSERT_FALSE(run.Frame().empty()) << c.what;
    if (!c.waitsWhen.empty()) ASSERT_TRUE(tqv::testing::WaitUntil([&] { return std::filesystem::exists(c.waitsWhen); }));
    tqv::session::testing::Child stranger;
    ASSERT_TRUE(stranger.Start({(tqv::testing::BuildBin() / "tqv-session").string(), "post", run.Frame(), c.message, "1"}));
    EXPECT_EQ(stranger.Wait(), 0) << c.what;
    tqv::testing::WriteFile(posted, "");
    ReadLines(tool, &run);
    EXPECT_EQ(tool.Wait(30000), 0) << c.what;
    EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(2)})) << c.what;
    EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"ERROR in Kelcom (main)",
                                               "Got commandline, but no communication possible with krt", "OK, Error"}}))
        << c.what;
    EXPECT_EQ(TerminalTranscript(), "") << c.what << ": Kelcom reached the terminal";
    EXPECT_FALSE(std::filesystem::exists(Unit() / "Kelcom.mfu")) << c.what;
  }
}

// Kelcom killed (kill -9) while the communication manager waits for a
// silent terminal on its behalf: the manager, which nobody else holds,
// lets Kelcom's references go and ends by its idle end.
TEST_F(KelcomProcessTest, KilledMidTransferLeavesNoManagerBehind) {
  ASSERT_EQ(RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"}).Messages().back(), Done(1));
  tqv::testing::WriteFile(Terminal() / "control.txt", "Silent=1\nTimeoutMs=60000\n");
  std::filesystem::remove(Terminal() / "transcript.txt");
  const auto running = [&](const char* program) { return tqv::testing::MachineProcesses(machine_.root(), program); };
  const auto noneBy = [&](const char* program, std::chrono::steady_clock::time_point deadline) {
    while (!running(program).empty() && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    return running(program).empty();
  };
  // Kelcom is the manager's only client from here on.
  linkhub_.Reset();
  ASSERT_TRUE(noneBy("Linkhub", std::chrono::steady_clock::now() + std::chrono::seconds(20)));
  tqv::session::testing::Child tool;
  ASSERT_TRUE(StartTool(tool, "KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"}));
  // Mid-transfer: connected, the first request waits for the silent terminal.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (TerminalTranscript().find("Connect") == std::string::npos && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(TerminalTranscript().find("Connect"), std::string::npos);
  ASSERT_EQ(running("Linkhub").size(), 1u);
  for (DWORD pid : running("Kelcom")) ::kill(static_cast<pid_t>(pid), SIGKILL);
  // Its idle end (100 ms and 1 s) and a few seconds; far less than the silent terminal's 60 s.
  EXPECT_TRUE(noneBy("Linkhub", std::chrono::steady_clock::now() + std::chrono::seconds(8)))
      << "the manager outlived its killed client";
}

}  // namespace
}  // namespace kelcom::testing
