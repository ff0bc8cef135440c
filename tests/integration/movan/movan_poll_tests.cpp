// Movan as a real process: started with POLL: on a fixture project of
// direct and modem stations against the relay simulator, it uploads exactly
// what the project lacks (stations and objects skipped as their codes say),
// leaves its logs and lists, and uploads nothing on a second run; started
// with no keyword it idles until WM_COMMAND 101 reaches its window.
#include <chrono>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/dolv/dolv.h"
#include "movan/dolv/tests/dolv_fixture.h"
#include "movan/tests/golden_files.h"
#include "platform/process/process.h"
#include "platform/session/handles.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/test_files.h"
#include "tests/integration/movan/movan_process_test.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MatchesGolden;
using movan::testing::MovanProcessTest;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;

// The uploaded files of the project (recordings and unit lists).
std::set<std::string> Uploaded(const fs::path& project) {
  // Collects each header (.ZTH) and sample (.ZTX) file under the project as a path relative to it
  // with forward slashes, e.g. "S001/O001/U001/24063011.ZTH"; the sorted set lets tests compare
  // uploads regardless of walk order.
  std::set<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(project)) {
    const std::string ext = e.path().extension().string();
    // The match is case-sensitive, so lower-case extensions and files such as readme.txt,
    // Klf_tml.txt or MVN.DAT are never counted.
    if (ext == ".ZTH" || ext == ".ZTX") out.insert(fs::relative(e.path(), project).generic_string());
  }
  return out;
}

// Digits of times replaced by "#".
std::string WithoutTimes(std::string text) {
  // Every digit is masked, not only those of times, so "10:20:30" becomes "##:##:##" and any other
  // number in the text is masked as well.
  for (char& c : text) {
    if (c >= '0' && c <= '9') c = '#';
  }
  return text;
}

// The status log with each line's 24-character time replaced.
std::string MaskedStatusLog(const fs::path& file) {
  std::string out;
  const std::string text = ReadText(file);
  // Walks the text line by line; a last line without '\n' still gets one, while a trailing '\n'
  // adds no empty line, and an empty file yields "".
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    // A line is timed only when it has at least 31 characters and columns 24–30 are seven spaces;
    // its first 24 characters become "<time>", and shorter status lines stay as they are.
    if (line.size() >= 31 && line.compare(24, 7, "       ") == 0) line.replace(0, 24, "<time>");
    out += line + "\n";
    at = end + 1;
  }
  return out;
}

// Used only to show all status texts when the count of "No new Disturbances" lines differs.
std::string Joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& l : lines) text += l + "\n";
  return text;
}

class MovanPoll : public MovanProcessTest {
 protected:
  // The base SetUp installs the program first; the rig must be up before the script can be loaded,
  // and MOVAN.INI names S001 as its station.
  void SetUp() override {
    MovanProcessTest::SetUp();
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    WriteMovanIni("! Movan's settings for the test project\r\ndialretry=3\r\nwindelaydirect=400\r\nwindelaymodem=400\r\n",
                  "S001");
    InstallDialer(tqv::testing::TestProgramsDir() / "movan-fake-telvix");
    Project();
    std::string script;
    // Index 0 is unused, so types[slave] gives the type of terminals 1 to 4.
    const char* types[] = {"", "VKA701 1B", "VKE761 1B", "VKx700", "VKB721"};
    // Each terminal gets recordings 7 and 8; the expected file names 24063011 and 24070102 pair
    // each recording's date with its seq.
    for (int slave = 1; slave <= 4; ++slave) {
      const std::string s = std::to_string(slave);
      script += "terminal " + s + " state " + s + " type " + types[slave] + "\nterminal " + s + " defaults\n";
      script += "recording " + s + " 7 date 24-06-30 time 10.00.00.100 seq 11 testtrig 0 trig Trip\n";
      // The last argument differs per terminal and recording ("1" for terminal 1's recording 7,
      // "11" for its recording 8), so no two sample files are built alike.
      script += "recfile " + s + " 7 random 200 " + s + "\n";
      script += "recording " + s + " 8 date 24-07-01 time 11.30.00.200 seq 2 testtrig 0 trig Start\n";
      script += "recfile " + s + " 8 random 200 1" + s + "\n";
    }
    // One script loads all four terminals at once.
    ASSERT_TRUE(rig_.Script(script)) << rig_.error();
  }

  // Builds the project: per the expected uploads, S001's objects differ in their #INF-HDL codes,
  // S002 and the NOSTN entry yield nothing, and S003 is reached through the dialer.
  void Project() {
    const std::string spin = "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n";
    // Unit addresses 1–4 pick the simulator terminal to poll.
    p_.Station("S001", "Direct station", {"#INF-HDL 4"}, "CONNECTION=DIRECT\r\n", spin);
    p_.Object("S001", "O001", "Bay one");
    p_.Unit("S001", "O001", "U001", "Relay one", "MOVAN VKX7XXV1", 1);
    p_.Unit("S001", "O001", "U002", "Relay two", "MOVAN VKX7XXV1", 2);
    // With #INF-HDL 2, O002's unit is expected to get headers only, no .ZTX files.
    p_.Object("S001", "O002", "Bay two", {"#INF-HDL 2", "#SET-USE 1"});
    p_.Unit("S001", "O002", "U003", "Relay three", "MOVAN VKX7XXV1", 3);
    // With #INF-HDL 0, O003's unit is expected to get nothing.
    p_.Object("S001", "O003", "Bay three", {"#INF-HDL 0", "#SET-USE 1"});
    p_.Unit("S001", "O003", "U004", "Relay four", "MOVAN VKX7XXV1", 4);
    // U005 also uses address 4, so it receives terminal 4's recordings with both file kinds.
    p_.Object("S001", "O004", "Bay four", {"#INF-HDL 6", "#SET-USE 1"});
    p_.Unit("S001", "O004", "U005", "Relay five", "MOVAN VKX7XXV1", 4);
    WriteText(p_.unit("S001", "O004", "U005") / "Klf_tml.txt", "");
    // Recording 7 of the first relay is there already.
    WriteText(p_.unit("S001", "O001", "U001") / "24063011.ZTH", "kept");
    // NOSTN is listed in the project but holds only a readme, so no upload is expected under it.
    p_.ListLine(p_.project(), "NOSTN,Not a station");
    WriteText(p_.station("NOSTN") / "readme.txt", "");
    // The station-level #INF-HDL 0 leaves S002's unit without uploads.
    p_.Station("S002", "Idle station", {"#INF-HDL 0"}, "CONNECTION=DIRECT\r\n", spin);
    p_.Object("S002", "O001", "Idle bay");
    p_.Unit("S002", "O001", "U001", "Idle relay", "MOVAN VKX7XXV1", 1);
    // A PHONE_NO instead of CONNECTION=DIRECT makes this station go through the installed dialer.
    p_.Station("S003", "Modem station", {"#INF-HDL 4"}, "PHONE_NO=0123456\r\n", spin);
    // With this script the expected DIALER.LOG is "D\nD\nH\n": two dials, then a hang-up.
    WriteText(p_.station("S003") / "DIALER.SCRIPT", "3 BUSY\n0 CONNECT 9600\n");
    p_.Object("S003", "O001", "Remote bay");
    p_.Unit("S003", "O001", "U001", "Remote relay", "MOVAN VKX7XXV1", 1);
  }

  SimulatorRig rig_;
};

TEST_F(MovanPoll, PollUploadsWhatTheProjectLacksAndASecondRunNothing) {
  // RunProgram waits up to 120 s; -1 or -2 would mean a timeout or a failed start.
  ASSERT_EQ(RunProgram("Movan", {"POLL:"}), 0);
  // Seventeen files: U001 lacks 24063011.ZTX because its header existed, and O002's unit has
  // headers only.
  EXPECT_EQ(Uploaded(p_.project()),
            (std::set<std::string>{"S001/O001/U001/24063011.ZTH", "S001/O001/U001/24070102.ZTH",
                                   "S001/O001/U001/24070102.ZTX", "S001/O001/U002/24063011.ZTH",
                                   "S001/O001/U002/24063011.ZTX", "S001/O001/U002/24070102.ZTH",
                                   "S001/O001/U002/24070102.ZTX", "S001/O002/U003/24063011.ZTH",
                                   "S001/O002/U003/24070102.ZTH", "S001/O004/U005/24063011.ZTH",
                                   "S001/O004/U005/24063011.ZTX", "S001/O004/U005/24070102.ZTH",
                                   "S001/O004/U005/24070102.ZTX", "S003/O001/U001/24063011.ZTH",
                                   "S003/O001/U001/24063011.ZTX", "S003/O001/U001/24070102.ZTH",
                                   "S003/O001/U001/24070102.ZTX"}));
  EXPECT_EQ(ReadText(p_.unit("S001", "O001", "U001") / "24063011.ZTH"), "kept");
  EXPECT_EQ(ReadText(p_.station("S003") / "DIALER.LOG"), "D\nD\nH\n");
  EXPECT_TRUE(MatchesGolden("program/tests/golden/poll_status.txt", MaskedStatusLog(machine_.home() / "MVN-STS.LOG")));
  // The copy in the project folder must equal the home status log byte for byte.
  EXPECT_EQ(ReadText(machine_.project() / "MVN-STS.TMP"), ReadText(machine_.home() / "MVN-STS.LOG"));
  EXPECT_EQ(ReadText(machine_.home() / "MVN-RES.TMP"), "");
  EXPECT_TRUE(MatchesGolden("program/tests/golden/poll_print.txt", ReadText(machine_.home() / "MVN-ZTX.001")));
  EXPECT_TRUE(MatchesGolden("program/tests/golden/poll_recorder.txt", ReadText(machine_.home() / "MVN-KLF.001")));
  EXPECT_TRUE(MatchesGolden("program/tests/golden/poll_upload.txt", ReadText(machine_.home() / "MVN-FTP.001")));
  // Holds the modem station's folder with no line ending.
  EXPECT_EQ(ReadText(machine_.home() / "MVN-SEL.DAT"), "C:\\Project\\S003");
  EXPECT_FALSE(fs::exists(machine_.project() / "MVN-PGS.LOG"));
  // MVN.DAT is compared with every digit masked, so run times do not matter.
  EXPECT_TRUE(MatchesGolden("program/tests/golden/poll_mvn_dat.txt", WithoutTimes(ReadText(p_.station("S001") / "MVN.DAT"))));

  const std::set<std::string> first = Uploaded(p_.project());
  // The dialer log is removed so the second run starts without the first run's lines.
  fs::remove(p_.station("S003") / "DIALER.LOG");
  ASSERT_EQ(RunProgram("Movan", {"POLL:"}), 0);
  EXPECT_EQ(Uploaded(p_.project()), first);
  size_t nothingNew = 0;
  // Each exact match adds 1, since a bool converts to 0 or 1.
  for (const std::string& line : machine_.StatusTexts()) nothingNew += line == "      No new Disturbances to Upload";
  EXPECT_EQ(nothingNew, 5u) << Joined(machine_.StatusTexts());  // U001, U002, U003, U005 and the modem's U001
}

TEST_F(MovanPoll, WithoutKeywordItIdlesUntilCommand101) {
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "Movan").string();
  info.args = {"IDLE"};
  // Started directly, not through RunProgram, which would block until the program ends.
  auto movan = tqv::process::Process::Start(info);
  ASSERT_TRUE(movan);
  // Its window appears (this test joins the machine's session to find
  // it); it stays until the command comes from tqv-session.
  tqv::session::UseInProcessBroker(false);
  HWND window = nullptr;
  // Polls for up to 200 × 50 ms, about 10 s, for the window by class and caption.
  for (int i = 0; i < 200 && !window; ++i) {
    window = FindWindowA("MOVAN", "MOVAN - Autopoll in progress");
    if (!window) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_NE(window, nullptr);
  // A false Wait after 1.5 s means the process is still running, i.e. it idles.
  EXPECT_FALSE(movan->Wait(1500));
  // The post goes through tqv-session with a 10-second limit; its exit code must be 0.
  EXPECT_EQ(RunProgram("tqv-session", {"post", std::to_string(HwndNumber(window)), "WM_COMMAND", "101"}, 10), 0);
  ASSERT_TRUE(movan->Wait(20000));
  EXPECT_EQ(movan->ExitCode(), 0u);
  // No station was processed.
  EXPECT_FALSE(fs::exists(p_.station("S001") / "MVN.DAT"));
  tqv::session::ResetForTests();
}

// The home folder's files and their texts.
std::map<std::string, std::string> HomeFiles(const fs::path& home) {
  // Takes only regular files directly in the folder, keyed by file name, so a before/after
  // comparison catches new, removed or changed files.
  std::map<std::string, std::string> out;
  for (const auto& e : fs::directory_iterator(home)) {
    if (e.is_regular_file()) out[e.path().filename().string()] = ReadText(e.path());
  }
  return out;
}

// ONE: handles the station named in MOVAN.INI (S001) and then ends.
TEST_F(MovanPoll, OneStationModesEndAfterTheirStation) {
  ASSERT_EQ(RunProgram("Movan", {"ONE:"}), 0);
  const std::set<std::string> uploaded = Uploaded(p_.project());
  EXPECT_EQ(uploaded.count("S001/O001/U002/24063011.ZTX"), 1u);
  EXPECT_FALSE(fs::exists(p_.station("S003") / "DIALER.LOG"));  // the modem station is not polled

  // The unit lists of LST: at station level.
  ASSERT_EQ(RunProgram("Movan", {"LST:"}), 0);
  // LST: leaves its unit list in each unit folder as MVN-DATA.TMP.
  EXPECT_TRUE(MatchesGolden("program/tests/golden/lst_u001.txt", ReadText(p_.unit("S001", "O001", "U001") / "MVN-DATA.TMP")));
}

// The earlier build deletes the bus log at start, so it holds the bus lines
// of that run only; the later build appends to what is there.
TEST_F(MovanPoll, EarlierBuildStartsANewBusLogWithEveryRun) {
  // Each case pairs a build with whether an old line in COMPORT.LOG survives its run.
  const struct {
    const char* program;
    bool keepsOldLines;
  } cases[] = {{"MovanEarlier", false}, {"Movan", true}};
  for (const auto& c : cases) {
    // Rewritten on every pass, so the second case does not see the first case's bus lines.
    WriteText(machine_.home() / "COMPORT.LOG", "a line of an earlier run\n");
    ASSERT_EQ(RunProgram(c.program, {"ONE:"}), 0) << c.program;
    const std::string log = ReadText(machine_.home() / "COMPORT.LOG");
    EXPECT_EQ(log.find("a line of an earlier run") != std::string::npos, c.keepsOldLines) << c.program;
    // Both builds must log the bus line sent to the relay.
    EXPECT_NE(log.find("Send:      >1R0F:"), std::string::npos) << c.program << "\n" << log;
  }
}

TEST_F(MovanPoll, UnitActionsWriteTheUnitList) {
  // The unit as Movan addresses it; dir is the same folder on the test machine.
  const std::string unit = "C:\\Project\\S001\\O001\\U001";
  const fs::path dir = p_.unit("S001", "O001", "U001");
  // Arguments are comma-separated: keyword, unit folder, action, recording number (empty here);
  // UnitList uploads nothing, so only the prepared header remains.
  ASSERT_EQ(RunProgram("Movan", {"UNIT:," + unit + ",UnitList,"}), 0);
  EXPECT_EQ(Uploaded(p_.project()), (std::set<std::string>{"S001/O001/U001/24063011.ZTH"}));
  EXPECT_TRUE(MatchesGolden("program/tests/golden/unitlist_data.txt", ReadText(dir / "MVN-DATA.TMP")));
  EXPECT_TRUE(MatchesGolden("program/tests/golden/unitlist_ref.txt", ReadText(dir / "MVN-REF.TMP")));

  // SelDistE: recording 8 only, its header in the short layout.
  ASSERT_EQ(RunProgram("Movan", {"UNIT:," + unit + ",SelDistE,8"}), 0);
  EXPECT_TRUE(fs::exists(dir / "24070102.ZTH"));
  // The short layout has no TestTrig= entry, unlike SelDistH's full layout below.
  EXPECT_EQ(ReadText(dir / "24070102.ZTH").find("TestTrig="), std::string::npos);
  // Only the named unit is touched, even though U002's terminal also holds recording 8.
  EXPECT_FALSE(fs::exists(p_.unit("S001", "O001", "U002") / "24070102.ZTH"));

  // AllMFT uploads what is missing, then lists.
  fs::remove(dir / "24070102.ZTH");
  // Both files of recording 8 are removed so AllMFT has something missing to fetch.
  fs::remove(dir / "24070102.ZTX");
  ASSERT_EQ(RunProgram("Movan", {"UNIT:," + unit + ",AllMFT,"}), 0);
  EXPECT_TRUE(fs::exists(dir / "24070102.ZTX"));
  EXPECT_TRUE(MatchesGolden("program/tests/golden/allmft_data.txt", ReadText(dir / "MVN-DATA.TMP")));

  // SelDistH: the recording's header in the full layout.
  fs::remove(dir / "24070102.ZTH");
  // Removed again so SelDistH writes a fresh header.
  fs::remove(dir / "24070102.ZTX");
  ASSERT_EQ(RunProgram("Movan", {"UNIT:," + unit + ",SelDistH,8"}), 0);
  EXPECT_NE(ReadText(dir / "24070102.ZTH").find("TestTrig="), std::string::npos);
}

TEST_F(MovanPoll, RemoteListServesFromTheCurrentDirectoryAndTouchesNoLog) {
  // A DOLV unit with local R-files and a unit with COMTRADE files.
  p_.Unit("S001", "O001", "U006", "Recorder", "MOVAN DOLVV2", 9);
  const fs::path dolv = p_.unit("S001", "O001", "U006");
  // Two R-files, R040305.003 and R040305.004, are each converted from a freshly written DIST.DAT;
  // MVDolv_Convert must return 1 for each.
  for (int n : {3, 4}) {
    WriteText(dolv / "DIST.DAT", movan::testing::DolvDump(20));
    MVDolvParameters parameters;
    MVDolv_DefaultParameters(parameters);
    parameters.number = n;
    parameters.date = "040305";
    parameters.time = n == 3 ? "10:20:30.45" : "11:00:00.00";
    parameters.input = (dolv / "DIST.DAT").string();
    // For n = 3 this gives R040305.003.
    parameters.output = (dolv / ("R040305.00" + std::to_string(n))).string();
    ASSERT_EQ(MVDolv_Convert(parameters), 1);
  }
  p_.Unit("S001", "O001", "U007", "Comtrade relay", "MOVAN VKX7XXV1", 7);
  const fs::path cfg = p_.unit("S001", "O001", "U007");
  // A COMTRADE set with one analogue and one digital channel, plus its data and header files.
  WriteText(cfg / "230101_A_5.CFG", "Station,REC,1999\r\n2,1A,1D\r\n1,IA,,,A,1,0,0,-1,1,1,1,P\r\n1,D1,,,0\r\n50\r\n1\r\n"
                                    "1000,10\r\n01/02/2023,10:00:00.000000\r\n01/02/2023,10:00:01.250000\r\nASCII\r\n");
  WriteText(cfg / "230101_A_5.DAT", "1,0,1,0\r\n");
  WriteText(cfg / "230101_A_5.hdr", "Time=x!\r\nTrig=Start L2!\r\nRecording=5!\r\nFaultLocLoop=2!\r\nFaultLocDist=33.0!\r\n");

  // A snapshot of the home folder, taken before any REMOTELIST: run.
  const auto home = HomeFiles(machine_.home());
  // The fourth argument is the current directory: REMOTELIST: works on that folder and writes its
  // lists there.
  ASSERT_EQ(RunProgram("Movan", {"REMOTELIST:"}, 120, "C:\\Project\\S001"), 0);
  EXPECT_TRUE(MatchesGolden("program/tests/golden/remote_station_data.txt", ReadText(p_.station("S001") / "MVN-DATA.TMP")));
  EXPECT_TRUE(MatchesGolden("program/tests/golden/remote_station_ref.txt", ReadText(p_.station("S001") / "MVN-REF.TMP")));
  for (const char* u : {"U006", "U007"}) {
    ASSERT_EQ(RunProgram("Movan", {"REMOTELIST:"}, 120, "C:\\Project\\S001\\O001\\" + std::string(u)), 0);
    EXPECT_TRUE(MatchesGolden(std::string("program/tests/golden/remote_") + u + "_data.txt",
                              ReadText(p_.unit("S001", "O001", u) / "MVN-DATA.TMP")));
    EXPECT_TRUE(MatchesGolden(std::string("program/tests/golden/remote_") + u + "_ref.txt",
                              ReadText(p_.unit("S001", "O001", u) / "MVN-REF.TMP")));
  }
  // Names and contents of every home file must be unchanged.
  EXPECT_EQ(HomeFiles(machine_.home()), home);
  EXPECT_FALSE(fs::exists(machine_.project() / "MVN-STS.TMP"));
  // Passes when the data log is missing or empty.
  EXPECT_FALSE(fs::exists(machine_.data() / "MVN-LOG.001") && !ReadText(machine_.data() / "MVN-LOG.001").empty());
  EXPECT_FALSE(fs::exists(p_.station("S001") / "MVN.DAT"));
}

}  // namespace
