// The station loop: the poll record and its counter, the dial attempts
// against a stand-in dialer (each started only after the previous result
// was read), a stop during a dial wait, the hang-up after the station, and
// a port that cannot be opened.
#include <sys/resource.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/logs/catalog.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/tree/tree.h"
#include "platform/process/process.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MovanMachine;

// The processes this one started (the dialers) that have not ended.
std::vector<DWORD> RunningChildren() {
  std::vector<DWORD> running;
  for (DWORD pid : tqv::process::ProcessIds()) {
    if (tqv::process::ParentProcessId(pid) != GetCurrentProcessId()) continue;
    if (auto child = tqv::process::Process::Open(pid); child && child->Running()) running.push_back(pid);
  }
  return running;
}

using movan::testing::ProjectFixture;
using movan::testing::ReadText;
using movan::testing::WriteText;

class Station : public ::testing::Test {
 protected:
  void SetUp() override {
    MVRunState& run = MVRun();
    run.choicesName = "CHOICES.DSC";
    run.stationMarker = "MVN-STN.VAL";
    run.objectMarker = "MVN-OBJ.VAL";
    run.tagTerminal = "MOVAN VKX7XXV1";
    run.rootDir = "C:\\Tqv";
    run.runMode = 2;
    run.scope = 1;
    run.startLevel = 4;
    MVModem_ResetForTest();
    fs::create_directories(machine_.Native("C:\\Tqv\\MODEM3"));
    fs::copy_file(tqv::testing::TestProgramsDir() / "movan-fake-telvix", machine_.Native("C:\\Tqv\\MODEM3\\Telvix"));
  }
  void ModemStation(const std::string& script, int polInt = 1) {
    project_.Station("S001", "Station One", {"#INF-HDL 4", "#POL-INT " + std::to_string(polInt)}, "PHONE_NO=123\n");
    WriteText(station() / "DIALER.SCRIPT", script);
    ASSERT_EQ(MVPath_Set("C:\\Project\\S001"), 1);
  }
  fs::path station() const { return project_.station("S001"); }
  std::vector<std::string> Requests() const {
    std::vector<std::string> out;
    std::string text = ReadText(station() / "DIALER.LOG");
    for (size_t at = 0; at < text.size();) {
      size_t end = text.find('\n', at);
      out.push_back(text.substr(at, end - at));
      at = end + 1;
    }
    return out;
  }
  int Counter() const {
    const std::string text = ReadText(station() / "MVN.DAT");
    const size_t at = text.find("AutoPollNumber=");
    return at == std::string::npos ? -1 : std::stoi(text.substr(at + 15));
  }
  bool StatusHas(const std::string& text) const {
    for (const std::string& line : machine_.StatusTexts()) {
      if (line == text) return true;
    }
    return false;
  }

  MovanMachine machine_;
  ProjectFixture project_{machine_.project()};
  movan::testing::SimulatorRig rig_;  // COM3 of the station's SPIN.CNF
};

TEST_F(Station, DialAttemptsFollowDialretry) {
  const struct {
    int dialRetry;
    size_t attempts;
  } cases[] = {{0, 1}, {1, 1}, {3, 3}};
  for (const auto& c : cases) {
    ModemStation("3 BUSY\n");
    fs::remove(station() / "DIALER.LOG");
    MVRun().dialRetry = c.dialRetry;
    MVRun().lineState = kMVLineFinished;
    EXPECT_EQ(MVStn_New(), 1);
    EXPECT_EQ(MVStn_GetLineState(), kMVLineFinished);
    MVStn_End();
    EXPECT_EQ(Requests(), std::vector<std::string>(c.attempts, "D")) << c.dialRetry;
    EXPECT_TRUE(StatusHas("No Carrier"));
    EXPECT_TRUE(StatusHas("Dialing to Station:  Station One"));
    const auto events = machine_.EventTexts();
    ASSERT_GE(events.size(), 2u);
    EXPECT_EQ(events[events.size() - 2], *MVMsg_Text(4));
    EXPECT_EQ(events.back(), "Station One");
    EXPECT_FALSE(fs::exists(station() / "MVN.DAT")) << "never connected";
  }
}

TEST_F(Station, ConnectionOnASecondAttemptIsHungUpAfterTheStation) {
  ModemStation("3 NO CARRIER\n0 CONNECT 9600\n");
  MVRun().dialRetry = 3;
  EXPECT_EQ(MVStn_New(), 1);
  EXPECT_EQ(MVStn_GetLineState(), kMVLineConnected);
  MVStn_End();
  EXPECT_EQ(MVStn_GetLineState(), kMVLineFinished);
  EXPECT_EQ(Requests(), (std::vector<std::string>{"D", "D", "H"}));
  EXPECT_TRUE(StatusHas("Connected"));
  EXPECT_TRUE(StatusHas("Disconnected"));
  EXPECT_FALSE(MVStn_IsConnected());
  EXPECT_EQ(Counter(), 1);
  const std::string record = ReadText(station() / "MVN.DAT");
  EXPECT_EQ(record.substr(0, 12), "LastConnect=");
  EXPECT_NE(record.find("\r\nLastAutoPoll="), std::string::npos);
  EXPECT_EQ(record.back(), '1');  // no line feed after the last line
}

TEST_F(Station, StopDuringADialWaitEndsTheStationDisconnected) {
  ModemStation("hold\n");
  static int waits;
  waits = 0;
  MVRun().pumpMessages = [](int seconds) {
    if (seconds > 0 && ++waits == 2) MVRun().quit = 1;
    return MVRun().quit ? 0 : 1;
  };
  MVStn_New();
  EXPECT_EQ(waits, 2);
  EXPECT_EQ(machine_.StatusTexts().back(), "Disconnected");
  EXPECT_FALSE(StatusHas("No Carrier"));
  fs::remove(station() / "DIALER.SCRIPT");  // the dialer ends
}

// A dialer that ends without writing its result (it died) gave a failed
// dial: the next attempt follows, and after the last one "No Carrier"; the
// wait for its result does not go on for ever. Each such dial is hung up
// before anything else is started on the line.
TEST_F(Station, ADialerEndingWithoutItsResultIsAFailedDialThatIsHungUp) {
  const struct {
    const char* script;
    std::vector<std::string> requests;
    int line;
  } cases[] = {
      {"none\n0 CONNECT 9600\n", {"D", "H", "D"}, kMVLineConnected},
      {"none\n", {"D", "H"}, kMVLineFinished},
  };
  // The program's wait of a second lasts here until the dialers it started
  // have ended (at most the second); a wait for a result that never comes
  // ends after 600 of them (a stop), failing the case.
  static int waits;
  MVRun().pumpMessages = [](int seconds) {
    if (seconds > 0) tqv::testing::WaitUntil([] { return RunningChildren().empty(); }, 1000);
    if (seconds > 0 && ++waits == 600) MVRun().quit = 1;
    return MVRun().quit ? 0 : 1;
  };
  for (const auto& c : cases) {
    ModemStation(c.script);
    fs::remove(station() / "DIALER.LOG");
    MVModem_ResetForTest();
    MVRun().dialRetry = 2 - (c.line == kMVLineFinished);
    MVRun().lineState = kMVLineFinished;
    MVRun().connected = false;
    waits = 0;
    EXPECT_EQ(MVStn_New(), 1) << c.script;
    EXPECT_EQ(MVStn_GetLineState(), c.line) << c.script;
    EXPECT_EQ(Requests(), c.requests) << c.script;
    EXPECT_EQ(StatusHas("No Carrier"), c.line == kMVLineFinished) << c.script;
    MVStn_End();
  }
}

// The dialer's result file is read for its first line only: a result
// file far larger than a result (a sparse gigabyte after the line) gives
// its number without the file being read whole.
TEST_F(Station, TheDialersResultIsTakenFromTheFirstLineWithoutReadingTheWholeFile) {
  ModemStation("none\n");
  const fs::path result = station() / "MDM-RES.TMP";
  const struct {
    const char* line;
    int lineState;
    bool connected;  // after the read, from unconnected while dialing
  } cases[] = {{"0 CONNECT 9600\r\n", kMVLineDialing, true}, {"3 BUSY\r\n", kMVLineDialing, false}};
  const auto peak = [] {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return std::uint64_t(usage.ru_maxrss) * 1024;
  };
  const std::uint64_t before = peak();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    WriteText(result, c.line);
    fs::resize_file(result, std::uintmax_t{1} << 30);
    MVRun().lineState = c.lineState;
    MVRun().connected = false;
    EXPECT_EQ(MVModem_ReadResult(), 1);
    EXPECT_EQ(MVRun().connected, c.connected);
  }
  EXPECT_LT(peak() - before, std::uint64_t{256} << 20) << "a gigabyte was read";
}

TEST_F(Station, PollCounterDecidesWhetherTheStationIsDue) {
  // A modem station with POL-INT 3: polled, then skipped while its counter
  // stands above 1, the counter moving on each skipped run.
  ModemStation("0 CONNECT 9600\n", 3);
  std::vector<int> counters;
  std::vector<size_t> dials;
  for (int run = 0; run < 6; ++run) {
    MVStn_New();
    MVStn_End();
    MVPath_Set("C:\\Project\\S001");
    counters.push_back(Counter());
    size_t d = 0;
    for (const std::string& r : Requests()) d += r == "D";
    dials.push_back(d);
  }
  EXPECT_EQ(counters, (std::vector<int>{1, 2, 3, 1, 2, 3}));
  EXPECT_EQ(dials, (std::vector<size_t>{1, 2, 2, 2, 3, 3}));

  // A direct station advances the counter before and after its connection;
  // POL-INT 1 keeps it at 1.
  const struct {
    int polInt;
    std::vector<int> counters;
  } direct[] = {{1, {1, 1, 1}}, {3, {2, 3, 2}}};
  for (const auto& c : direct) {
    fs::remove(station() / "MVN.DAT");
    WriteText(station() / "MVN-STN.VAL", "#INF-HDL 4\n#POL-INT " + std::to_string(c.polInt) + "\n");
    WriteText(station() / "PHN-STN.DAT", "CONNECTION=DIRECT\n");
    std::vector<int> got;
    for (int run = 0; run < 3; ++run) {
      MVStn_New();
      MVStn_End();
      got.push_back(Counter());
    }
    EXPECT_EQ(got, c.counters) << c.polInt;
  }
}

TEST_F(Station, PortThatCannotBeOpenedGivesMessage991) {
  project_.Station("S001", "Station One", {"#INF-HDL 4"}, "CONNECTION=DIRECT\n", "DEVICE=COM7\n");
  project_.Object("S001", "O001", "Bay");
  project_.Unit("S001", "O001", "U001", "Relay");
  ASSERT_EQ(MVPath_Set("C:\\Project\\S001"), 1);
  EXPECT_EQ(MVStn_New(), 1);
  MVStn_End();
  EXPECT_TRUE(StatusHas("      Error Opening Port: COM7"));
  EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP").substr(0, 2), "3\n");
  bool seen = false;
  for (const std::string& e : machine_.EventTexts()) seen |= e == *MVMsg_Text(991) + " 7";
  EXPECT_TRUE(seen);
  EXPECT_TRUE(StatusHas("Connected to Station:  Station One"));
}

TEST_F(Station, AFileStationThatDoesNotAnswerEndsInCommunicationErrors) {
  // No station computer on the line: "Del_S", "SelMFT" and a file
  // station's unit end with "Communication Error" and result "3".
  project_.Station("S001", "Station One", {"#INF-HDL 4", "#STN-TYP 1"}, "CONNECTION=DIRECT\n");
  project_.Object("S001", "O001", "Bay");
  project_.Unit("S001", "O001", "U001", "Recorder");
  MVRunState& run = MVRun();
  const struct {
    int unitMode;
    const char* action;
    const char* path;
  } cases[] = {
      {7, "Del_S", "C:\\Project\\S001\\O001\\U001"},
      {7, "SelMFT", "C:\\Project\\S001\\O001\\U001\\24063011.ZTX"},
      {0, "", ""},
  };
  size_t errors = 0;
  for (const auto& c : cases) {
    ASSERT_EQ(MVPath_Set("C:\\Project\\S001"), 1);
    fs::remove(machine_.home() / "MVN-RES.TMP");
    run.unitMode = c.unitMode;
    run.unitAction = c.action;
    run.unitPath = c.path;
    MVStn_New();
    MVStn_End();
    size_t now = 0;
    for (const std::string& line : machine_.StatusTexts()) now += line == "      Communication Error";
    EXPECT_EQ(now, ++errors) << c.action;
    EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP").substr(0, 2), "3\n") << c.action;
  }
}

// "Del_S" on a port that cannot be opened: this build tries the port first
// and gives up with message 991; the earlier build goes to the deletions
// without opening the port (they fail on the closed line) and the
// station's result is 1 all the same.
TEST_F(Station, DelSOpensThePortFirstExceptInTheEarlierBuild) {
  project_.Station("S001", "Station One", {"#INF-HDL 4", "#STN-TYP 1"}, "CONNECTION=DIRECT\n", "DEVICE=COM7\n");
  project_.Object("S001", "O001", "Bay");
  project_.Unit("S001", "O001", "U001", "Recorder");
  MVRunState& run = MVRun();
  const struct {
    bool earlierBuild;
    int result;
    bool portError;
  } cases[] = {{false, 0, true}, {true, 1, false}};
  for (const auto& c : cases) {
    ASSERT_EQ(MVPath_Set("C:\\Project\\S001"), 1);
    fs::remove(machine_.home() / "MVN-STS.LOG");
    run.earlierBuild = c.earlierBuild;
    run.unitMode = 7;
    run.unitAction = "Del_S";
    run.unitPath = "C:\\Project\\S001\\O001\\U001\\24063011.ZTX";
    EXPECT_EQ(MVStn_New(), c.result) << c.earlierBuild;
    MVStn_End();
    EXPECT_EQ(StatusHas("      Error Opening Port: COM7"), c.portError) << c.earlierBuild;
    // The deletions were tried (and failed on the closed line) only where
    // the port was not tried first.
    EXPECT_EQ(StatusHas("      Communication Error"), !c.portError) << c.earlierBuild;
  }
  run.earlierBuild = false;
}

}  // namespace
