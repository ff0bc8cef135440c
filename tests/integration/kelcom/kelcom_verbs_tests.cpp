// DOWNLOAD_ZIP, UPLOAD_ZIP, MONITOR and OPTIONS run by the (fake)
// configuration tool against the Linkhub program, as processes.
#include <chrono>
#include <csignal>
#include <functional>
#include <random>

#include "tests/integration/kelcom/kelcom_fixture.h"

namespace kelcom::testing {
namespace {

using Lines = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

void SetDownload(const char* value) {
  CReg key;
  ASSERT_EQ(key.Open(kUnit1Key), ERROR_SUCCESS);
  ASSERT_EQ(key.SetString(value, "Download"), ERROR_SUCCESS);
}

// The messages with the long lParam of KM_MONITOR_DATA (an address in Kelcom) left out.
Lines WithoutAddress(Lines lines) {
  for (auto& l : lines)
    if (l.rfind("KM_MONITOR_DATA ", 0) == 0) l = l.substr(0, l.rfind(' '));
  return lines;
}

std::string CallerRecord(const std::string& fourthLine) { return "a\nb\nc\n" + fourthLine + "\ne\nf\ng\n"; }

TEST_F(KelcomProcessTest, GraphicsFilesGoToTheTerminalAndComeBack) {
  std::mt19937 random(5);
  std::string file(100000, '\0');
  for (auto& c : file) c = static_cast<char>(random());
  tqv::testing::WriteFile(Unit() / "kelcom.zip", file);
  ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD_ZIP", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(1)) << ::testing::PrintToString(ErrorBoxes());
  EXPECT_TRUE(tqv::testing::ReadFile(Terminal() / "graphics.zip") == file);

  SetDownload("X");
  tqv::testing::WriteFile(Unit() / "kelcom2.ini", "[Kelcom]\r\nDownload status=X\r\n");
  tqv::testing::WriteFile(Unit() / "kelcom.zip", "older");
  run = RunTool("KM_HELLO=start", {kUnit1, "UPLOAD_ZIP", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(1)) << ::testing::PrintToString(ErrorBoxes());
  EXPECT_TRUE(tqv::testing::ReadFile(Unit() / "kelcom.zip") == file);
  EXPECT_EQ(RegValue(kUnit1Key, "Download"), "SUCCESS");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDownload status=SUCCESS\r\n");
  EXPECT_TRUE(ErrorBoxes().empty()) << ::testing::PrintToString(ErrorBoxes());

  // A failed upload leaves the file, the registry and kelcom2.ini as they were.
  SetDownload("X");
  tqv::testing::WriteFile(Unit() / "kelcom2.ini", "[Kelcom]\r\nDownload status=X\r\n");
  tqv::testing::WriteFile(Unit() / "kelcom.zip", "older");
  tqv::testing::WriteFile(Terminal() / "control.txt", "GraphicsWrongDigit=3\n");
  run = RunTool("KM_HELLO=start", {kUnit1, "UPLOAD_ZIP", "{hwnd}"});
  EXPECT_EQ(run.Messages().back(), Done(2));
  EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"ERROR in Kelcom (upload_zip)", "Sequence error from terminal", "OK"},
                                            {"ERROR in Kelcom (upload_zip)",
                                             "File is in terminal, but error in length, please retry", "OK"}}));
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom.zip"), "older");
  EXPECT_EQ(RegValue(kUnit1Key, "Download"), "X");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "kelcom2.ini"), "[Kelcom]\r\nDownload status=X\r\n");
}

TEST_F(KelcomProcessTest, AFailedVersionCheckEndsADownloadOfGraphicsWithoutLinkhub) {
  tqv::testing::WriteFile(Unit() / "verfail.txt", "");
  const auto start = Clock::now();
  ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD_ZIP", "{hwnd}"});
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(500));
  EXPECT_EQ(run.Messages().back(), Done(1));
  EXPECT_EQ(RegValue(kUnit1Key, "U0001"), "<no key>");  // not even prepared
  EXPECT_TRUE(tqv::linkhub::LoadInstances().empty());
}

TEST_F(KelcomProcessTest, AMonitorRunCyclesUntilTheCallerStopsIt) {
  ASSERT_EQ(RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"}).Messages().back(), Done(1));
  // The registry says X, kelcom2.ini says SUCCESS: ready.
  SetDownload("X");
  tqv::testing::WriteFile(Unit() / "kelcom2.ini", "[Kelcom]\r\nDownload status=SUCCESS\r\n");
  tqv::testing::WriteFile(Unit() / "monitor2.txt", CallerRecord("x\t21\tS1") + CallerRecord("x\t51\tV1"));
  std::filesystem::remove(Terminal() / "transcript.txt");
  ToolRun run = RunTool("KM_READY=list,KM_MONITOR_DATA=cycle,KM_CYCLE_RESULT*19=cycle,KM_CYCLE_RESULT#20=stop+cycle",
                        {kUnit1, "MONITOR", "7", "{hwnd}"});
  const std::string frame = run.Frame();
  Lines expected = {"KM_HELLO " + frame + " 7", "KM_READY " + frame + " 0", "KM_MONITOR_DATA 7"};
  for (int i = 0; i < 20; ++i) expected.push_back("KM_CYCLE_RESULT 7 1");
  expected.push_back(Done(1));
  EXPECT_EQ(WithoutAddress(run.Messages()), expected) << ::testing::PrintToString(ErrorBoxes());
  EXPECT_EQ(run.Exit(), "exit 0");
  EXPECT_TRUE(ErrorBoxes().empty()) << ::testing::PrintToString(ErrorBoxes());
  // The switch values of DIST and OVCU (the last read first); monitor.txt is
  // taken away by the first cycle.
  EXPECT_FALSE(std::filesystem::exists(Unit() / "monitor.txt"));
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor3.txt"), "21\tS1\t1\n51\tV1\t1.20\n");
  std::string transcript = tqv::testing::ReadFile(Terminal() / "transcript.txt");
  std::size_t reads = 0;
  for (std::size_t at = 0; (at = transcript.find("Read codes (packets 2): 21S1, 51V1\n", at)) != std::string::npos; ++at)
    ++reads;
  EXPECT_EQ(reads, 20u) << transcript;

  // The value list alone.
  run = RunTool("KM_READY=list,KM_MONITOR_DATA=stop+cycle", {kUnit1, "MONITOR", "8", "{hwnd}"});
  EXPECT_EQ(WithoutAddress(run.Messages()).at(2), "KM_MONITOR_DATA 8");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "monitor.txt"), "51\tS1\n1\n21\tS1\n1\n");
  EXPECT_FALSE(std::filesystem::exists(Unit() / "monitor3.txt"));
}

TEST_F(KelcomProcessTest, AFailingTerminalIsTriedAgainUntilTheCallerStops) {
  ASSERT_EQ(RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"}).Messages().back(), Done(1));
  tqv::testing::WriteFile(Unit() / "monitor2.txt", CallerRecord("x\t21\tS1"));
  tqv::testing::WriteFile(Terminal() / "control.txt", "Refuse=1\n");
  ForgetBoxes();
  const auto start = Clock::now();
  ToolRun run = RunTool("KM_READY=list,KM_MONITOR_DATA=cycle,KM_CYCLE_RESULT#2=stop", {kUnit1, "MONITOR", "3", "{hwnd}"});
  // Repeats come at most once a second.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(1000));
  const std::string frame = run.Frame();
  EXPECT_EQ(WithoutAddress(run.Messages()),
            (Lines{"KM_HELLO " + frame + " 3", "KM_READY " + frame + " 0", "KM_MONITOR_DATA 3", "KM_CYCLE_RESULT 3 2",
                   "KM_CYCLE_RESULT 3 2", Done(1)}));
  EXPECT_EQ(ErrorBoxes(), (std::vector<Box>{{"ERROR in Kelcom", "Communication error", "OK, Warning"},
                                            {"ERROR in Kelcom", "Communication error", "OK, Warning"}}));
}

TEST_F(KelcomProcessTest, AFailingMonitorRunEndsWhenItsCallerIsGone) {
  ASSERT_EQ(RunTool("KM_HELLO=start", {kUnit1, "DOWNLOAD", "{hwnd}"}).Messages().back(), Done(1));
  tqv::testing::WriteFile(Unit() / "monitor2.txt", CallerRecord("x\t21\tS1"));
  tqv::testing::WriteFile(Terminal() / "control.txt", "Refuse=1\n");
  // The caller asks for one cycle and then goes away without a stop request.
  tqv::session::testing::Child child;
  std::vector<std::string> argv = {Fake(), "KM_READY=list,KM_MONITOR_DATA=cycle", Kelcom(), kUnit1, "MONITOR", "3",
                                   "{hwnd}"};
  ASSERT_TRUE(child.Start(argv, true));
  ToolRun run;
  ReadLines(child, &run, "KM_CYCLE_RESULT");
  ASSERT_EQ(run.lines.back(), "KM_CYCLE_RESULT 3 2") << ::testing::PrintToString(run.lines);
  child.Kill();
  // Kelcom holds the fake's output open until it ends.
  const bool ended = child.OutputEnds(30000);
  if (!ended) child.SignalGroup(SIGKILL);
  EXPECT_TRUE(ended) << "Kelcom goes on repeating the cycle for a caller that is gone";
}

TEST_F(KelcomProcessTest, AUnitNotReadyIsNotMonitored) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::vector<Box> boxes;
  };
  const Case cases[] = {
      {"no download yet", [] {}, {}},
      {"a download that failed", [&] {
         SetDownload("X");
         tqv::testing::WriteFile(Unit() / "kelcom2.ini", "[Kelcom]\r\nDownload status=X\r\n");
       }, {}},
      {"an object that project.tre does not know", [&] {
         std::filesystem::remove(machine_.driveC() / "KRT731" / "Projects" / "Demo" / "project.tre");
       }, {{"ERROR in Kelcom (common)", "Unable to open project.tre file", "OK"}}},
  };
  PrepareSetupDialog();
  ASSERT_EQ(RunTool("KM_HELLO=start", {kUnit1, "SETUP", "{hwnd}"}).Messages().back(), Done(1));
  for (const Case& c : cases) {
    c.prepare();
    ForgetBoxes();
    ToolRun run = RunTool("KM_READY=list", {kUnit1, "MONITOR", "5", "{hwnd}"});
    EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 5", Done(2)})) << c.what;
    EXPECT_EQ(ErrorBoxes(), c.boxes) << c.what;
  }
}

// OPTIONS for a caller: Dorvix first, then its KM_DONE runs the verb.
TEST_F(KelcomProcessTest, OptionsForACallerReadTheFlagsAfterDorvix) {
  ToolRun run = RunTool("KM_HELLO=start", {kUnit1, "OPTIONS", "{hwnd}"});
  EXPECT_EQ(run.Messages(), (Lines{"KM_HELLO " + run.Frame() + " 0", Done(1)})) << ::testing::PrintToString(ErrorBoxes());
  EXPECT_EQ(tqv::testing::ReadFile(machine_.root() / "dorvix" / "transcript.txt"),
            std::string("Dorvix [") + kUnit1 + "] [" + run.Frame() + "]: posted KM_DONE\n");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "Kelcom.mfu"), "0\n01\tO1\t0\n01\tO2\t0\n01\tS1\t1\n");
  EXPECT_EQ(tqv::testing::ReadFile(Unit() / "Selupl.mfu"), "02\tO1\t0\n02\tS1\t0\n");
  EXPECT_EQ(TerminalTranscript(), "Connect\nRead codes (packets 3): 01O1, 01O2\nRead codes (packets 3): 02O1\nDisConnect\n");
}

}  // namespace
}  // namespace kelcom::testing
