// The event log, the bus log, the status logs in their layouts with the log
// switch on and off, the result, progress, transfer and selection files,
// tagged memory, and a link, a pipe or a folder under the project's status
// file's name or a log's name in the home and data folders, neither
// written through nor waited on.
#include <filesystem>
#include <regex>
#include <string>

#include <gtest/gtest.h>

#include "movan/logs/event_log.h"
#include "movan/logs/memory.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/planted_work_file.h"
#include "platform/testing/test_files.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::Planted;
using movan::testing::PlantedWorkFile;
using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// "Fri Mar  5 10:05:07 2004" as a pattern.
const std::string kTime = "[A-Z][a-z]{2} [A-Z][a-z]{2} [ 1-3][0-9] [0-2][0-9]:[0-5][0-9]:[0-5][0-9] [0-9]{4}";

TEST(EventLog, WritesTimedEntriesByNumberAndTextAndFileErrors) {
  MovanMachine machine;
  MVLog_EventNumber(226);
  MVLog_EventText("MVInit_InitProgram: Invalid StationDir");
  MVLog_FileError("C:\\A.TXT", "C:\\B.TXT");
  const std::string log = ReadFile(machine.data() / "MVN-LOG.001");
  const std::regex entry("\n" + kTime + " ([^\n]*)");
  std::vector<std::string> texts;
  for (std::sregex_iterator it(log.begin(), log.end(), entry), end; it != end; ++it) texts.push_back((*it)[1]);
  EXPECT_EQ(texts, (std::vector<std::string>{"QRB request not acknowledged: attempts used up",
                                             "MVInit_InitProgram: Invalid StationDir", "File cannot be opened:",
                                             "C:\\A.TXT", "C:\\B.TXT"}))
      << log;
}

TEST(EventLog, KeepsGrowingPastItsSizeUnitAndIsNotOpenedInRemoteListMode) {
  MovanMachine machine;
  MVRun().size = 1;  // reopened after every 100 bytes
  for (int i = 0; i < 20; ++i) MVLog_EventText("entry " + std::to_string(i));
  EXPECT_EQ(machine.EventTexts().size(), 20u);
  EXPECT_EQ(machine.EventTexts().back(), "entry 19");

  MVLog_CloseEventLog();
  std::filesystem::remove(machine.data() / "MVN-LOG.001");
  MVRun().runMode = 3;
  MVLog_OpenEventLog();
  MVLog_EventText("remote");
  EXPECT_FALSE(std::filesystem::exists(machine.data() / "MVN-LOG.001"));
}

TEST(StatusLogs, ThreeLayoutsGoToBothFilesOnlyWhileTheSwitchIsOn) {
  MovanMachine machine;
  struct Case {
    bool switchOn;
    int runMode;
    bool written;
  } cases[] = {{true, 2, true}, {false, 2, false}, {true, 3, false}};
  for (const Case& c : cases) {
    std::filesystem::remove(machine.home() / "MVN-STS.LOG");
    std::filesystem::remove(machine.project() / "MVN-STS.TMP");
    std::filesystem::remove(machine.home() / "COMPORT.LOG");
    MVLog_SetLogSwitch(c.switchOn);
    MVRun().runMode = c.runMode;
    MVLog_WriteStatus("\nDisturbance Communication Status List", 0);
    MVLog_WriteStatus("    Terminal:  UNIT1", 1);
    MVLog_WriteStatus("Connected to Station:  Station One", 2);
    MVLog_ComPort("Send:      >5R0F:74\r");
    const std::string status = ReadFile(machine.home() / "MVN-STS.LOG");
    if (!c.written) {
      EXPECT_EQ(status, "") << c.switchOn << c.runMode;
      EXPECT_FALSE(std::filesystem::exists(machine.home() / "COMPORT.LOG"));
      continue;
    }
    EXPECT_TRUE(std::regex_match(status, std::regex("         \nDisturbance Communication Status List\n" + kTime +
                                                     "           Terminal:  UNIT1\n\n" + kTime +
                                                     "       Connected to Station:  Station One\n")))
        << status;
    EXPECT_EQ(ReadFile(machine.project() / "MVN-STS.TMP"), status);
    EXPECT_TRUE(std::regex_match(ReadFile(machine.home() / "COMPORT.LOG"),
                                 std::regex(kTime + "       Send:      >5R0F:74\n")));
  }
}

// "MVN-STS.TMP" is the program's own file in the project folder, which
// others may write in: what stands under its name and is no file is set
// aside (the event log says so), never written through or waited on, and
// the status line goes into a file of its own there.
TEST(StatusLogs, WhatStandsUnderTheProjectsStatusFileIsSetAsideNotWrittenThrough) {
  for (Planted kind : movan::testing::EveryPlanted()) {
    const std::string what = movan::testing::PlantedName(kind);
    MovanMachine machine;
    MVLog_SetLogSwitch(true);
    PlantedWorkFile planted(kind, machine.project() / "MVN-STS.TMP", machine.home());
    ASSERT_TRUE(planted.ok()) << planted.error();
    planted.RunAtOnce([] {
      MVLog_WriteStatus("Connected to Station:  Station One", 1);
      return 0;
    });
    EXPECT_EQ(planted.Harm(), "") << what;
    const std::filesystem::path status = machine.project() / "MVN-STS.TMP";
    const bool file = std::filesystem::is_regular_file(std::filesystem::symlink_status(status));
    EXPECT_TRUE(file) << what;
    if (file) { EXPECT_NE(ReadFile(status).find("Connected to Station:  Station One\n"), std::string::npos) << what; }
    const std::string named = std::string("MVLog_WriteStatus: set aside ") + MovanMachine::kProject +
                              "\\MVN-STS.TMP is " + movan::testing::PlantedNoun(kind) + ": ";
    bool said = false;
    for (const std::string& text : machine.EventTexts()) said = said || text.rfind(named, 0) == 0;
    EXPECT_TRUE(said) << what;
  }
}

// The event log, the bus log, the status log and the result file are the
// program's own files of fixed names in its home and data folders: what
// stands under such a name and is no file of its own (a link to another
// file, a pipe nobody reads, a folder) is set aside, never written through
// or waited on, and the line goes into a file of its own there.
TEST(HomeLogs, WhatStandsUnderALogsNameIsSetAsideNotWrittenThrough) {
  const struct {
    const char* file;
    bool inData;         // the data folder, else the home folder
    const char* caller;  // named in the event log; null: the event log itself
    void (*write)();
    const char* line;
  } logs[] = {
      {"MVN-LOG.001", true, nullptr, [] { MVLog_EventText("MVInit_InitProgram: Invalid StationDir"); },
       "MVInit_InitProgram: Invalid StationDir"},
      {"COMPORT.LOG", false, "MVLog_ComPort", [] { MVLog_ComPort("Send:      >5R0F:74\r"); }, "Send:      >5R0F:74\n"},
      {"MVN-STS.LOG", false, "MVLog_WriteStatus", [] { MVLog_WriteStatus("    Terminal:  UNIT1", 1); },
       "    Terminal:  UNIT1\n"},
      {"MVN-RES.TMP", false, "MVLog_WriteResult", [] { MVLog_WriteResult("3"); }, "3\n"},
  };
  for (const auto& log : logs) {
    for (Planted kind : movan::testing::EveryPlanted()) {
      const std::string what = std::string(log.file) + ", " + movan::testing::PlantedName(kind);
      MovanMachine machine;
      MVLog_CloseEventLog();
      const std::filesystem::path at = (log.inData ? machine.data() : machine.home()) / log.file;
      PlantedWorkFile planted(kind, at, machine.project());
      ASSERT_TRUE(planted.ok()) << planted.error();
      planted.RunAtOnce([&] {
        MVLog_OpenEventLog();
        log.write();
        MVLog_CloseEventLog();
        return 0;
      });
      EXPECT_EQ(planted.Harm(), "") << what;
      const bool file = std::filesystem::is_regular_file(std::filesystem::symlink_status(at));
      EXPECT_TRUE(file) << what;
      if (file) { EXPECT_NE(ReadFile(at).find(log.line), std::string::npos) << what; }
      if (!log.caller) continue;
      const std::string named = std::string(log.caller) + ": set aside " + MovanMachine::kHome + "\\" + log.file +
                                " is " + movan::testing::PlantedNoun(kind) + ": ";
      bool said = false;
      for (const std::string& text : machine.EventTexts()) said = said || text.rfind(named, 0) == 0;
      EXPECT_TRUE(said) << what;
    }
  }
}

TEST(StatusLogs, TheLogSwitchIsTheFirstLineOfComportIni) {
  MovanMachine machine;
  const struct {
    const char* file;  // null: no file
    bool on;
  } cases[] = {{nullptr, false}, {"1\n", true}, {"10 everything\n", true}, {"0\n1\n", false}, {"", false}};
  for (const auto& c : cases) {
    std::filesystem::remove(machine.home() / "COMPORT.INI");
    if (c.file) WriteFile(machine.home() / "COMPORT.INI", c.file);
    MVLog_SetLogSwitch(!c.on);
    MVLog_ReadLogSwitch();
    EXPECT_EQ(MVLog_LogSwitch(), c.on) << (c.file ? c.file : "(none)");
  }
}

TEST(StatusLogs, StartUpDeletesALargeStatusLogAndWritesTheHeading) {
  MovanMachine machine;
  MVRun().size = 1;
  WriteFile(machine.home() / "MVN-STS.LOG", std::string(1001, 'x'));
  MVLog_PrepareStatusLog();
  EXPECT_EQ(ReadFile(machine.home() / "MVN-STS.LOG"), "         \nDisturbance Communication Status List\n");
  WriteFile(machine.home() / "MVN-STS.LOG", std::string(1000, 'x'));
  MVLog_PrepareStatusLog();
  EXPECT_EQ(ReadFile(machine.home() / "MVN-STS.LOG"), std::string(1000, 'x'));
}

TEST(StatusLogs, ResultProgressTransferAndSelectionFiles) {
  MovanMachine machine;
  MVLog_WriteResult("3");
  MVLog_WriteResult("2");
  EXPECT_EQ(ReadFile(machine.home() / "MVN-RES.TMP"), "3\n2\n");

  MVLog_SetStatusText("24031501.ztx");
  MVLog_WriteProgress();
  EXPECT_EQ(ReadFile(machine.project() / "MVN-PGS.LOG"), "Station One\\Bay One\\UNIT1\\24031501.ZTX");
  EXPECT_EQ(ReadFile(machine.home() / "MVN-PGS.LOG"), "Station One\\Bay One\\UNIT1\\24031501.ZTX");

  MVLog_WriteTransferLog("C:\\Project\\STN1\\OBJ1\\UNIT1\\A.ZTX");
  MVLog_WriteTransferLog("C:\\Project\\STN1\\OBJ1\\UNIT1\\B.ZTX");
  EXPECT_EQ(ReadFile(machine.home() / "MVN-TFR.LOG"), "C:\\Project\\STN1\\OBJ1\\UNIT1\\B.ZTX\n");

  EXPECT_EQ(MVPath_SetToCurrent(), 1);
  EXPECT_EQ(ReadFile(machine.home() / "MVN-SEL.DAT"), "C:\\Project\\STN1\\OBJ1\\UNIT1");
  // Rewritten whole: no temporary file is left behind.
  for (const auto& name : FileNames(machine.home())) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;

  MVRun().runMode = 3;
  MVLog_WriteResult("3");
  EXPECT_EQ(ReadFile(machine.home() / "MVN-RES.TMP"), "3\n2\n");
}

// The earlier build writes the status logs and the result file also in
// remote list mode, and the progress file into the project folder only.
TEST(StatusLogs, EarlierBuildLogsInRemoteListModeAndKeepsProgressInTheProject) {
  const struct {
    bool earlier;
    int runMode;
    bool statusAndResult, projectProgress, homeProgress;
  } cases[] = {
      {false, 2, true, true, true},
      {false, 3, false, false, false},
      {true, 2, true, true, false},
      {true, 3, true, false, false},
  };
  for (const auto& c : cases) {
    MovanMachine machine;
    MVRun().earlierBuild = c.earlier;
    MVRun().runMode = c.runMode;
    MVLog_WriteStatus("      Communication Error", 1);
    MVLog_WriteResult("3");
    MVLog_SetStatusText("A.ZTX");
    MVLog_WriteProgress();
    const std::string label = std::string(c.earlier ? "earlier" : "later") + " mode " + std::to_string(c.runMode);
    EXPECT_EQ(std::filesystem::exists(machine.home() / "MVN-STS.LOG"), c.statusAndResult) << label;
    EXPECT_EQ(std::filesystem::exists(machine.project() / "MVN-STS.TMP"), c.statusAndResult) << label;
    EXPECT_EQ(std::filesystem::exists(machine.home() / "MVN-RES.TMP"), c.statusAndResult) << label;
    EXPECT_EQ(std::filesystem::exists(machine.project() / "MVN-PGS.LOG"), c.projectProgress) << label;
    EXPECT_EQ(std::filesystem::exists(machine.home() / "MVN-PGS.LOG"), c.homeProgress) << label;
  }
}

TEST(TaggedMemory, CountsPerTagFreesOnlyCountedBlocksAndReportsFailures) {
  MovanMachine machine;
  void* a = MVMem_Alloc(16, 3);
  void* b = MVMem_Alloc(16, 3);
  EXPECT_EQ(MVMem_Count(3), 2);
  MVMem_Free(a, 3);
  MVMem_Free(b, 3);
  EXPECT_EQ(MVMem_Count(3), 0);
  MVMem_FailAfterForTest(0);
  EXPECT_EQ(MVMem_Alloc(16, 42), nullptr);
  EXPECT_EQ(MVMem_Count(42), 0);
  EXPECT_EQ(machine.EventTexts(),
            (std::vector<std::string>{"Not enough memory; the allocation tag follows", "42"}));
  MVMem_FailAfterForTest(-1);

  char field[6];
  EXPECT_STREQ(MVStr_Copy(field, sizeof field, "ABCDEFGH"), "ABCDE");
  EXPECT_STREQ(MVStr_Copy(field, sizeof field, ""), "");
  EXPECT_STREQ(MVStr_Copy(field, sizeof field, nullptr), "");
  EXPECT_STREQ(MVStr_Copy(nullptr, 4, "x"), "(null)");
}

}  // namespace
