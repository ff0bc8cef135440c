// Units against the relay simulator: the upload driver uploads exactly the
// recordings the unit directory lacks, by the information handling code,
// files them into the lists, and writes the unit list in the list modes.
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/logs/lists.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/tree/tree.h"
#include "movan/unit/unit.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MovanMachine;
using movan::testing::ProjectFixture;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;

constexpr char kUnit[] = "C:\\Project\\S001\\O001\\U001";

// A unit list line: texts at their columns, blanks between, a line feed.
std::string Line(const std::vector<std::pair<size_t, std::string>>& fields) {
  std::string line;
  for (const auto& [column, text] : fields) {
    line.resize(column, ' ');
    line += text;
  }
  return line + "\n";
}

class Units : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    project_.Station("S001", "Station", {"#INF-HDL 4"});
    project_.Object("S001", "O001", "Bay");
    project_.Unit("S001", "O001", "U001", "Relay one");
    MVRunState& run = MVRun();
    run.choicesName = "CHOICES.DSC";
    run.stationMarker = "MVN-STN.VAL";
    run.objectMarker = "MVN-OBJ.VAL";
    run.tagTerminal = "MOVAN VKX7XXV1";
    run.winDelayDirect = 150;
    run.connected = true;
    run.stationType = 0;
    run.infHdl = 4;
    run.objectSetUse = 0;
    ASSERT_EQ(MVPath_Set(kUnit), 1);
    Script("terminal 5 state 1 type VKA701 1B\nterminal 5 defaults\n"
           "recording 5 7 date 24-06-30 time 10.00.00.100 seq 11 testtrig 0 trig Trip L1\n"
           "recfile 5 7 random 300 1\n"
           "recording 5 8 date 24-07-01 time 11.30.00.200 seq 2 testtrig 0 trig Start\n"
           "recfile 5 8 random 300 2\n");
  }
  void TearDown() override {
    for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);
  }
  void Script(const std::string& s) { ASSERT_TRUE(rig_.Script(s)) << rig_.error(); }
  fs::path unit() const { return project_.unit("S001", "O001", "U001"); }
  std::set<std::string> Files() const {
    std::set<std::string> names;
    for (const std::string& n : tqv::testing::FileNames(unit())) {
      if (n.find(".Z") != std::string::npos || n.rfind("MVN-", 0) == 0) names.insert(n);
    }
    return names;
  }
  std::string List(MVListFamily f) const {
    const std::string path = MVList_Path(f);
    return path.empty() ? std::string() : ReadText(machine_.Native(path));
  }
  int RunUnit() {
    const int result = MVUnit_New();
    MVUnit_Close();
    return result;
  }

  MovanMachine machine_;
  ProjectFixture project_{machine_.project()};
  SimulatorRig rig_;
};

TEST_F(Units, UploadsWhatTheUnitLacksAndListsIt) {
  WriteText(unit() / "24063011.ZTH", "kept");
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(Files(), (std::set<std::string>{"24063011.ZTH", "24070102.ZTH", "24070102.ZTX"}));
  EXPECT_EQ(ReadText(unit() / "24063011.ZTH"), "kept");
  const std::string dir = std::string(kUnit) + "\\";
  EXPECT_EQ(List(kMVListPrint), "-p -h " + dir + "24070102.ZTH\n");
  EXPECT_EQ(List(kMVListUpload), dir + "24070102.ZTH\n");
  EXPECT_EQ(List(kMVListRecorder), "");  // no Klf_tml.txt in the unit
  EXPECT_EQ(MVRun().slave, 5);
  // A second run finds everything there.
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(machine_.StatusTexts().back(), "      No new Disturbances to Upload");
  EXPECT_EQ(List(kMVListUpload), dir + "24070102.ZTH\n");
}

TEST_F(Units, InformationHandlingDecidesWhatIsUploadedAndListed) {
  const struct {
    int code;
    bool recorderFile;
    std::set<std::string> files;
    const char* print;
    bool recorder;
  } cases[] = {
      {2, false, {"24063011.ZTH", "24070102.ZTH"}, "-p -h ", false},
      {6, true, {"24063011.ZTH", "24063011.ZTX", "24070102.ZTH", "24070102.ZTX"}, "", true},
      {5, true, {"24063011.ZTH", "24063011.ZTX", "24070102.ZTH", "24070102.ZTX"}, "-p ", true},
      {7, false, {}, "", false},
  };
  for (const auto& c : cases) {
    for (const auto& f : fs::directory_iterator(unit())) {
      if (f.path().extension() == ".ZTH" || f.path().extension() == ".ZTX") fs::remove(f.path());
    }
    fs::remove(unit() / "Klf_tml.txt");
    if (c.recorderFile) WriteText(unit() / "Klf_tml.txt", "");
    for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);
    MVRun().infHdl = c.code;
    ASSERT_EQ(RunUnit(), 1) << c.code;
    EXPECT_EQ(Files(), c.files) << c.code;
    const std::string print = List(kMVListPrint);
    if (*c.print) EXPECT_NE(print.find(c.print), std::string::npos) << c.code << print;
    else EXPECT_EQ(print, "") << c.code;
    EXPECT_EQ(!List(kMVListRecorder).empty(), c.recorder) << c.code;
  }
}

TEST_F(Units, EmptyAndSilentTerminals) {
  Script("terminal 5 state 1 type VKA701 1B\nterminal 5 defaults\n");
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(machine_.StatusTexts().back(), "      No Disturbances in Terminal");
  EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP"), "2\n");
  Script("silent 5 on");
  MVRun().nofnac = 2;
  EXPECT_EQ(RunUnit(), 0);
  EXPECT_EQ(machine_.StatusTexts().back(), "      Communication Error");
  EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP"), "2\n3\n");
}

TEST_F(Units, UnitListModesWriteTheUnitList) {
  WriteText(unit() / "24063011.ZTH", "");
  MVRunState& run = MVRun();
  run.unitMode = 7;
  run.unitAction = "UnitList";
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(Files(), (std::set<std::string>{"24063011.ZTH", "MVN-DATA.TMP", "MVN-REF.TMP"}));
  const std::string data = ReadText(unit() / "MVN-DATA.TMP");
  EXPECT_EQ(data, Line({{0, "240701"}, {10, "002"}, {14, "8"}, {28, "RH"}, {37, "11:30:00.200"}, {50, "Start"},
                        {75, "24070102.ZTH"}}) +
                      Line({{0, "240630"}, {10, "011"}, {14, "7"}, {20, "H"}, {28, "RH"}, {37, "10:00:00.100"},
                            {50, "Trip L1"}, {75, "24063011.ZTH"}}));
  EXPECT_EQ(ReadText(unit() / "MVN-REF.TMP"), std::string(kUnit) + ";240701002;24070102.ZTH\n" + kUnit +
                                                  ";240630011;24063011.ZTH\n");
  // LST: uploads first, then lists (the local list as it was before the
  // upload) with the "N" mark on the remote lines.
  run.unitMode = 8;
  run.unitAction.clear();
  ASSERT_EQ(RunUnit(), 1);
  const std::string listed = ReadText(unit() / "MVN-DATA.TMP");
  EXPECT_EQ(listed.substr(0, 36), Line({{0, "240701"}, {10, "002"}, {14, "8"}, {28, "RH"}, {35, "N"}}).substr(0, 36));
  EXPECT_TRUE(fs::exists(unit() / "24070102.ZTX"));
}

TEST_F(Units, SetUpChecksBridgeDirectoryAndSlaveFile) {
  MVRunState& run = MVRun();
  run.version = 2.3;
  const struct {
    const char* tml;
    int result;
    const char* event;
  } cases[] = {
      {"Protocol=IEC 61850\n", 0, "MVUnit_Init: CreateInstance failed"},
      {"Protocol=QRB\nFTP=1\n", 0, "MVUnit_Init: CreateInstance failed"},
      {"Protocol=QRB\nFTP=0\n", 1, nullptr},  // without the bridge a plain bus unit goes on
  };
  for (const auto& c : cases) {
    WriteText(unit() / "Tml.txt", c.tml);
    EXPECT_EQ(MVUnit_Init(), c.result) << c.tml;
    if (c.event) EXPECT_EQ(machine_.EventTexts().back(), c.event) << c.tml;
  }
  EXPECT_EQ(run.unitName, "U001");
  EXPECT_EQ(run.unitDisplayName, "Relay one");
  fs::remove(unit() / "COMM" / "SLAVE.DAT");
  EXPECT_EQ(MVUnit_Init(), 0);
  ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\O001"), 1);
  EXPECT_EQ(MVUnit_Init(), 0);
  EXPECT_EQ(machine_.EventTexts().back(), "MVUnit_Init: Invalid Unit Directory");
  // "AllDistH" writes no terminal line; "UnitList" announces the list.
  run.unitMode = 7;
  run.unitAction = "AllDistH";
  const size_t lines = machine_.StatusTexts().size();
  MVUnit_Init();
  EXPECT_EQ(machine_.StatusTexts().size(), lines);
  run.unitAction = "UnitList";
  MVUnit_Init();
  EXPECT_EQ(machine_.StatusTexts().back(), "      Terminal Disturbance List");
}

}  // namespace
