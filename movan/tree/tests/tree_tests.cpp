// The project tree: levels of directories, the walk in list order (lines
// naming no station or no plain directory stepped over), and the station
// and object files with the access code.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "movan/logs/catalog.h"
#include "movan/program/start.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/tree/tree.h"
#include "platform/fs/path.h"

namespace {

using movan::testing::MovanMachine;
using movan::testing::ProjectFixture;
using movan::testing::WriteText;

// Each test gets a fresh machine and a project tree built inside it, so files written by one test
// never reach another.
class Tree : public ::testing::Test {
 protected:
  void SetUp() override { MVInit_ApplyRemoteListNames(); }
  // The last component of the remembered current path, so walk results compare as bare directory
  // names such as "U001".
  std::string Name() const { return tqv::fs::FileNameOf(MVRun().currentPath); }

  MovanMachine machine_;
  ProjectFixture project_{machine_.project()};
};

// The station is level 4, the object 3, and units 2; the plain directory and the project root are
// 0. The second field of a unit's choices line is compared in upper case by prefix, so "movan
// dolvv3 extra" still gives kind 3 like the terminal tag, and "MOVAN DOLVV2" gives 1.
TEST_F(Tree, LevelsAndUnitKindsOfDirectories) {
  project_.Station("S001", "Station 1", {"#INF-HDL 4"});
  project_.Object("S001", "O001", "Bay 1");
  project_.Unit("S001", "O001", "U001", "Relay", "MOVAN VKX7XXV1");
  project_.Unit("S001", "O001", "U002", "Recorder", "MOVAN DOLVV2");
  project_.Unit("S001", "O001", "U003", "Recorder 3", "movan dolvv3 extra");
  WriteText(project_.object("S001", "O001") / "PLAIN" / "x.txt", "");
  const struct {
    const char* path;
    int level, kind;
  } cases[] = {
      {"C:\\Project\\S001", 4, 0},           {"C:\\Project\\S001\\O001", 3, 0},
      {"C:\\Project\\S001\\O001\\U001", 2, 3}, {"C:\\Project\\S001\\O001\\U002", 2, 1},
      {"C:\\Project\\S001\\O001\\U003", 2, 3}, {"C:\\Project\\S001\\O001\\PLAIN", 0, 0},
      {"C:\\Project", 0, 0},
  };
  // The project root comes last, which is what the selection file check after the loop depends on.
  for (const auto& c : cases) {
    ASSERT_EQ(MVPath_Set(c.path), 1) << c.path;
    EXPECT_EQ(MVPath_GetLevel(), c.level) << c.path;
    EXPECT_EQ(MVRun().unitKind, c.kind) << c.path;
  }
  // The selection file holds the directory made current last.
  EXPECT_EQ(movan::testing::ReadText(machine_.home() / "MVN-SEL.DAT"), "C:\\Project");
  // Without a choices file name no directory is a unit.
  MVRun().choicesName.clear();
  // With no choices file name, MVPath_ReadChoicesTag returns 0, so a directory that has no marker
  // falls to level 0.
  ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\O001\\U001"), 1);
  EXPECT_EQ(MVPath_GetLevel(), 0);
  // A directory that cannot be made current: message 12.
  EXPECT_EQ(MVPath_Set("C:\\Project\\NONE"), 0);
  // The failed change logs message 12 as the newest event.
  EXPECT_EQ(machine_.EventTexts().back(), *MVMsg_Text(12));
}

// O001's list holds "..", and a directory with files but no marker; the project's list holds a
// directory that is no station, an empty name, and a full path. The walk must step over every one
// of these lines.
TEST_F(Tree, WalkFollowsTheListsAndStepsOverLinesNamingNoChild) {
  project_.Station("S001", "Station 1", {"#INF-HDL 4"});
  project_.Object("S001", "O001", "Bay 1");
  project_.Unit("S001", "O001", "U001", "Relay 1");
  project_.ListLine(project_.object("S001", "O001"), "..,Parent");
  project_.ListLine(project_.object("S001", "O001"), "NOFILES,Folder without files");
  WriteText(project_.object("S001", "O001") / "NOFILES" / "x.txt", "");
  project_.Unit("S001", "O001", "U002", "Relay 2");
  project_.Object("S001", "O002", "Bay 2");
  project_.Unit("S001", "O002", "U003", "Relay 3");
  project_.ListLine(project_.project(), "BOGUS,Not a station");
  WriteText(project_.station("BOGUS") / "x.txt", "");
  project_.ListLine(project_.project(), ",Empty name");
  project_.ListLine(project_.project(), "C:\\Elsewhere,Separator");
  project_.Station("S002", "Station 2", {"#INF-HDL 4"});

  ASSERT_EQ(MVPath_Set("C:\\Project\\S001"), 1);
  // At level 4 MVObject_NextUnit returns 0 before it reads any list.
  EXPECT_EQ(MVObject_NextUnit(), 0);  // a station starts no unit search
  std::vector<std::string> visited;
  // After U002, MVStn_NextObject climbs from the unit to its object, finds O001 in the station's
  // list and enters O002. After U003 nothing follows O002, so the walk ends on O002 without moving
  // back.
  while (MVStn_NextObject()) {
    visited.push_back(Name());
    while (MVObject_NextUnit()) visited.push_back(Name());
  }
  EXPECT_EQ(visited, (std::vector<std::string>{"O001", "U001", "U002", "O002", "U003"}));

  // From O002 the station search climbs to S001 and steps over BOGUS (level 0), the empty name and
  // the full path before it reaches S002.
  ASSERT_EQ(MVProject_NextStation(), 1);
  EXPECT_EQ(Name(), "S002");
  EXPECT_EQ(MVPath_GetLevel(), 4);
  // The last line of the project's list: no next station.
  EXPECT_EQ(MVProject_NextStation(), 0);
}

// A unit's or a list's file that is a pipe is refused at once, never waited
// on: the walk and the unit's set-up go on as without the file, and the
// event log names the file and why, once a run.
TEST_F(Tree, APipeAsAUnitFileIsRefusedAtOnceAndNamedOnce) {
  // A reader blocked on a FIFO with no writer would hang the test, which is why each read below is
  // run under a time limit.
  project_.Station("S001", "Station 1", {"#INF-HDL 4"});
  project_.Object("S001", "O001", "Bay 1");
  project_.Unit("S001", "O001", "U001", "Relay 1");
  // A failed ASSERT inside this lambda only leaves the lambda, not the test.
  const auto pipe = [](const std::filesystem::path& file) {
    std::filesystem::remove(file);
    ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  };
  pipe(project_.unit("S001", "O001", "U001") / "Tml.txt");
  pipe(project_.object("S001", "O001") / "CHOICES.DSC");
  // A reading that waits fails the test instead of holding it.
  const auto atOnce = [](std::function<int()> read, const std::filesystem::path& file) {
    // On time-out, opening the FIFO's write end without blocking and closing it gives the blocked
    // reader end-of-file, so done.get() below returns.
    auto done = std::async(std::launch::async, read);
    if (done.wait_for(std::chrono::seconds(10)) != std::future_status::ready) {
      ADD_FAILURE() << "waits on " << file;
      const int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    }
    return done.get();
  };
  // The second round repeats both reads; the check after the loop expects each file named once, so
  // a repeat must log nothing.
  for (int round = 0; round < 2; ++round) {
    ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\O001\\U001"), 1);
    EXPECT_EQ(atOnce([] { return MVUnit_ReadTmlFile(); }, project_.unit("S001", "O001", "U001") / "Tml.txt"), 0);
    // The refused Tml.txt leaves the protocol at "QRB".
    EXPECT_EQ(MVRun().protocol, "QRB");
    ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\O001"), 1);
    // At level 3 MVObject_NextUnit reads the object's CHOICES.DSC, which is now the FIFO, and so
    // finds no unit.
    EXPECT_EQ(atOnce(MVObject_NextUnit, project_.object("S001", "O001") / "CHOICES.DSC"), 0);
  }
  EXPECT_EQ(machine_.EventTexts(),
            (std::vector<std::string>{"MVFile_ReadLines: C:\\Project\\S001\\O001\\U001\\Tml.txt is a pipe, not a file",
                                      "MVFile_ReadLines: C:\\Project\\S001\\O001\\CHOICES.DSC is a pipe, not a file"}));
}

// The lower-case station is expected not to be found in the project's list, so there is no next
// station even though S002 follows it.
TEST_F(Tree, DirectoryWithLowerCaseNameIsNotFoundInItsList) {
  project_.Station("s001", "Station 1", {"#INF-HDL 4"});
  project_.Station("S002", "Station 2", {"#INF-HDL 4"});
  ASSERT_EQ(MVPath_Set("C:\\Project\\s001"), 1);
  EXPECT_EQ(MVProject_NextStation(), 0);
}

// Leading blanks, lower case, tabs and a CR LF ending are accepted. A line without '#' loses its
// first real character from the key, and a key with no number gives 0.
TEST_F(Tree, MarkerLinesGiveKeyFromTheSecondCharacter) {
  const struct {
    const char* line;
    bool ok;
    const char* key;
    int value;
  } cases[] = {
      {"#INF-HDL 4", true, "INF-HDL", 4},
      {" # inf-hdl\t 12\r\n", true, "INF-HDL", 12},
      {"INF-HDL=4", true, "NF-HDL=", 4},  // the key is compared from the second character
      {"#POL-INT", true, "POL-INT", 0},
      {"#POL", false, "", 0},
  };
  for (const auto& c : cases) {
    std::string key;
    // The value starts at -1 so a parse that never sets it shows up.
    int value = -1;
    EXPECT_EQ(MVMarker_ParseLine(c.line, key, value), c.ok) << c.line;
    if (!c.ok) continue;
    EXPECT_EQ(key, c.key) << c.line;
    EXPECT_EQ(value, c.value) << c.line;
  }
}

// "INF-HDL=6" is read with the key "NF-HDL=", so it does not replace the 4 from "#INF-HDL 4".
// Blanks are dropped from the phone number, CONNECTION=MODEM gives line kind 2, DEVICE=COM2 gives
// port 2, PARITY=odd gives 'O', and the number 7 comes from "S007".
TEST_F(Tree, StationFilesGiveCodesLinePortAndNames) {
  project_.Station("S007", "Seventh station",
                   {"#INF-HDL 4", "#COM-ACC 2", "#POL-THS 9", "#POL-INT 3", "#STN-TYP 1", "INF-HDL=6"},
                   "PHONE_NO = 0123 456\nCONNECTION=MODEM\n",
                   "DEVICE=COM2\nBAUD_RATE=19200\nPARITY=odd\nWORD_LENGTH=8\nSTOP_BITS=1\nHANDSHAKE=RTS-IDLE\n");
  ASSERT_EQ(MVPath_Set("C:\\Project\\S007"), 1);
  ASSERT_EQ(MVStn_ReadStationFiles(), 1);
  const MVRunState& run = MVRun();
  EXPECT_EQ(run.infHdl, 4);
  EXPECT_EQ(run.comAcc, 2);
  EXPECT_EQ(run.polInt, 3);
  EXPECT_EQ(run.stationType, 1);
  EXPECT_EQ(run.phoneNumber, "0123456");
  EXPECT_TRUE(run.connectionLine);
  EXPECT_EQ(run.lineKind, 2);
  EXPECT_EQ(run.port, 2);
  EXPECT_EQ(run.baud, 19200);
  EXPECT_EQ(run.parity, 'O');
  EXPECT_EQ(run.handshake, "RTS-IDLE");
  EXPECT_EQ(run.stationName, "Seventh station");
  EXPECT_EQ(run.stationNumber, 7);

  // The port line that comes later wins; a missing SPIN.CNF keeps the
  // defaults (message 96); no CONNECTION line: the station is dialled.
  const struct {
    // Expected port and baud for each SPIN.CNF content; the baud stays 1200 in every case without
    // a BAUD_RATE line.
    const char* spin;
    int port;
    long baud;
  } ports[] = {
      {"DEVICE=COM2\nIO_ADDRESS=0x2E8\n", 4, 1200},
      {"IO_ADDRESS=0x3E8\nDEVICE=COM5\n", 5, 1200},
      {"IO_ADDRESS=0x100\n", 0, 1200},
      {nullptr, 1, 1200},
  };
  for (const auto& p : ports) {
    if (p.spin) WriteText(project_.station("S007") / "SPIN.CNF", p.spin);
    else std::filesystem::remove(project_.station("S007") / "SPIN.CNF");
    // The phone file is rewritten without a CONNECTION line each round, so connectionLine is
    // expected false every time.
    WriteText(project_.station("S007") / "PHN-STN.DAT", "PHONE_NO=1\n");
    ASSERT_EQ(MVStn_ReadStationFiles(), 1);
    EXPECT_EQ(run.port, p.port) << (p.spin ? p.spin : "none");
    EXPECT_EQ(run.baud, p.baud);
    EXPECT_FALSE(run.connectionLine);
    EXPECT_EQ(run.parity, p.spin ? 'E' : 'E');
  }
  // The round without SPIN.CNF, which is the last round, leaves message 96.
  EXPECT_EQ(machine_.EventTexts().back(), *MVMsg_Text(96));

  // From a unit directory the files are the station's ("..\..\").
  project_.Object("S007", "O001", "Bay");
  project_.Unit("S007", "O001", "U001", "Relay");
  // From U001 the station's files are reached two levels up; CONNECTION=DIRECT gives line kind 1.
  WriteText(project_.station("S007") / "PHN-STN.DAT", "CONNECTION=DIRECT\n");
  ASSERT_EQ(MVPath_Set("C:\\Project\\S007\\O001\\U001"), 1);
  ASSERT_EQ(MVStn_ReadStationFiles(), 1);
  EXPECT_EQ(run.lineKind, 1);
  EXPECT_EQ(run.stationName, "Seventh station");

  // Missing marker and telephone files.
  std::filesystem::remove(project_.station("S007") / "PHN-STN.DAT");
  EXPECT_EQ(MVStn_ReadStationFiles(), 0);
  EXPECT_EQ(machine_.EventTexts().back(), *MVMsg_Text(72));
  std::filesystem::remove(project_.station("S007") / "MVN-STN.VAL");
  EXPECT_EQ(MVStn_ReadStationFiles(), 0);
  EXPECT_EQ(machine_.EventTexts().back(), *MVMsg_Text(71));
}

// Each case lists the object's marker lines, the station COM-ACC set in the run state, and the
// expected result, handling and access code.
TEST_F(Tree, ObjectFilesDecideHandlingAndAccessCode) {
  project_.Station("S001", "Station", {"#INF-HDL 4", "#COM-ACC 0"});
  const struct {
    std::vector<std::string> object;
    int stationComAcc;
    int result, infoHandling, accessCode;
  } cases[] = {
      {{"#INF-HDL 6", "#COM-ACC 1", "#SET-USE 1"}, 0, 1, 6, 97},
      {{"#INF-HDL 6", "#COM-ACC 1", "#SET-USE 0"}, 0, 1, 4, 100},  // COM-ACC counts -1, the station's code applies
      {{"#INF-HDL 6", "#COM-ACC 0", "#SET-USE 0"}, 2, 1, 4, 95},
      {{"#INF-HDL 6", "#COM-ACC 1", "#SET-USE 1"}, 3, 1, 6, 97},  // the object's value above 0 wins
      {{"#INF-HDL 0", "#SET-USE 1"}, 0, 98, 0, 100},               // not handled
      {{"#INF-HDL 0", "#SET-USE 0"}, 0, 1, 4, 100},
  };
  int n = 0;
  for (const auto& c : cases) {
    // Every case gets its own directory, O001 to O006, since the files of earlier cases stay in
    // place.
    const std::string dir = "O00" + std::to_string(++n);
    project_.Object("S001", dir, "Bay " + std::to_string(n), c.object);
    ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\" + dir), 1);
    MVRun().comAcc = c.stationComAcc;
    // infHdl is reset to the station's 4 each round, so a case that uses the station's value
    // always sees 4.
    MVRun().infHdl = 4;
    EXPECT_EQ(MVObject_ReadObjectFiles(), c.result) << n;
    EXPECT_EQ(MVUnit_InfoHandling(), c.infoHandling) << n;
    EXPECT_EQ(MVStn_AccessCode(), c.accessCode) << n;
    // The object name is only checked for result 1; case 5 returns 98.
    if (c.result == 1) { EXPECT_EQ(MVRun().objectName, "Bay " + std::to_string(n)); }
  }
  // The status line names the last object read.
  EXPECT_EQ(machine_.StatusTexts().back(), "  Bay:  O006");
  // With the object marker file gone, the read fails with message 70.
  std::filesystem::remove(project_.object("S001", "O006") / "MVN-OBJ.VAL");
  EXPECT_EQ(MVObject_ReadObjectFiles(), 0);
  EXPECT_EQ(machine_.EventTexts().back(), *MVMsg_Text(70));
}

}  // namespace
