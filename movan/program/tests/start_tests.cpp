// The program's start: the keyword table, MOVAN.INI, the version number,
// the start-up failures in the event log and the move to the start level.
#include <string>

#include <gtest/gtest.h>

#include "movan/logs/catalog.h"
#include "movan/logs/event_log.h"
#include "movan/program/start.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/tree/tree.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/ui/automation.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::ProjectFixture;
using movan::testing::WriteText;

TEST(MovanCommandLine, KeywordTableDecidesModeScopeAndUnitFields) {
  const struct {
    const char* line;
    int runMode, scope, unitMode;
  } cases[] = {
      {"", 2, 1, 0},
      {"POLL:", 2, 1, 0},
      {"poll:", 2, 1, 0},
      {"x ONE: POLL:", 2, 1, 0},  // an earlier row of the table wins
      {"ONE:", 2, 6, 0},
      {"REMOTELIST:", 3, 1, 0},
      {"LST:", 2, 6, 8},
      {"UNDEFINED:", 1, 1, 0},
      {"IDLE", 1, 1, 0},
      {"UNIT:,C:\\Prj\\S1\\o1\\u1,SelDistE,12", 2, 6, 7},
  };
  for (const auto& c : cases) {
    MVRun_Reset();
    MVInit_ParseCommandLine(c.line);
    EXPECT_EQ(MVRun().runMode, c.runMode) << c.line;
    EXPECT_EQ(MVRun().scope, c.scope) << c.line;
    EXPECT_EQ(MVRun().unitMode, c.unitMode) << c.line;
  }
  // The fields keep their case; missing fields stay empty.
  EXPECT_EQ(MVRun().unitPath, "C:\\Prj\\S1\\o1\\u1");
  EXPECT_EQ(MVRun().unitAction, "SelDistE");
  EXPECT_EQ(MVRun().unitFile, "12");
  MVInit_ParseCommandLine("unit:,C:\\u,UnitList");
  EXPECT_EQ(MVRun().unitAction, "UnitList");
  EXPECT_EQ(MVRun().unitFile, "");
  MVRun_Reset();
}

TEST(MovanVersion, NumberIsTheSumOfItsParts) {
  EXPECT_DOUBLE_EQ(MVInit_VersionNumber("2-1"), 3.0);
  EXPECT_DOUBLE_EQ(MVInit_VersionNumber(""), 1.3);
  EXPECT_DOUBLE_EQ(MVInit_VersionNumber("2"), 2.0);
  EXPECT_DOUBLE_EQ(MVInit_VersionNumber("1.5-0.8"), 2.3);
}

class MovanStart : public ::testing::Test {
 protected:
  void SetUp() override {
    SetValue("Version", "2-3");
    SetValue("InstalledDir", MovanMachine::kInstall);
    MVRun_Reset();
    MVMsg_CloseCatalog();
    MVLog_CloseEventLog();
    MVInit_ParseCommandLine("POLL:");
    project_.Station("S001", "Station", {"#INF-HDL 4"});
    project_.Object("S001", "O001", "Bay");
    project_.Unit("S001", "O001", "U001", "Relay");
  }
  static void SetValue(const char* name, const std::string& value) {
    ASSERT_TRUE(movan::testing::SetInstallationValue(name, value));
  }
  void Settings(const std::string& text) { WriteText(machine_.home() / "MOVAN.INI", text); }
  static std::string Standard(const std::string& station) {
    return "dolv100=choices.dsc\nmvnstation=mvn-stn.val\nmvnobject=mvn-obj.val\nmovandr=MOVAN VKX7XXV1\n"
           "tqvrootdir=C:\\Tqv\nprojectdir=C:\\Project\nstationdir=" +
           station + "\n";
  }

  MovanMachine machine_;
  ProjectFixture project_{machine_.project()};
};

TEST_F(MovanStart, SettingsFileCases) {
  Settings("! size=7 is a comment\nsize=50 ! c\nDialRetry=3\nnofnac=\nwindelaydirect=300=9\n" + Standard("C:\\Project\\S001"));
  ASSERT_NE(MVInit_InitProgram(), 0);
  EXPECT_EQ(MVRun().size, 50);
  EXPECT_EQ(MVRun().dialRetry, 3);
  EXPECT_EQ(MVRun().nofnac, 0);
  EXPECT_EQ(MVRun().winDelayDirect, 300);
  EXPECT_EQ(MVRun().choicesName, "CHOICES.DSC");
  EXPECT_EQ(MVRun().tagTerminal, "MOVAN VKX7XXV1");
  EXPECT_DOUBLE_EQ(MVRun().version, 5.0);
  EXPECT_EQ(MVRun().evaluatorDir, "");  // no ZENTRIX folder in the root
  // A longer word that begins with a key matches it.
  Settings("sizes=5\n" + Standard("C:\\Project\\S001"));
  ASSERT_NE(MVInit_InitProgram(), 0);
  EXPECT_EQ(MVRun().size, 5);
}

// The earlier build has no reply time-out keys: it keeps its fixed 2 s.
TEST_F(MovanStart, EarlierBuildIgnoresTheReplyTimeOutKeys) {
  const struct {
    bool earlier;
    int direct, modem;
  } cases[] = {{false, 300, 500}, {true, 0, 0}};
  for (const auto& c : cases) {
    Settings("windelaydirect=300\nwindelaymodem=500\nsize=40\n" + Standard("C:\\Project\\S001"));
    MVRun_Reset();
    MVRun().earlierBuild = c.earlier;
    ASSERT_NE(MVInit_InitProgram(), 0);
    EXPECT_EQ(MVRun().winDelayDirect, c.direct) << c.earlier;
    EXPECT_EQ(MVRun().winDelayModem, c.modem) << c.earlier;
    EXPECT_EQ(MVRun().size, 40) << c.earlier;
    MVLog_CloseEventLog();
    MVMsg_CloseCatalog();
  }
  MVRun_Reset();
}

TEST_F(MovanStart, StartUpFailuresAreNamedInTheEventLog) {
  const struct {
    const char* settings;
    const char* text;
  } cases[] = {
      {"tqvrootdir=\nprojectdir=C:\\Project\nstationdir=C:\\Project\\S001\n", "MVInit_InitProgram: Invalid TQVRootDir"},
      {"tqvrootdir=C:\\Tqv\nstationdir=C:\\Project\\S001\n", "MVInit_InitProgram: Invalid ProjectDir"},
      {"tqvrootdir=C:\\Tqv\nprojectdir=C:\\Project\nstationdir=\n", "MVInit_InitProgram: Invalid StationDir"},
      {"tqvrootdir=C:\\Tqv\nprojectdir=C:\\Project\nstationdir=C:\\Project\\NONE\n", "MVInit_InitProgram: MVPath_Set failed"},
      {"tqvrootdir=C:\\Tqv\nprojectdir=C:\\Project\nstationdir=C:\\Project\n",
       "MVInit_InitProgram: MVInit_SetStartDir failed"},
  };
  for (const auto& c : cases) {
    Settings(std::string("dolv100=choices.dsc\nmvnstation=mvn-stn.val\n") + c.settings);
    MVRun_Reset();
    EXPECT_EQ(MVInit_InitProgram(), 0) << c.text;
    EXPECT_EQ(machine_.EventTexts().back(), c.text);
    MVLog_CloseEventLog();
    MVMsg_CloseCatalog();
  }
  std::filesystem::remove(machine_.home() / "MOVAN.INI");
  MVRun_Reset();
  EXPECT_EQ(MVInit_InitProgram(), 0);
  const auto texts = machine_.EventTexts();
  ASSERT_GE(texts.size(), 2u);
  EXPECT_EQ(texts[texts.size() - 2], *MVMsg_Text(10));
  EXPECT_EQ(texts.back(), "C:\\Tqv\\TQV\\MOVAN\\MOVAN.INI");
  // Beside the log, a box tells the person which file is missing (answered
  // by the policy here, where nobody looks).
  const auto shown = tqv::ui::automation::Transcript();
  ASSERT_FALSE(shown.empty());
  EXPECT_EQ(shown.back().kind, "MessageBox");
  EXPECT_EQ(shown.back().caption, "Movan");
  EXPECT_EQ(shown.back().text, *MVMsg_Text(10) + " C:\\Tqv\\TQV\\MOVAN\\MOVAN.INI");
}

TEST_F(MovanStart, StartLevelByScope) {
  const struct {
    const char* keyword;
    const char* start;
    int level;
    const char* current;
  } cases[] = {
      {"POLL:", "C:\\Project\\S001\\O001\\U001", 4, "C:\\Project\\S001"},
      {"POLL:", "C:\\Project\\S001\\O001", 4, "C:\\Project\\S001"},
      {"ONE:", "C:\\Project\\S001\\O001\\U001", 2, "C:\\Project\\S001\\O001\\U001"},
      {"ONE:", "C:\\Project\\S001\\O001", 4, "C:\\Project\\S001"},
      {"ONE:", "C:\\Project\\S001", 4, "C:\\Project\\S001"},
  };
  for (const auto& c : cases) {
    Settings(Standard(c.start));
    MVRun_Reset();
    MVInit_ParseCommandLine(c.keyword);
    EXPECT_NE(MVInit_InitProgram(), 0) << c.keyword << " " << c.start;
    EXPECT_EQ(MVRun().level, c.level) << c.keyword << " " << c.start;
    EXPECT_EQ(MVRun().currentPath, c.current) << c.keyword << " " << c.start;
    MVLog_CloseEventLog();
    MVMsg_CloseCatalog();
  }
  // Upload lists and the result file of an earlier run are gone.
  for (const char* name : {"MVN-FTP.000", "MVN-FTP.049", "MVN-FTP.001", "MVN-RES.TMP"})
    WriteText(machine_.home() / name, "x\n");
  MVRun_Reset();
  ASSERT_NE(MVInit_InitProgram(), 0);
  for (const char* name : {"MVN-FTP.000", "MVN-FTP.049", "MVN-FTP.001", "MVN-RES.TMP"})
    EXPECT_FALSE(std::filesystem::exists(machine_.home() / name)) << name;
}

}  // namespace
