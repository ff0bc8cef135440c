// File stations: the list lines, the names a request fetches, and the "$"
// exchanges against the station command server (tqv-stationsrv with lrzsz
// sz) on the far side of the rig.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/bundlex_job_turn.h"
#include "movan/comlink/tests/line_rig.h"
#include "movan/link/bus_link.h"
#include "movan/logs/status_logs.h"
#include "bundlex/status.h"
#include "movan/remote/bundlex_handoff.h"
#include "movan/remote/bundlex_status.h"
#include "movan/remote/file_station.h"
#include "movan/remote/ftp_fetch.h"
#include "movan/remote/remote_commands.h"
#include "movan/remote/remote_list.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "platform/process/process.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/test_files.h"
#include "tools/ptypair/line_program.h"
#include "tools/stationsrv/ftp_test_server.h"

namespace {

using movan::testing::LineRig;
using movan::testing::MovanMachine;
using movan::testing::RigOptions;
namespace fs = std::filesystem;

std::vector<std::string> Lines(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The first columns of a unit list line (date, number, letters, time), the
// rest of its 75 blank.
std::string ListHead(const std::string& letters, const std::string& number) {
  std::string line(75, ' ');
  line.replace(0, 6, "240630");
  line.replace(10, number.size(), number);
  line.replace(19, letters.size(), letters);
  line.replace(37, 12, "12:30:45.123");
  return line;
}

// A unit list line with its fields in their columns.
std::string ListLine(const std::string& letters, const std::string& number, const std::string& file) {
  std::string line = ListHead(letters, number);
  line.replace(50, 7, "Trip L1");
  line.replace(64, 4, "12.5");
  line.replace(72, 2, "L1");
  return line + file;
}

TEST(RemoteList, ColumnsGiveOneEntryEach) {
  auto entries = MVRemote_ParseListLine(ListLine("RHE GT", "011", "24063011.ZTX") + "\r\n");
  ASSERT_EQ(entries.size(), 5u);
  const char* names[] = {"24063011.ZTX", "24063011.ZTH", "R240630.011", "24063011.cfg", "24063011.dat"};
  const short kinds[] = {5, 6, 7, 10, 12};
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(entries[i].fileName, names[i]);
    EXPECT_EQ(entries[i].kind, kinds[i]);
    EXPECT_EQ(entries[i].key, "240630011");
    EXPECT_EQ(entries[i].date, "240630");
    EXPECT_EQ(entries[i].time, "12:30:45.123");
    EXPECT_EQ(entries[i].trigger, "Trip L1");
    EXPECT_EQ(entries[i].faultDistance, "12.5");
    EXPECT_EQ(entries[i].faultLoop, "L1");
    EXPECT_EQ(entries[i].recordNumber, 11);
  }
  // A COMTRADE pair without a number is keyed by its name.
  entries = MVRemote_ParseListLine(ListLine("    GT", "", "REC7.CFG"));
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].key, "REC7");
  EXPECT_EQ(entries[1].fileName, "REC7.dat");
  // Short lines read as blanks.
  EXPECT_TRUE(MVRemote_ParseListLine("240630    011").empty());
  entries = MVRemote_ParseListLine("240630    011     R");
  EXPECT_TRUE(entries.empty());
  entries = MVRemote_ParseListLine("240630    011      R");
  ASSERT_EQ(entries.size(), 1u);
  EXPECT_EQ(entries[0].fileName, ".ZTX");
  EXPECT_EQ(entries[0].time, "");
}

TEST(RemoteCommands, AnswersAndNames) {
  EXPECT_EQ(MVRemote_Answer("$+"), 1);
  EXPECT_EQ(MVRemote_Answer("$+ and more"), 1);
  EXPECT_EQ(MVRemote_Answer("$-"), 0);
  EXPECT_EQ(MVRemote_Answer("$"), -1);
  EXPECT_EQ(MVRemote_Answer("+$"), -1);
  for (const char* good : {"24063011.ZTX", "REC 7.CFG", "a.b.c"}) EXPECT_TRUE(MVRemote_IsPlainFileName(good)) << good;
  for (const char* bad : {"", ".", "..", "..\\x.ZTX", "a\\b.ZTX", "a/b", "C:x.ZTX", "*.ZTX", "x?.DAT", "a..b", "x\r.DAT",
                          "a|b", "a\"b"})
    EXPECT_FALSE(MVRemote_IsPlainFileName(bad)) << bad;
}

TEST(RemoteNames, LettersAndKalmitRules) {
  MovanMachine machine;
  struct Case {
    const char* action;
    const char* field;
    const char* kalmit;
    std::vector<std::string> names;
  };
  const Case cases[] = {
      {"SelMFT", "GTRH", "", {"REC.CFG", "REC.DAT"}},
      {"SelMFT", "RH", "", {"REC.ZTX", "REC.ZTH"}},
      {"SelMFT", "DEX", "", {"REC.KLF", "REC.ABC", "REC.HDR"}},
      {"SelMFT", "GQT", "", {"REC.CFG", ""}},
      {"SelMFT", "GT", "5", {"REC.ZIP"}},
      {"SelMFT", "999", "", {""}},
      {"AllMFT", "RH", "", {"REC.ABC", "REC.ABC"}},
      {"AllMFT", "RH", "5", {"REC.ZTX", "REC.ZTH"}},
      {"SelDistH", "RH", "", {"REC.ABC"}},
  };
  for (const Case& c : cases) {
    MVRun().unitMode = 7;
    MVRun().unitAction = c.action;
    MVRun().unitFile = c.field;
    MVRun().kalmit = c.kalmit;
    EXPECT_EQ(MVRemote_RequestNames("REC.ABC"), c.names) << c.action << " " << c.field << " " << c.kalmit;
  }
  MVRun().unitMode = 8;
  MVRun().kalmit = "5";
  EXPECT_EQ(MVRemote_RequestNames("REC.ABC"), std::vector<std::string>{"REC.ZIP"});
}

// The earlier build has no special cases for "999" and for "GT" of recorder
// kind 5: one name per letter; "GT" with "RH" still loses two.
TEST(RemoteNames, EarlierBuildCountsEveryLetter) {
  MovanMachine machine;
  MVRun().earlierBuild = true;
  const struct {
    const char* action;
    const char* field;
    const char* kalmit;
    std::vector<std::string> names;
  } cases[] = {
      {"AllMFT", "999", "", {"REC.ABC", "REC.ABC", "REC.ABC"}},  // the later build asks once
      {"SelMFT", "GT", "5", {"REC.ZIP", "REC.ZIP"}},             // the later build asks once
      {"SelMFT", "GTRH", "", {"REC.CFG", "REC.DAT"}},
  };
  for (const auto& c : cases) {
    MVRun().unitMode = 7;
    MVRun().unitAction = c.action;
    MVRun().unitFile = c.field;
    MVRun().kalmit = c.kalmit;
    EXPECT_EQ(MVRemote_RequestNames("REC.ABC"), c.names) << c.field << " " << c.kalmit;
  }
  MVRun().earlierBuild = false;
}

// A station computer: its project tree below `remote`, the command server
// on the far side of COM3.
class FileStation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(rig_.ok()) << rig_.error();
    MVRunState& run = MVRun();
    run.port = 3;
    run.lineKind = 2;
    run.stationType = 1;
    run.projectDir = MovanMachine::kProject;
    remote_ = machine_.Native("C:\\REMOTE");
    remoteUnit_ = remote_ / "STN1" / "OBJ1" / "UNIT1";
    fs::create_directories(remoteUnit_);
    ASSERT_EQ(MVLink_OpenPort(3, 115200, 'N', 8, 1, 0), 1);
  }
  void TearDown() override {
    MVLink_CloseAllPorts();
    if (server_) {
      server_->Signal(9);
      server_->Wait(5000);
    }
  }
  void StartServer(std::vector<std::string> options = {}) {
    std::vector<std::string> argv = {(tqv::testing::BuildBin() / "tqv-stationsrv").string(), "--root",
                                     remote_.string(), "--log", (remote_ / "server.log").string()};
    argv.insert(argv.end(), options.begin(), options.end());
    server_ = ptypair::LineProgram::Start(argv, rig_.farDevice(), remote_.string(), (remote_ / "server.err").string());
    ASSERT_TRUE(server_);
  }
  void RemoteFile(const std::string& name, const std::string& bytes = "data") {
    tqv::testing::WriteFile(remoteUnit_ / name, bytes + name);
  }
  std::vector<std::string> ServerLog() const { return Lines(remote_ / "server.log"); }
  std::vector<std::string> UnitFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(machine_.unit())) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void SelMft(const std::string& name, const std::string& field) {
    MVRun().unitMode = 7;
    MVRun().unitAction = "SelMFT";
    MVRun().unitFile = field;
    MVRun().unitPath = std::string(MovanMachine::kUnit) + "\\" + name;
  }

  MovanMachine machine_;
  LineRig rig_{RigOptions{3, 0, "", false}};
  std::unique_ptr<ptypair::LineProgram> server_;
  fs::path remote_, remoteUnit_;
};

TEST_F(FileStation, SelMftFetchesOnlyTheConfigurationAndDataFiles) {
  for (const char* n : {"24063011.CFG", "24063011.DAT", "24063011.ZTX", "24063011.ZTH"}) RemoteFile(n);
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt", "Protocol=QRB\r\n");
  StartServer();
  SelMft("24063011.CFG", "GTRH");
  EXPECT_EQ(MVUnit_TransferFiles(nullptr), 1);
  EXPECT_EQ(UnitFiles(), (std::vector<std::string>{"24063011.CFG", "24063011.DAT", "Tml.txt"}));
  EXPECT_EQ(tqv::testing::ReadFile(machine_.unit() / "24063011.DAT"), "data24063011.DAT");
  EXPECT_EQ(ServerLog(), (std::vector<std::string>{"$&\\STN1\\OBJ1\\UNIT1", "$#24063011.CFG", "$>", "$F",
                                                   "$#24063011.DAT", "$>", "$F"}));
  const auto status = machine_.StatusTexts();
  EXPECT_NE(std::find(status.begin(), status.end(), "      Disturbance File Transfer:  24063011.DAT"), status.end());
}

TEST_F(FileStation, ALetterOutsideTheTableEndsTheTransfer) {
  RemoteFile("REC.CFG");
  RemoteFile("REC.DAT");
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt", "Protocol=QRB\r\n");
  StartServer();
  SelMft("REC.CFG", "GQT");
  EXPECT_EQ(MVUnit_TransferFiles(nullptr), 0);
  EXPECT_TRUE(fs::exists(machine_.unit() / "REC.CFG"));
  EXPECT_FALSE(fs::exists(machine_.unit() / "REC.DAT"));
}

TEST_F(FileStation, DeleteSendsSixDeletionsAndStopsAtARefusal) {
  for (const char* n : {"REC.CFG", "REC.ZTX", "REC.KLF", "REC.DAT", "REC.ZIP"}) RemoteFile(n);
  StartServer();
  MVRun().unitMode = 7;
  MVRun().unitAction = "Del_S";
  MVRun().unitPath = std::string(MovanMachine::kUnit) + "\\REC.CFG";
  EXPECT_EQ(MVUnit_DeleteRemoteFiles(), 0);
  EXPECT_EQ(ServerLog(), (std::vector<std::string>{"$&\\STN1\\OBJ1\\UNIT1", "$!DEL REC.CFG", "$!DEL REC.ZTX",
                                                   "$!DEL REC.KLF", "$!DEL REC.DAT", "$!DEL REC.HDR"}));
  EXPECT_TRUE(fs::exists(remoteUnit_ / "REC.ZIP"));
  const auto events = machine_.EventTexts();
  ASSERT_GE(events.size(), 2u);
  EXPECT_EQ(events[events.size() - 2], "Remote file command refused or not answered");
  EXPECT_EQ(events.back(), "Remote file command failed");
  EXPECT_EQ(machine_.StatusTexts().back(), "      Communication Error");
  // With every companion there, all six go.
  for (const char* n : {"REC.CFG", "REC.ZTX", "REC.KLF", "REC.DAT", "REC.HDR"}) RemoteFile(n);
  EXPECT_EQ(MVUnit_DeleteRemoteFiles(), 1);
  EXPECT_TRUE(fs::is_empty(remoteUnit_));
}

// The earlier build deletes four files, named only at a file station; it
// needs no port of its own and its station result is 1 whatever happens.
TEST_F(FileStation, EarlierBuildSendsFourDeletionsNamedOnlyAtFileStations) {
  // The station computer accepts the nameless requests of a terminal
  // station (a station computer would delete nothing with them).
  const struct {
    int stationType;
    std::vector<std::string> options;
    std::vector<std::string> sent;
  } cases[] = {
      {1, {}, {"$&\\STN1\\OBJ1\\UNIT1", "$!DEL REC.CFG", "$!DEL REC.ZTX", "$!DEL REC.KLF", "$!DEL REC.DAT"}},
      {0, {"--accept", "$!DEL"}, {"$&\\STN1\\OBJ1\\UNIT1", "$!DEL", "$!DEL", "$!DEL", "$!DEL"}},
  };
  for (const auto& c : cases) {
    for (const char* n : {"REC.CFG", "REC.ZTX", "REC.KLF", "REC.DAT"}) RemoteFile(n);
    StartServer(c.options);
    MVRun().earlierBuild = true;
    MVRun().stationType = c.stationType;
    MVRun().unitMode = 7;
    MVRun().unitAction = "Del_S";
    MVRun().unitPath = std::string(MovanMachine::kUnit) + "\\REC.CFG";
    const int result = MVUnit_DeleteRemoteFiles();
    std::vector<std::string> sent = ServerLog();
    for (std::string& line : sent) line.erase(line.find_last_not_of(' ') + 1);  // "$!DEL " with no name
    EXPECT_EQ(sent, c.sent) << c.stationType;
    EXPECT_EQ(result, 1) << c.stationType;
    if (c.stationType == 1) { EXPECT_TRUE(fs::is_empty(remoteUnit_)); }
    server_->Signal(9);
    server_->Wait(5000);
    server_.reset();
    fs::remove(remote_ / "server.log");
    MVPath_SetToCurrent();
  }
  MVRun().earlierBuild = false;
}

// The earlier build sends a refused "$#" once and reads 50 lines for its
// "$+"; the later build takes the refusal and asks three times.
TEST_F(FileStation, RefusedRequestOnceWithFiftyLinesReadInTheEarlierBuild) {
  const struct {
    bool earlier;
    size_t requests;
    size_t refusalsRead;
    size_t linesRead;  // after the first request; 0: not fixed (a poll may come before the answer)
  } cases[] = {{true, 1, 1, 50}, {false, 3, 3, 0}};
  RemoteFile("REC.CFG");
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt", "Protocol=QRB\r\n");
  MVLog_SetLogSwitch(true);
  for (const auto& c : cases) {
    StartServer({"--refuse", "$#"});
    fs::remove(machine_.home() / "COMPORT.LOG");
    MVRun().earlierBuild = c.earlier;
    SelMft("REC.CFG", "G");
    EXPECT_EQ(MVUnit_TransferFiles(nullptr), 0) << c.earlier;
    const auto sent = ServerLog();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "$#REC.CFG"), static_cast<long>(c.requests)) << c.earlier;
    EXPECT_EQ(machine_.EventTexts().back(), "Remote file command refused or not answered") << c.earlier;
    size_t reads = 0, refusals = 0;
    bool requested = false;
    for (const std::string& line : Lines(machine_.home() / "COMPORT.LOG")) {
      if (line.find("Send:      $#REC.CFG") != std::string::npos) requested = true;
      if (requested && line.find("Receive:") != std::string::npos) ++reads;
      if (requested && line.find("Receive:   $-") != std::string::npos) ++refusals;
    }
    EXPECT_EQ(refusals, c.refusalsRead) << c.earlier;
    if (c.linesRead) { EXPECT_EQ(reads, c.linesRead) << c.earlier; }
    server_->Signal(9);
    server_->Wait(5000);
    server_.reset();
    fs::remove(remote_ / "server.log");
    MVPath_SetToCurrent();
  }
  MVLog_SetLogSwitch(false);
  MVRun().earlierBuild = false;
}

// The job file of the earlier build lacks the "ZipMode=3" comment only.
TEST(RemoteBundlex, EarlierBuildJobFileLacksTheConvertComment) {
  MovanMachine machine;
  const fs::path zipFolder = machine.Native("C:\\Tqv\\Zip");
  fs::create_directories(zipFolder);
  std::string texts[2];
  for (bool earlier : {false, true}) {
    MVRun().earlierBuild = earlier;
    MVRun().bundlexWait = 1;
    EXPECT_EQ(MVZip_RunBundlex("drec_5.zip"), 0);  // no Bundlex.exe there: logged, a failed hand-off
    texts[earlier] = tqv::testing::ReadFile(zipFolder / "Bundlex.ini");
  }
  MVRun().earlierBuild = false;
  const std::string comment = "! ZipMode=3 Convert Binary DAT file to ASCII\r\n";
  ASSERT_NE(texts[0].find(comment), std::string::npos) << texts[0];
  std::string expected = texts[0];
  expected.erase(expected.find(comment), comment.size());
  EXPECT_EQ(texts[1], expected);
  EXPECT_NE(texts[1].find("ZipMode=2\r\n"), std::string::npos);
}

// Movan takes its turn at the job file of Bundlex's folder: while another
// conversion holds it, Movan writes no job there and starts no Bundlex on
// another's job (its hand-off fails once its wait has run out); once it is
// let go, Movan writes its own.
TEST(RemoteBundlex, AJobFileAnotherConversionHoldsIsLeftToIt) {
  MovanMachine machine;
  const fs::path zipFolder = machine.Native("C:\\Tqv\\Zip");
  fs::create_directories(zipFolder);
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(zipFolder.string(), "another conversion's job\r\n", 0));
  MVRun().bundlexWait = 1;
  EXPECT_EQ(MVZip_RunBundlex("drec_5.zip"), 0);
  EXPECT_EQ(tqv::testing::ReadFile(zipFolder / "Bundlex.ini"), "another conversion's job\r\n");
  other.End();
  EXPECT_EQ(MVZip_RunBundlex("drec_5.zip"), 0);  // no Bundlex.exe there
  EXPECT_NE(tqv::testing::ReadFile(zipFolder / "Bundlex.ini").find("ZipMode=2\r\n"), std::string::npos);
}

// The registry names Movan's folder, and Bundlex is started from it: one
// there that another user may change is not run as this user's.
TEST(RemoteBundlex, ABundlexOtherUsersMayChangeIsNotStarted) {
  MovanMachine machine;
  const fs::path zipFolder = machine.Native("C:\\Tqv\\Zip");
  fs::create_directories(zipFolder);
  const fs::path ran = machine.Native("C:\\ran");
  tqv::testing::WriteFile(zipFolder / "Bundlex", "#!/bin/sh\nexec /bin/touch '" + ran.string() + "'\n");
  fs::permissions(zipFolder / "Bundlex", fs::perms(0755));
  fs::permissions(zipFolder, fs::perms::all);
  MVRun().bundlexWait = 5;
  EXPECT_EQ(MVZip_RunBundlex("drec_5.zip"), 0);  // Movan waits for a Bundlex it started to end
  EXPECT_FALSE(fs::exists(ran));
  const auto events = machine.EventTexts();
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back(), "MVZip_RunBundlex: Bundlex is not started: " + zipFolder.string() +
                               " may be written by other users (mode 0777)");
}

// A job file that has a second name (a backup of the folder made with
// `cp -al` shares its files): Movan's job goes into a file of its own, and
// the backup keeps its bytes.
TEST(RemoteBundlex, AJobFileWithASecondNameIsNotWrittenThroughIt) {
  MovanMachine machine;
  const fs::path zipFolder = machine.Native("C:\\Tqv\\Zip");
  fs::create_directories(zipFolder);
  tqv::testing::WriteFile(zipFolder / "Bundlex.ini", "a backup's job\r\n");
  const fs::path backup = machine.Native("C:\\Backup\\Bundlex.ini");
  fs::create_directories(backup.parent_path());
  fs::create_hard_link(zipFolder / "Bundlex.ini", backup);
  MVRun().bundlexWait = 1;
  EXPECT_EQ(MVZip_RunBundlex("drec_5.zip"), 0);  // no Bundlex.exe there
  EXPECT_EQ(tqv::testing::ReadFile(backup), "a backup's job\r\n");
  EXPECT_NE(tqv::testing::ReadFile(zipFolder / "Bundlex.ini").find("ZipMode=2\r\n"), std::string::npos);
}

// What Bundlex logged during a failed job, read for whether the archive's
// own data failed it: the status that ended the job counts, in Bundlex's
// own words (its dated lines; a status's object goes on in a line of its
// own), the set and work folder lines beside it do not.
TEST(RemoteBundlex, OnlyAStatusAboutTheArchivesDataIsTheArchivesFault) {
  using namespace bundlex;
  const std::string stamp = "2024-05-06 07:08:09  ";
  const auto function = [](int procedure, const char* description) {
    return "Function " + std::to_string(procedure) + ": " + description;
  };
  const struct {
    std::string logged;
    bool archive;
  } cases[] = {
      // The archive's data.
      {stamp + kComtradeReadError + "\r\n", true},
      {stamp + kInvalidFileType + "\r\n", true},
      {stamp + kItemNotFound + "\r\n", true},
      {stamp + kInvalidName + "\r\n24130699\r\n", true},
      {stamp + kIdentifierNotFound + ": ,\r\n", true},
      {stamp + kIdentifierNotFound + "\r\nTrig\r\n", true},
      {stamp + function(kProcBinConvert, kInputPastEnd) + "\r\n", true},
      {stamp + function(kProcCfgCheck, kTypeMismatch) + "\r\n", true},
      {stamp + function(kProcChannelCount, kTypeMismatch) + "\r\n", true},
      {stamp + function(kProcHeader, kDivisionByZero) + "\r\n", true},
      {stamp + function(kProcHeader, kDivisionByZero) + "\r\nAnalogue channel 3\r\n", true},
      {stamp + function(kProcStart, "Archive cannot be read: C:\\P\\U\\drec_5.zip: Not a zip archive") + "\r\n", true},
      {stamp + function(kProcStart, "Entry cannot be read: Dist.dat: CRC error") + "\r\n", true},
      {stamp + function(kProcStart, "Archive too large to unpack at: Dist.dat") + "\r\n", true},
      {stamp + function(kProcStart, "Entry refused, it is encrypted: Dist.dat") + "\r\n", true},
      // ... with the work folder kept named after it.
      {stamp + kInvalidFileType + "\r\n" + stamp + kFilesKept + "\r\nC:\\P\\U\\~Bundlex12_0\r\n", true},
      // The machine, the run or the job.
      {"", false},
      {stamp + function(kProcBinConvert, kDeviceIOError) + "\r\n", false},
      {stamp + function(kProcBinConvert, kPermissionDenied) + "\r\n", false},
      {stamp + function(kProcBinConvert, kOutOfMemory) + "\r\n", false},
      {stamp + function(kProcBinConvert, kFileNotFound) + "\r\n", false},
      {stamp + function(kProcCfgCheck, kPermissionDenied) + "\r\n", false},
      {stamp + function(kProcHeader, kPermissionDenied) + "\r\n", false},
      {stamp + function(kProcCfgRewrite, kPermissionDenied) + "\r\n", false},
      {stamp + function(kProcWriteText, kDeviceIOError) + "\r\n", false},
      {stamp + function(kProcStart, kPermissionDenied) + "\r\n", false},
      {stamp + function(kProcStart, "File cannot be written: Dist.dat") + "\r\n", false},
      {stamp + function(kProcStart, "Archive cannot be read: C:\\P\\drec_5.zip: Read error: Input/output error") +
           "\r\n",
       false},
      {stamp + function(kProcStart, "ActiveX component can't create object: POLARZIPLibCtl.PolarZIP") + "\r\n", false},
      {stamp + function(kProcStart, "std::bad_alloc") + "\r\n", false},
      {stamp + kIdentifierNotFound + "\r\nTempDir\r\n", false},
      {stamp + "C:\\P\\U\\drec_5.zip\r\n" + kPathNotFound + "\r\n", false},
      {stamp + std::string(kOperationFailed) + "\r\nC:\\P\\U\\05032107.cfg\r\n", false},
      // An archive's fault logged before, and the job ended by another status.
      {stamp + kIdentifierNotFound + ": ,\r\n" + stamp + function(kProcStart, "File cannot be written: Dist.dat") +
           "\r\n",
       false},
      // Words this reading does not know.
      {stamp + "Something else went wrong\r\n", false},
      {"Function 422: Input past end of file\r\n", false},  // no date: not a line of Bundlex's
  };
  for (const auto& c : cases) {
    const std::string fault = MVZip_ArchiveFault(c.logged);
    EXPECT_EQ(!fault.empty(), c.archive) << c.logged;
    if (c.archive) EXPECT_EQ(fault.find('\n'), std::string::npos) << fault;
  }
  // The status on one line, its object after a blank.
  EXPECT_EQ(MVZip_ArchiveFault(stamp + kInvalidName + "\r\n24130699\r\n"), std::string(kInvalidName) + " 24130699");
}

TEST_F(FileStation, NamesThatAreNoPlainFileNameAreNeverSent) {
  StartServer();
  const char* bad[] = {"*.*", "..", "REC?.CFG"};
  for (const char* name : bad) {
    MVRun().unitMode = 7;
    MVRun().unitAction = "Del_S";
    MVRun().unitPath = std::string(MovanMachine::kUnit) + "\\" + name;
    EXPECT_EQ(MVUnit_DeleteRemoteFiles(), 0) << name;
    MVPath_SetToCurrent();
    tqv::testing::WriteFile(machine_.unit() / "Tml.txt", "Protocol=QRB\r\n");
    SelMft(name, "G");
    EXPECT_EQ(MVUnit_TransferFiles(nullptr), 0) << name;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(ServerLog().empty());
}

// A received file takes only the name it was asked for, and without one
// never the name of one of the unit's own files; a refused name is logged,
// the reception fails and nothing is written. The unit's own files are
// never asked for either.
TEST_F(FileStation, AFileIsTakenOnlyUnderTheNameAskedFor) {
  RemoteFile("REC.CFG", "cfg");
  const std::string tml = "Protocol=QRB\r\nFTP=1\r\n";
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt", tml);
  struct Case {
    std::string offered;  // the sender's name for REC.CFG
    std::string asked;    // given to MVLink_ReceiveFile
    int result;
  };
  const Case cases[] = {{"Tml.txt", "REC.CFG", 0},       {"Tml.txt", "", 0},      {"choices.dsc", "", 0},
                        {"OTHER.CFG", "REC.CFG", 0},     {"rec.cfg", "REC.CFG", 1}, {"ANY.CFG", "", 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered + " " + c.asked);
    StartServer({"--sender", (tqv::testing::TestProgramsDir() / "tqv-zmodem-sender").string() + " --name " + c.offered});
    ASSERT_EQ(MVLink_SetRemoteDir(), 1);
    ASSERT_EQ(MVLink_SendCommand("$#REC.CFG", 10), 1);
    EXPECT_EQ(MVLink_ReceiveFile(c.asked), c.result);
    server_->Signal(9);
    server_->Wait(5000);
    EXPECT_EQ(tqv::testing::ReadFile(machine_.unit() / "Tml.txt"), tml);
    const auto events = machine_.EventTexts();
    const bool logged = std::find(events.begin(), events.end(), "MVLink_ReceiveFile: Refused file name " + c.offered) !=
                        events.end();
    EXPECT_EQ(logged, c.result == 0);
    if (c.result == 1) {
      EXPECT_EQ(tqv::testing::ReadFile(machine_.unit() / c.offered), "cfgREC.CFG");
    }
    for (const std::string& n : UnitFiles()) EXPECT_NE(n[0], '~') << n;
  }
  // Asked for by the command line: refused before anything is sent.
  fs::remove(remote_ / "server.log");
  StartServer();
  RemoteFile("CHOICES.DSC");
  SelMft("CHOICES.DSC", "E");
  EXPECT_EQ(MVUnit_TransferFiles(nullptr), 0);
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const std::string& line : ServerLog()) EXPECT_NE(line.rfind("$#", 0), 0u) << line;
}

TEST_F(FileStation, RemoteListIsFetchedAndRead) {
  const std::string line = ListHead("RH", "011");
  RemoteFile("x");
  tqv::testing::WriteFile(remoteUnit_ / "MVN-DATA.TMP", line + "24063011.ZTX\r\n");
  StartServer({"--remotelist", "true"});
  MVPath_SetToCurrent();
  const auto list = MVRemote_TransferList();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0].fileName, "24063011.ZTX");
  EXPECT_EQ(list[1].fileName, "24063011.ZTH");
  EXPECT_FALSE(fs::exists(machine_.unit() / "MVN-DATA.TMP"));
  EXPECT_EQ(ServerLog(), (std::vector<std::string>{"$&\\STN1\\OBJ1\\UNIT1", "$$MOVAN REMOTELIST:",
                                                   "$&\\STN1\\OBJ1\\UNIT1", "$#\\MVN-DATA.TMP", "$>", "$F"}));
}

// The earlier build takes the remote list over once: a refused "$>" gives
// message 214 and no list; an unanswered one reads the file that is there.
TEST_F(FileStation, EarlierBuildTakesTheRemoteListOverOnce) {
  const std::string line = ListHead("R", "011");
  tqv::testing::WriteFile(remoteUnit_ / "MVN-DATA.TMP", line + "24063011.ZTX\r\n");
  const struct {
    const char* option;
    size_t entries;
  } cases[] = {{"--refuse", 0}, {"--silent", 1}};
  for (const auto& c : cases) {
    tqv::testing::WriteFile(machine_.unit() / "MVN-DATA.TMP", line + "24063011.ZTX\r\n");  // an older list
    StartServer({"--remotelist", "true", c.option, "$>"});
    MVRun().earlierBuild = true;
    MVPath_SetToCurrent();
    const auto list = MVRemote_TransferList();
    EXPECT_EQ(list.size(), c.entries) << c.option;
    const auto sent = ServerLog();
    EXPECT_EQ(std::count(sent.begin(), sent.end(), "$>"), 1) << c.option;
    if (c.entries == 0) { EXPECT_EQ(machine_.EventTexts().back(), "Remote file could not be received") << c.option; }
    server_->Signal(9);
    server_->Wait(5000);
    server_.reset();
    fs::remove(remote_ / "server.log");
  }
  MVRun().earlierBuild = false;
}

TEST_F(FileStation, AnUnansweredSendCostsFiftyPollsAndMessage215) {
  RemoteFile("REC.ZTX");
  StartServer({"--silent", "$>"});
  EXPECT_EQ(MVLink_SetRemoteDir(), 1);
  EXPECT_EQ(MVLink_SendCommand("$#REC.ZTX", 10), 1);
  EXPECT_EQ(MVLink_ReceiveFile(), 0);
  EXPECT_EQ(machine_.EventTexts().back(), "Remote file command refused or not answered");
  EXPECT_FALSE(fs::exists(machine_.unit() / "REC.ZTX"));
}

TEST_F(FileStation, FtpThroughTheStationComputerLogsNoPassword) {
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt",
                          "Protocol=QRB\r\nFTP=1\r\nServerName=127.0.0.1:9\r\nUserName=rec\r\nLo=s3cret\r\n");
  MVLog_SetLogSwitch(true);
  StartServer({"--refuse", "$_FTP"});
  MVPath_SetToCurrent();
  EXPECT_EQ(MVFtp_TransferUnitFiles("drec_5.zip", "24063005.ZTH"), 0);
  const auto sent = ServerLog();
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0], "$_FTP127.0.0.1:9;rec;s3cret;drec_5.zip");
  const std::string log = tqv::testing::ReadFile(machine_.home() / "COMPORT.LOG");
  EXPECT_NE(log.find("$_FTP127.0.0.1:9;rec;***;drec_5.zip"), std::string::npos) << log;
  EXPECT_EQ(log.find("s3cret"), std::string::npos);
  EXPECT_EQ(machine_.EventTexts().back(), "Remote list request refused or not answered");
}

// The earlier build takes the fetched file over in one attempt: an
// unanswered "$>" is asked once, then message 214.
TEST_F(FileStation, EarlierBuildTakesTheFtpFileOverOnce) {
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt",
                          "Protocol=QRB\r\nFTP=1\r\nServerName=127.0.0.1:9\r\nUserName=rec\r\nLo=pw\r\n");
  tqv::testing::WriteFile(remote_ / "drec_5.zip", "PK");
  StartServer({"--accept", "$_FTP", "--silent", "$>"});
  MVRun().earlierBuild = true;
  MVPath_SetToCurrent();
  EXPECT_EQ(MVFtp_TransferUnitFiles("drec_5.zip", "24063005.ZTH"), 0);
  EXPECT_EQ(ServerLog(), (std::vector<std::string>{"$_FTP127.0.0.1:9;rec;pw;drec_5.zip", "$#drec_5.zip", "$>"}));
  EXPECT_EQ(machine_.EventTexts().back(), "Remote file could not be received");
  MVRun().earlierBuild = false;
}

TEST_F(FileStation, FtpThroughTheStationComputerFetchesAndDeletes) {
  const fs::path served = machine_.Native("C:\\FTPROOT");
  fs::create_directories(served);
  const std::string zip = "PK" + std::string(30000, 'z');
  tqv::testing::WriteFile(served / "drec_5.zip", zip);
  stationsrv::FtpTestServer ftp(served, "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  const std::string port = std::to_string(ftp.port());
  tqv::testing::WriteFile(machine_.unit() / "Tml.txt",
                          "Protocol=QRB\r\nFTP=1\r\nServerName=127.0.0.1:" + port + "\r\nUserName=rec\r\nLo=pw 5\r\n");
  StartServer();
  MVPath_SetToCurrent();
  EXPECT_EQ(MVFtp_TransferUnitFiles("drec_5.zip", "24063005.ZTH"), 1);
  EXPECT_EQ(tqv::testing::ReadFile(machine_.unit() / "drec_5.zip"), zip);
  EXPECT_FALSE(fs::exists(remote_ / "drec_5.zip"));
  EXPECT_EQ(ServerLog(), (std::vector<std::string>{"$_FTP127.0.0.1:" + port + ";rec;pw 5;drec_5.zip",
                                                   "$#drec_5.zip", "$>", "$F", "$!DEL drec_5.zip"}));
  EXPECT_EQ(MVLog_GetStatusText(), "24063005.ZIP");
}

}  // namespace
