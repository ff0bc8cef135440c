// Units against the relay simulator: the upload driver uploads exactly the
// recordings the unit directory lacks, by the information handling code,
// files them into the lists, and writes the unit list in the list modes.
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bundlex/status.h"
#include "bundlex/tests/fixtures.h"
#include "movan/logs/lists.h"
#include "movan/logs/status_logs.h"
#include "movan/state/run_state.h"
#include "movan/station/station.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "movan/tests/relay_archive.h"
#include "movan/tree/tree.h"
#include "movan/unit/unit.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/base/win_errors.h"
#include "platform/registry/registry.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "tools/qrbsim/tcp_endpoint.h"
#include "tools/stationsrv/ftp_test_server.h"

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

// The event log's texts, one a line.
std::string Joined(const std::vector<std::string>& texts) {
  std::string all;
  for (const std::string& t : texts) all += t + "\n";
  return all;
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
    const int result = MVUnit_New(MVStn_Line());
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

// A DOLV recorder's unit: the recordings it lacks are dumped, converted
// under "R" + date + "." + number of the day, and not fetched again.
TEST_F(Units, ADolvUnitUploadsAndConvertsWhatItLacks) {
  project_.Unit("S001", "O001", "U002", "Recorder", "MOVAN DOLV12", 6);
  MVRun().tagDolv12 = "MOVAN DOLV12";
  Script("dolv 6 interval 0.001\n"
         "dolv 6 recording 1 3.45.30.15.10.05.03.24 5 0000 0000\n"
         "dolv 6 recording 2 7.12.01.02.23.05.03.24 5 0005 0000\n");
  const fs::path dolvUnit = project_.unit("S001", "O001", "U002");
  ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\O001\\U002"), 1);
  ASSERT_EQ(MVRun().unitKind, 1);
  ASSERT_EQ(RunUnit(), 1);
  std::set<std::string> names;
  for (const std::string& n : tqv::testing::FileNames(dolvUnit)) {
    if (n[0] == 'R') names.insert(n);
  }
  EXPECT_EQ(names, (std::set<std::string>{"R240305.001", "R240305.002"}));
  // A second run finds both there.
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(machine_.StatusTexts().back(), "      No new Disturbances to Upload");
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

// A recording whose sample file was cut after its header was written (the
// line lost): the next poll uploads its sample file byte for byte and lists
// the recording then, keeping the header there; the poll after finds it whole.
TEST_F(Units, ARecordingCutAfterItsHeaderGetsItsSampleFileAtTheNextPoll) {
  WriteText(unit() / "24063011.ZTH", "kept");
  // Every byte value, over several blocks of the relay.
  std::string samples;
  for (int i = 0; i < 700; ++i) samples += static_cast<char>((i * 37 + 255) % 256);
  const fs::path served = machine_.home() / "served.bin";
  WriteText(served, samples);
  Script("recfile 5 8 " + served.string() + "\nrule 5 read 0M31 silent\n");
  MVRun().nofnac = 2;
  EXPECT_EQ(RunUnit(), 0);
  EXPECT_EQ(machine_.StatusTexts().back(), "      Communication Error");
  ASSERT_TRUE(fs::exists(unit() / "24070102.ZTH"));
  EXPECT_FALSE(fs::exists(unit() / "24070102.ZTX"));
  EXPECT_EQ(List(kMVListUpload), "");
  const std::string header = ReadText(unit() / "24070102.ZTH");

  // The relay answers again once the last request of the cut run is in.
  rig_.TakeRequests();
  Script("norules 5");
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.StatusTexts());
  ASSERT_TRUE(fs::exists(unit() / "24070102.ZTX"));
  EXPECT_EQ(ReadText(unit() / "24070102.ZTX"), samples);
  EXPECT_EQ(ReadText(unit() / "24070102.ZTH"), header);
  EXPECT_FALSE(fs::exists(unit() / "ZTH.TMP"));
  EXPECT_FALSE(fs::exists(unit() / "~240701002.mvstep"));
  const std::string dir = std::string(kUnit) + "\\";
  EXPECT_EQ(List(kMVListUpload), dir + "24070102.ZTH\n");
  EXPECT_EQ(List(kMVListPrint), "-p -h " + dir + "24070102.ZTH\n");
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(machine_.StatusTexts().back(), "      No new Disturbances to Upload");
}

// A line that answers as told and records the ports opened on it.
struct ScriptedLine final : MVLine {
  int connected = 0;
  int opens = 1;
  std::vector<int> opened;  // the plain flag of every OpenPort
  int IsConnected() override { return connected; }
  int OpenPort(int plain) override {
    opened.push_back(plain);
    return opens;
  }
};

TEST_F(Units, SetUpOpensThePortOnTheLineItIsGiven) {
  MVRunState& run = MVRun();
  // A bus unit of a terminal station opens the port only on a connected
  // line; one of a file station always; a port that does not open ends
  // the set-up.
  const struct {
    int stationType, connected, opens;
    size_t opened;
    int result;
  } cases[] = {
      {0, 1, 1, 1, 1},
      {0, 0, 1, 0, 1},
      {1, 0, 1, 1, 1},
      {0, 1, 0, 1, 0},
      {1, 1, 0, 1, 0},
  };
  for (const auto& c : cases) {
    run.stationType = c.stationType;
    ScriptedLine line;
    line.connected = c.connected;
    line.opens = c.opens;
    EXPECT_EQ(MVUnit_Init(line), c.result) << c.stationType << c.connected << c.opens;
    ASSERT_EQ(line.opened.size(), c.opened) << c.stationType << c.connected << c.opens;
    for (int plain : line.opened) EXPECT_EQ(plain, 0);
  }
}

TEST_F(Units, TheDriverAsksTheUnitOnlyOnAConnectedLine) {
  ASSERT_EQ(MVUnit_Init(MVStn_Line()), 1);
  ScriptedLine line;
  const std::set<std::string> before = Files();
  const size_t status = machine_.StatusTexts().size();
  EXPECT_EQ(MVUnit_UploadDriver(line), 1);
  EXPECT_TRUE(line.opened.empty());
  EXPECT_TRUE(MVUnit_RemoteList().empty());
  EXPECT_EQ(Files(), before);
  EXPECT_EQ(machine_.StatusTexts().size(), status);
  line.connected = 1;
  EXPECT_EQ(MVUnit_UploadDriver(line), 1);
  EXPECT_FALSE(MVUnit_RemoteList().empty());
  EXPECT_NE(Files(), before);
  MVUnit_Close();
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
    EXPECT_EQ(MVUnit_Init(MVStn_Line()), c.result) << c.tml;
    if (c.event) { EXPECT_EQ(machine_.EventTexts().back(), c.event) << c.tml; }
  }
  EXPECT_EQ(run.unitName, "U001");
  EXPECT_EQ(run.unitDisplayName, "Relay one");
  fs::remove(unit() / "COMM" / "SLAVE.DAT");
  EXPECT_EQ(MVUnit_Init(MVStn_Line()), 0);
  ASSERT_EQ(MVPath_Set("C:\\Project\\S001\\O001"), 1);
  EXPECT_EQ(MVUnit_Init(MVStn_Line()), 0);
  EXPECT_EQ(machine_.EventTexts().back(), "MVUnit_Init: Invalid Unit Directory");
  // "AllDistH" writes no terminal line; "UnitList" announces the list.
  run.unitMode = 7;
  run.unitAction = "AllDistH";
  const size_t lines = machine_.StatusTexts().size();
  MVUnit_Init(MVStn_Line());
  EXPECT_EQ(machine_.StatusTexts().size(), lines);
  run.unitAction = "UnitList";
  MVUnit_Init(MVStn_Line());
  EXPECT_EQ(machine_.StatusTexts().back(), "      Terminal Disturbance List");
}

// Units whose protocol is IEC 61850 or TCP go through the bridge to the
// simulator's TCP endpoint (the device of System.xml) instead of the port.
class BridgedUnits : public Units {
 protected:
  void SetUp() override {
    Units::SetUp();
    ASSERT_TRUE(endpoint_.ok());
    ASSERT_EQ(tqv::iec61850bridge::RegisterBridge(
                  (tqv::testing::BuildBin() / tqv::iec61850bridge::kServerLibrary).string()),
              S_OK);
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\Tml", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string folder = "C:\\OPC";
    RegSetValueExA(key, "OPCServerPath", 0, REG_SZ, reinterpret_cast<const BYTE*>(folder.c_str()),
                   static_cast<DWORD>(folder.size() + 1));
    RegCloseKey(key);
    fs::create_directories(machine_.Native(folder));
    MVRun().version = 2.3;
  }
  std::string SystemXml() const {
    return "<?xml version=\"1.0\"?>\r\n<System>\r\n  <Device host=\"127.0.0.1\" port=\"" +
           std::to_string(endpoint_.port()) + "\" timeout=\"2000\"/>\r\n</System>\r\n";
  }

  // The relay's archive on the FTP server (made by the independent zip
  // tool), and Bundlex with its zip control where the installation has them.
  fs::path ServeRelayArchive() {
    const fs::path served = machine_.Native("C:\\FtpRoot");
    EXPECT_TRUE(movan::testing::ZipRelayArchive(machine_.Native("C:\\Relay"), served));
    fs::create_directories(machine_.Native("C:\\Tqv\\Zip"));
    fs::copy_file(tqv::testing::BuildBin() / "Bundlex", machine_.Native("C:\\Tqv\\Zip") / "Bundlex");
    EXPECT_EQ(
        tqv::zipcontrol::RegisterZipControl((tqv::testing::BuildBin() / tqv::zipcontrol::kServerLibrary).string()),
        S_OK);
    EXPECT_TRUE(movan::testing::SetInstallationValue("InstalledDir", MovanMachine::kInstall));
    return served;
  }
  // One recording on a terminal whose Tml.txt fetches it from the server:
  // the one the relay's archive holds (21 March 2005, sequence number 7),
  // unless the terminal is to list another.
  void FtpUnit(const stationsrv::FtpTestServer& ftp, const std::string& recording = "date 05-03-21 time 14.05.33.123 seq 7") {
    Script("terminal 5 state 5 type VKA771\nterminal 5 defaults\n"
           "recording 5 5 " + recording + " testtrig 0\n");
    WriteText(unit() / "Tml.txt", "Protocol=QRB\r\nFTP=1\r\nServerName=" + ftp.address() +
                                      "\r\nUserName=rec\r\nLo=pw 5\r\n");
  }

  qrbsim::TcpEndpoint endpoint_{rig_.sim(), 0, 5};
};

TEST_F(BridgedUnits, IecAndTcpUnitsUploadThroughTheBridge) {
  const struct {
    const char* protocol;
    bool unitXml;  // IEC 61850 units bring their System.xml; the set-up copies it
    char first;    // the first character of every line the device receives
  } cases[] = {{"IEC 61850", true, 0}, {"TCP", false, '>'}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.protocol);
    for (const std::string& n : Files()) fs::remove(unit() / n);
    fs::remove(machine_.Native("C:\\OPC\\System.xml"));
    WriteText(unit() / "Tml.txt", std::string("Protocol=") + c.protocol + "\r\n");
    WriteText(c.unitXml ? unit() / "System.xml" : machine_.Native("C:\\OPC\\System.xml"), SystemXml());
    rig_.sim().ClearTranscript();
    ASSERT_EQ(RunUnit(), 1);
    EXPECT_EQ(Files(), (std::set<std::string>{"24063011.ZTH", "24063011.ZTX", "24070102.ZTH", "24070102.ZTX"}));
    EXPECT_EQ(ReadText(machine_.Native("C:\\OPC\\System.xml")), SystemXml());
    const auto lines = rig_.sim().Lines();
    ASSERT_FALSE(lines.empty());
    for (const std::string& l : lines) {
      if (c.first) {
        EXPECT_EQ(l[0], c.first) << l;
      } else {
        EXPECT_TRUE(l[0] == 'R' || l[0] == 'W') << l;  // the short form: no slave, no checksum
        EXPECT_EQ(l.substr(l.size() - 2), ":\r") << l;
      }
    }
  }
}

TEST_F(BridgedUnits, AnIecUnitWithoutSystemXmlOrBridgeFailsItsSetUp) {
  WriteText(unit() / "Tml.txt", "Protocol=IEC 61850\r\n");
  EXPECT_EQ(MVUnit_Init(MVStn_Line()), 0);
  EXPECT_EQ(machine_.EventTexts().back(), "MVUnit_Init: OPCServerInitiate failed");
  MVUnit_Close();
  WriteText(unit() / "System.xml", SystemXml());
  tqv::iec61850bridge::UnregisterBridge();
  EXPECT_EQ(MVUnit_Init(MVStn_Line()), 0);
  EXPECT_EQ(machine_.EventTexts().back(), "MVUnit_Init: CreateInstance failed");
  MVUnit_Close();
}

TEST_F(BridgedUnits, AnFtpUnitFetchesTheZipThroughTheBridgeAndBundlexMakesTheSet) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp);
  MVLog_SetLogSwitch(true);
  const int result = RunUnit();
  std::string trace;
  for (const std::string& t : machine_.EventTexts()) trace += t + "\n";
  for (const std::string& t : machine_.StatusTexts()) trace += t + "\n";
  ASSERT_EQ(result, 1) << trace << ReadText(machine_.home() / "COMPORT.LOG");
  for (const char* name : {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"})
    EXPECT_TRUE(fs::exists(unit() / name)) << name << " " << ReadText(machine_.Native("C:\\Tqv\\Zip\\Bundlex.log"));
  EXPECT_FALSE(fs::exists(unit() / "drec_5.zip"));  // Bundlex named it with the set
  // Listed as Bundlex named it.
  const std::string dir = std::string(kUnit) + "\\";
  EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
  // The password went to the bridge but not into COMPORT.LOG.
  const std::string log = ReadText(machine_.home() / "COMPORT.LOG");
  EXPECT_NE(log.find(ftp.address() + ";rec;***;" + std::string(kUnit) + "\\drec_5.zip"), std::string::npos) << log;
  EXPECT_EQ(log.find("pw 5"), std::string::npos);
}

// Archives whose own data Bundlex cannot convert: the server sends no zip
// archive, or one whose BINARY data file holds fewer records than its
// configuration says. Bundlex fails with its status, and the conversion
// fails: nothing is listed, and the unit goes on (a failed conversion is no
// failed upload: result 1, no Communication Error). The archive stays for
// a person. The recording is fetched again at the next two polls, then
// given up with the archive and Bundlex's status named, and not fetched
// again; every later poll names it as given up. No work folder piles up.
TEST_F(BridgedUnits, ARecordingBundlexCannotConvertIsFetchedThriceThenGivenUp) {
  std::string shortData = bundlex_testing::BinaryDat();
  shortData.resize(shortData.size() / 2);
  const struct {
    const char* name;
    std::string data;     // the archive's data file; none: the archive is no zip archive
    std::string status;   // what Bundlex logs for it
  } cases[] = {
      {"no zip archive", "", "Function 1: Archive cannot be read: "},
      {"data file cut short", shortData,
       "Function " + std::to_string(bundlex::kProcBinConvert) + ": " + bundlex::kInputPastEnd},
  };
  bool served = false;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& n : tqv::testing::FileNames(unit()))
      if (n.rfind("~", 0) == 0 || n.rfind("drec_", 0) == 0) fs::remove_all(unit() / n);
    for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);
    const fs::path root = machine_.Native("C:\\FtpRoot");
    if (!served) ServeRelayArchive();
    served = true;
    if (c.data.empty()) WriteText(root / "drec_5.zip", "this is no zip archive");
    else ASSERT_TRUE(movan::testing::ZipRelayArchive(machine_.Native("C:\\Relay"), root, c.data));
    const std::string archive = ReadText(root / "drec_5.zip");
    stationsrv::FtpTestServer ftp(root, "rec", "pw 5");
    ASSERT_TRUE(ftp.ok());
    FtpUnit(ftp);
    const size_t eventsBefore = machine_.EventTexts().size();
    const size_t statusesBefore = machine_.StatusTexts().size();
    const auto count = [](const std::vector<std::string>& texts, size_t from, const std::string& what) {
      int n = 0;
      for (size_t i = from; i < texts.size(); ++i) n += texts[i].find(what) != std::string::npos;
      return n;
    };
    for (int poll = 1; poll <= 5; ++poll) {
      SCOPED_TRACE("poll " + std::to_string(poll));
      const int result = RunUnit();
      const std::vector<std::string> events = machine_.EventTexts();
      const std::vector<std::string> statuses = machine_.StatusTexts();
      const std::string trace = Joined(events);
      EXPECT_EQ(result, 1) << trace;
      EXPECT_EQ(count(statuses, statusesBefore, "Communication Error"), 0);
      if (poll > 3) EXPECT_EQ(statuses.back(), "      No new Disturbances to Upload");
      EXPECT_EQ(count(statuses, statusesBefore, "Uploaded Disturbance File:  05032107.ZIP"), std::min(poll, 3));
      EXPECT_EQ(count(events, eventsBefore, "MVZip_RunBundlex: Bundlex failed (1)"), std::min(poll, 3)) << trace;
      // Given up at the third failure, and named so at every poll after it,
      // with the archive and what Bundlex said of it.
      int givenUp = 0;
      for (size_t i = eventsBefore; i < events.size(); ++i) {
        const std::string& t = events[i];
        if (t.find("given up") == std::string::npos) continue;
        ++givenUp;
        EXPECT_NE(t.find(std::string(kUnit) + "\\drec_5.zip"), std::string::npos) << t;
        EXPECT_NE(t.find(c.status), std::string::npos) << t;
        EXPECT_NE(t.find("~050321007.mvstep"), std::string::npos) << t;
      }
      EXPECT_EQ(givenUp, std::max(0, poll - 2)) << trace;
      // The archive stays; one work folder of Bundlex's at most.
      EXPECT_EQ(ReadText(unit() / "drec_5.zip"), archive);
      int workFolders = 0;
      for (const std::string& n : tqv::testing::FileNames(unit())) {
        workFolders += n.rfind("~Bundlex", 0) == 0;
        EXPECT_NE(n.rfind("05032107", 0), 0u) << n;
      }
      EXPECT_LE(workFolders, 1);
      EXPECT_EQ(List(kMVListUpload), "");
      EXPECT_EQ(List(kMVListPrint), "");
    }
  }
}

// Bundlex fails for causes that are not the archive's: killed, refusing to
// start (exit code 2), not ending in time, missing, a full disk, a zip
// control that cannot write its files, a job file it cannot read. Each
// poll fetches the recording; the failed conversion lists nothing and ends
// neither the unit nor the walk (result 1, no Communication Error), and
// none counts toward giving the recording up: after more such polls than
// the tries a broken archive gets, the installed Bundlex converts it, and
// the set is made and listed.
TEST_F(BridgedUnits, ABundlexFailingForAnotherCauseThanTheArchiveNeverGivesItsRecordingUp) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp);
  MVRun().bundlexWait = 1;
  const fs::path zip = machine_.Native("C:\\Tqv\\Zip");
  const fs::path installed = machine_.Native("C:\\Installed");
  fs::create_directories(installed);
  fs::rename(zip / "Bundlex", installed / "Bundlex");
  const std::string function = "Function ";
  const struct {
    const char* name;
    std::string fault;  // FAKE_BUNDLEX_FAULT of the stand-in; empty: no Bundlex there
  } causes[] = {
      {"killed", "kill"},
      {"refused to start", "exit2"},
      {"not ended in time", "hang"},
      {"missing", ""},
      {"full disk", "status:" + function + std::to_string(bundlex::kProcBinConvert) + ": " + bundlex::kDeviceIOError},
      {"zip control cannot write",
       "status:" + function + std::to_string(bundlex::kProcStart) + ": File cannot be written: Dist.dat"},
      {"job file unread", std::string("status:") + bundlex::kIdentifierNotFound + bundlex::kLineBreak + "TempDir"},
  };
  for (const auto& c : causes) {
    SCOPED_TRACE(c.name);
    fs::remove(zip / "Bundlex");
    if (!c.fault.empty()) fs::copy_file(tqv::testing::TestProgramsDir() / "fake_bundlex", zip / "Bundlex");
    tqv::testing::ScopedEnvironment fault("FAKE_BUNDLEX_FAULT", c.fault);
    EXPECT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
    EXPECT_EQ(List(kMVListUpload), "");
    EXPECT_TRUE(fs::exists(unit() / "drec_5.zip"));
    EXPECT_FALSE(fs::exists(unit() / "05032107.cfg"));
  }
  for (const std::string& s : machine_.StatusTexts())
    EXPECT_EQ(s.find("Communication Error"), std::string::npos) << s;
  for (const std::string& t : machine_.EventTexts()) EXPECT_EQ(t.find("given up"), std::string::npos) << t;

  // Bundlex works again.
  fs::remove(zip / "Bundlex");
  fs::copy_file(installed / "Bundlex", zip / "Bundlex");
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  for (const char* name : {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"})
    EXPECT_TRUE(fs::exists(unit() / name)) << name;
  const std::string dir = std::string(kUnit) + "\\";
  EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
  EXPECT_FALSE(fs::exists(unit() / "~050321007.mvstep"));
}

// A poll charges a recording's archive only with that archive's own faults.
// A unit whose Tml.txt is there but cannot be read (a pipe in its place) is
// not polled at all: the event log names the file and why at each poll,
// nothing is fetched, no try is charged. A unit without Tml.txt is polled
// as one of the bus (the defaults): its recording comes over the bus as
// "Dist.zip", whose faults count for that archive alone, and a recording
// given up as it comes back once the unit fetches it as another. Either
// way, the poll after Tml.txt is back fetches the recording by FTP and
// converts it, and its archive was never charged a try.
TEST_F(BridgedUnits, ARecordingIsFetchedAndConvertedOnceTheUnitsTmlTxtIsBack) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  const std::string dir = std::string(kUnit) + "\\";
  const auto eventsFrom = [&](size_t from) {
    const std::vector<std::string> all = machine_.EventTexts();
    return std::vector<std::string>(all.begin() + static_cast<std::ptrdiff_t>(from), all.end());
  };
  const struct {
    const char* name;
    bool pipe;  // a pipe in Tml.txt's place; otherwise no Tml.txt at all
  } cases[] = {{"a pipe", true}, {"missing", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const std::string& n : tqv::testing::FileNames(unit()))
      if (n.rfind("~", 0) == 0 || n.rfind("drec_", 0) == 0 || n.rfind("05032107", 0) == 0) fs::remove_all(unit() / n);
    for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);
    FtpUnit(ftp);
    const std::string tml = ReadText(unit() / "Tml.txt");
    fs::remove(unit() / "Tml.txt");
    if (c.pipe) ASSERT_EQ(::mkfifo((unit() / "Tml.txt").c_str(), 0600), 0);
    const size_t before = machine_.EventTexts().size();
    for (int poll = 1; poll <= 3; ++poll) EXPECT_EQ(RunUnit(), 1) << poll << "\n" << Joined(machine_.EventTexts());
    const std::vector<std::string> broken = eventsFrom(before);
    if (c.pipe) {
      EXPECT_EQ(broken, std::vector<std::string>(3, "MVUnit_Init: " + dir +
                                                        "Tml.txt is a pipe, not a file; the unit is not polled "
                                                        "until it can be read"));
      EXPECT_FALSE(fs::exists(unit() / "~050321007.mvstep"));
    } else {
      // Polled over the bus: the faults are the bus archive's, which is
      // given up.
      int givenUp = 0;
      for (const std::string& t : broken)
        givenUp += t.find(" given up: Bundlex could not convert " + dir + "Dist.zip") != std::string::npos;
      EXPECT_EQ(givenUp, 1) << Joined(broken);
    }
    fs::remove(unit() / "Tml.txt");
    WriteText(unit() / "Tml.txt", tml);
    const size_t back = machine_.EventTexts().size();
    ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
    for (const char* name : {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"})
      EXPECT_TRUE(fs::exists(unit() / name)) << name << "\n" << Joined(machine_.EventTexts());
    EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
    EXPECT_FALSE(fs::exists(unit() / "~050321007.mvstep"));
    // A recording given up as the bus's archive is said to come back.
    int cameBack = 0;
    for (const std::string& t : eventsFrom(back)) {
      EXPECT_EQ(t.find(" given up:"), std::string::npos) << t;
      cameBack += t == "MVUnit_UploadDriver: 05032107.CFG, given up as " + dir +
                           "Dist.zip, is fetched again: the unit now fetches it as " + dir + "drec_5.zip";
    }
    EXPECT_EQ(cameBack, c.pipe ? 0 : 1) << Joined(eventsFrom(back));
    for (const std::string& t : eventsFrom(before)) EXPECT_EQ(t.find("drec_5.zip itself"), std::string::npos) << t;
  }
}

// A step file of the earlier form counted every failed conversion, of any
// cause, as a bare number: such a count is not taken for the archive's
// faults, and the recording is fetched and converted again.
TEST_F(BridgedUnits, AFailureCountOfTheEarlierFormDoesNotKeepTheRecordingFromItsUpload) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp);
  WriteText(unit() / "~050321007.mvstep", "3\r\n");
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  const std::string dir = std::string(kUnit) + "\\";
  EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
  EXPECT_FALSE(fs::exists(unit() / "~050321007.mvstep"));
}

// A step file holding text this program never writes (cut short, random
// bytes, written over) counts no fault: the recording is fetched, converted
// and listed, and the event log names the file once; it never settles the
// recording silently.
TEST_F(BridgedUnits, AStepFileOfUnknownTextIsSaidAndTheRecordingFetchedAgain) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp);
  const std::string dir = std::string(kUnit) + "\\";
  for (const std::string text : {std::string("half-writ"), std::string("\x9c\x01\xff\x7fZ\r\n\x02", 7),
                                 std::string("Archive fau"), std::string("05032107.cfg\r\nmore\r\n")}) {
    SCOPED_TRACE(text);
    std::filesystem::remove(unit() / "05032107.cfg");
    std::filesystem::remove(unit() / "05032107.dat");
    WriteText(unit() / "~050321007.mvstep", text);
    const size_t before = machine_.EventTexts().size();
    ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
    EXPECT_NE(List(kMVListUpload).find(dir + "05032107.cfg\n"), std::string::npos);
    EXPECT_FALSE(fs::exists(unit() / "~050321007.mvstep"));
    const std::vector<std::string> events = machine_.EventTexts();
    size_t said = 0;
    for (size_t i = before; i < events.size(); ++i)
      said += events[i].find(dir + "~050321007.mvstep holds no step of this program") != std::string::npos;
    EXPECT_EQ(said, 1u) << Joined(events);
  }
}

// A step file that has a second name (a hard link: a copy of the unit
// folder made with links, a person's own file linked there) is never
// written through: what the step writes goes to a file of its own under
// the step's name, and the other name keeps its bytes.
TEST_F(BridgedUnits, AStepFileWithASecondNameIsNotWrittenThroughIt) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp, "date 24-05-06 time 07.08.09.010 seq 3");
  const fs::path keep = unit() / "keep.txt";
  WriteText(keep, "half-writ");
  ASSERT_EQ(::link(keep.c_str(), (unit() / "~240506003.mvstep").c_str()), 0);
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  EXPECT_EQ(ReadText(keep), "half-writ");
  EXPECT_EQ(ReadText(unit() / "~240506003.mvstep"), "05032107.cfg\r\n");
  EXPECT_EQ(fs::hard_link_count(unit() / "~240506003.mvstep"), 1u);
}

// Bundlex ends well, but the archive held another recording than the one
// the terminal lists: the recording is listed under the set Bundlex named,
// and the event log says which set the listed recording came as. Its key
// never comes to the unit folder; its step file, naming the set, keeps
// later polls from fetching it again.
TEST_F(BridgedUnits, ASetOtherThanTheListedRecordingIsListedUnderItsOwnName) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp, "date 24-05-06 time 07.08.09.010 seq 3");
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  const std::string dir = std::string(kUnit) + "\\";
  EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
  EXPECT_EQ(List(kMVListPrint), "-p -h " + dir + "05032107.cfg\n");
  const std::string events = Joined(machine_.EventTexts());
  EXPECT_NE(events.find("24050603.CFG"), std::string::npos) << events;
  EXPECT_NE(events.find("05032107.cfg"), std::string::npos) << events;
  EXPECT_EQ(ReadText(unit() / "~240506003.mvstep"), "05032107.cfg\r\n");

  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  EXPECT_EQ(machine_.StatusTexts().back(), "      No new Disturbances to Upload");
  EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
  EXPECT_EQ(List(kMVListPrint), "-p -h " + dir + "05032107.cfg\n");
}

// A run ended (killed, Bundlex with it) after Bundlex made the set and
// before the list lines leaves its step file: the next poll takes the
// recording as not yet uploaded, converts it again (Bundlex keeps the set's
// files) and lists it. The archive fetched again, which the set's archive
// holds already, goes: no "drec_5.zip" stays beside the set. The upload
// list is new with every run and gets the line; the print list an earlier
// run wrote holds it already, so no print list gets it twice.
TEST_F(BridgedUnits, ARecordingWhoseUploadWasCutIsListedByTheNextPoll) {
  stationsrv::FtpTestServer ftp(ServeRelayArchive(), "rec", "pw 5");
  ASSERT_TRUE(ftp.ok());
  FtpUnit(ftp);
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  const std::string dir = std::string(kUnit) + "\\";
  ASSERT_EQ(List(kMVListPrint), "-p -h " + dir + "05032107.cfg\n");
  const std::string cfg = ReadText(unit() / "05032107.cfg");
  const std::string archive = ReadText(unit() / "05032107.zip");
  for (MVListFamily f : {kMVListPrint, kMVListRecorder, kMVListUpload}) MVList_Close(f);

  // As a run killed before its list lines leaves the unit: the set there,
  // the step not ended.
  WriteText(unit() / "~050321007.mvstep", "");
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  EXPECT_EQ(List(kMVListUpload), dir + "05032107.cfg\n");
  EXPECT_EQ(List(kMVListPrint), "");
  EXPECT_EQ(ReadText(unit() / "05032107.cfg"), cfg);
  EXPECT_FALSE(fs::exists(unit() / "~050321007.mvstep"));
  EXPECT_FALSE(fs::exists(unit() / "drec_5.zip"));
  EXPECT_EQ(ReadText(unit() / "05032107.zip"), archive);
  // Ended: the next poll finds the recording there.
  ASSERT_EQ(RunUnit(), 1);
  EXPECT_EQ(machine_.StatusTexts().back(), "      No new Disturbances to Upload");

  // A set's archive that holds other bytes than the one fetched again keeps
  // them, and the fetched one stays beside it, said in the event log.
  WriteText(unit() / "05032107.zip", "a person's other archive");
  WriteText(unit() / "~050321007.mvstep", "");
  ASSERT_EQ(RunUnit(), 1) << Joined(machine_.EventTexts());
  EXPECT_EQ(ReadText(unit() / "05032107.zip"), "a person's other archive");
  EXPECT_EQ(ReadText(unit() / "drec_5.zip"), archive);
  const std::string events = Joined(machine_.EventTexts());
  EXPECT_NE(events.find("drec_5.zip stays: the set's archive"), std::string::npos) << events;
}

// A server whose stream and listed size disagree (it names 10 bytes for
// the archive, or streams without end after it): the fetch fails, and the
// recording is neither reported uploaded nor listed nor handed to Bundlex.
TEST_F(BridgedUnits, AnFtpFetchOfTheWrongLengthIsAFailedUpload) {
  const fs::path served = ServeRelayArchive();
  for (const std::vector<std::string>& options :
       {std::vector<std::string>{"--claim-size", "10"}, std::vector<std::string>{"--endless"}}) {
    SCOPED_TRACE(options[0]);
    stationsrv::FtpTestServer ftp(served, "rec", "pw 5", options);
    ASSERT_TRUE(ftp.ok());
    FtpUnit(ftp);
    const size_t statuses = machine_.StatusTexts().size();
    EXPECT_EQ(RunUnit(), 0);
    const auto texts = machine_.StatusTexts();
    for (size_t i = statuses; i < texts.size(); ++i)
      EXPECT_EQ(texts[i].find("Uploaded"), std::string::npos) << texts[i];
    EXPECT_EQ(texts.back(), "      Communication Error");
    // The event log says why.
    const std::string events = Joined(machine_.EventTexts());
    EXPECT_NE(events.find("MVFtp_TransferUnitFiles: drec_5.zip not fetched from " + ftp.address() + ": the server sent"),
              std::string::npos)
        << events;
    EXPECT_FALSE(fs::exists(unit() / "drec_5.zip"));
    EXPECT_FALSE(fs::exists(machine_.Native("C:\\Tqv\\Zip\\Bundlex.ini")));  // Bundlex was given no job
    for (const std::string& n : tqv::testing::FileNames(unit()))  // no part of the archive, no set from it
      EXPECT_TRUE(n.rfind("drec_5", 0) != 0 && n.rfind("05032107", 0) != 0) << n;
    EXPECT_EQ(List(kMVListUpload).find("drec_5"), std::string::npos);
    EXPECT_EQ(List(kMVListUpload).find("05032107"), std::string::npos);
  }
}

}  // namespace
