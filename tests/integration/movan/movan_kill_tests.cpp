// Movan POLL: killed with SIGKILL at random moments of a recording's
// upload - fetched by FTP through the IEC 61850 bridge and converted by
// the real Bundlex, or received by ZMODEM from a station computer's
// command server with lrzsz sz - and each time a normal poll after it.
// After that poll the unit holds the recording's set whole and nothing
// else of the upload (no partial, temporary, step or work file), and the
// recording is listed exactly once: once in the print lists, which are
// kept from run to run, and at most once in the upload list, which each
// run starts anew.
//
// The moments are drawn from the time a whole poll takes here, by a
// generator whose seed is printed; MOVAN_KILL_SEED=<seed> replays them.
#include <signal.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "movan/comlink/tests/line_rig.h"
#include "platform/process/process.h"
#include "platform/serial/serial.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "tests/integration/movan/movan_ftp_unit.h"
#include "tools/ptypair/far_end.h"
#include "tools/ptypair/line_program.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::LineRig;
using movan::testing::MovanFtpUnitTest;
using movan::testing::ReadText;
using movan::testing::RigOptions;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;

constexpr int kKills = 20;

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// How often `what` stands in the files of the home folder whose names
// begin with `family`, letters compared without regard to case.
int Count(const fs::path& home, const std::string& family, const std::string& what) {
  int n = 0;
  for (const auto& e : fs::directory_iterator(home)) {
    if (e.path().filename().string().rfind(family, 0) != 0) continue;
    const std::string text = Upper(ReadText(e.path()));
    for (size_t at = text.find(Upper(what)); at != std::string::npos; at = text.find(Upper(what), at + 1)) ++n;
  }
  return n;
}

class MovanKill : public MovanFtpUnitTest {
 protected:
  // The seed of the kill moments: MOVAN_KILL_SEED, else a new one.
  static unsigned Seed() {
    if (const char* s = std::getenv("MOVAN_KILL_SEED")) return static_cast<unsigned>(std::strtoul(s, nullptr, 10));
    return std::random_device{}();
  }

  // The files of the unit folder before any poll (the project's own).
  void Remember(const fs::path& unit) {
    unit_ = unit;
    own_ = tqv::testing::FileNames(unit);
  }
  // Back to the start: the unit folder's own files, no lists.
  void Reset() {
    for (const auto& e : fs::directory_iterator(unit_))
      if (!own_.count(e.path().filename().string())) fs::remove_all(e.path());
    for (const auto& e : fs::directory_iterator(machine_.home())) {
      const std::string name = e.path().filename().string();
      if (name.rfind("MVN-ZTX", 0) == 0 || name.rfind("MVN-FTP", 0) == 0 || name.rfind("MVN-KLF", 0) == 0)
        fs::remove(e.path());
    }
  }
  std::optional<tqv::process::Process> StartPoll() {
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "Movan").string();
    info.args = {"POLL:"};
    return tqv::process::Process::Start(info);
  }
  // The station's line (COM3) can be taken again. A program the killed
  // poll was starting holds the line until it has started or ended: it got
  // every descriptor of the poll when it was made, the line's lock with
  // them, and only its start lets go of them. The next poll starts when
  // the line is free, as a person's next poll would.
  static bool WaitForFreeLine() {
    return tqv::testing::WaitUntil([] { return tqv::serial::Port::Open("\\\\.\\COM3") != nullptr; }, 10000);
  }
  // A whole poll; how long it took (ms), -1 when it failed.
  long Poll() {
    const auto begun = std::chrono::steady_clock::now();
    if (RunProgram("Movan", {"POLL:"}, 120) != 0) return -1;
    return static_cast<long>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begun).count());
  }
  // After the poll: the unit holds the set and nothing else new; the
  // recording (its listed file `listed` in the unit folder) is listed once.
  // A fetched archive that is `copyOf`'s bytes may stay beside the set (one
  // fetched again after its set had taken the archive's name).
  void Check(const std::set<std::string>& set, const std::string& listed,
             const std::pair<std::string, std::string>& copyOf = {}) {
    std::set<std::string> added;
    for (const std::string& n : tqv::testing::FileNames(unit_))
      if (!own_.count(n)) added.insert(n);
    if (!copyOf.first.empty() && added.erase(copyOf.first)) {
      EXPECT_EQ(ReadText(unit_ / copyOf.first), ReadText(unit_ / copyOf.second)) << copyOf.first;
    }
    EXPECT_EQ(added, set) << Trace();
    const std::string line = unitWindows_ + "\\" + listed;
    EXPECT_EQ(Count(machine_.home(), "MVN-ZTX", "-p -h " + line + "\n"), 1) << Trace();
    EXPECT_LE(Count(machine_.home(), "MVN-FTP", line + "\n"), 1) << Trace();
  }
  virtual std::string Trace() {
    return ReadText(machine_.data() / "MVN-LOG.001") + ReadText(machine_.home() / "MVN-STS.LOG");
  }

  // Kills a poll at kKills moments, each followed by a normal poll and the
  // check; between rounds the unit starts afresh (`between` readies the
  // far end again).
  template <typename Between>
  void KillRounds(long wholeMs, const std::set<std::string>& set, const std::string& listed, Between between,
                  const std::pair<std::string, std::string>& copyOf = {}) {
    const unsigned seed = Seed();
    std::cout << "[ SEED     ] MOVAN_KILL_SEED=" << seed << "\n";
    std::mt19937 random(seed);
    std::uniform_int_distribution<long> moment(0, wholeMs * 1000);
    for (int k = 0; k < kKills; ++k) {
      const long at = moment(random);
      SCOPED_TRACE("MOVAN_KILL_SEED=" + std::to_string(seed) + ": kill " + std::to_string(k) + " at " +
                   std::to_string(at / 1000) + " ms of " + std::to_string(wholeMs));
      Reset();
      between();
      auto movan = StartPoll();
      ASSERT_TRUE(movan);
      std::this_thread::sleep_for(std::chrono::microseconds(at));
      movan->Terminate(9);
      movan->Wait(10000);
      ASSERT_TRUE(WaitForFreeLine()) << "COM3 is still held after the killed poll";
      between();
      ASSERT_GE(Poll(), 0) << Trace();
      Check(set, listed, copyOf);
      if (HasFatalFailure() || HasFailure()) return;
    }
  }

  fs::path unit_;
  std::string unitWindows_;
  std::set<std::string> own_;
};

// A terminal keeps its recording zipped on an FTP server: the bridge
// fetches drec_5.zip into the unit folder, Bundlex (the real program in
// the installation's Zip folder) makes the set 05032107.
TEST_F(MovanKill, AnFtpUploadKilledAtAnyMomentIsCompletedByTheNextPoll) {
  SimulatorRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  ASSERT_TRUE(rig.Script("terminal 5 state 5 type VKA771\nterminal 5 defaults\n"
                         "recording 5 5 date 05-03-21 time 14.05.33.123 seq 7 testtrig 0\n"))
      << rig.error();
  fs::create_directories(machine_.Native("C:\\Tqv\\Zip"));
  fs::copy_file(tqv::testing::BuildBin() / "Bundlex", machine_.Native("C:\\Tqv\\Zip") / "Bundlex");
  ServeFtpUnit();
  Remember(p_.unit("S001", "O001", "U001"));
  unitWindows_ = "C:\\Project\\S001\\O001\\U001";

  const std::set<std::string> set = {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"};
  const long whole = Poll();
  ASSERT_GE(whole, 0) << Trace();
  Check(set, "05032107.cfg");
  KillRounds(whole, set, "05032107.cfg", [] {}, {"drec_5.zip", "05032107.zip"});
}

// A file station: the station computer's command server (tqv-stationsrv
// with sz) serves the recording 230101_A_105 as a COMTRADE pair.
TEST_F(MovanKill, AZmodemUploadKilledAtAnyMomentIsCompletedByTheNextPoll) {
  LineRig rig{RigOptions{3, 0, "", false}};
  ASSERT_TRUE(rig.ok()) << rig.error();
  WriteMovanIni("windelaydirect=400\r\nwindelaymodem=400\r\n", "S010");
  p_.Station("S010", "File station", {"#INF-HDL 4", "#STN-TYP 1"}, "CONNECTION=DIRECT\r\n",
             "DEVICE=COM3\r\nBAUD_RATE=9600\r\nPARITY=N\r\nWORD_LENGTH=8\r\nSTOP_BITS=1\r\n");
  p_.Object("S010", "O001", "Bay");
  p_.Unit("S010", "O001", "U001", "Recorder", "MOVAN VKX7XXV1", 5);
  const fs::path local = p_.unit("S010", "O001", "U001");
  WriteText(local / "Tml.txt", "Protocol=QRB\r\n");
  Remember(local);
  unitWindows_ = "C:\\Project\\S010\\O001\\U001";
  // The station computer's tree: a copy of the project with the recording.
  const fs::path remote = machine_.Native("C:\\STATIONPC");
  fs::create_directories(remote);
  fs::copy(machine_.project(), remote / "Project", fs::copy_options::recursive);
  const fs::path far = remote / "Project" / "S010" / "O001" / "U001";
  std::string data;
  for (int i = 0; i < 20000; ++i) data += std::to_string(i + 1) + "," + std::to_string(i * 1000) + ",0,1\r\n";
  WriteText(far / "230101_A_105.CFG", "Station,REC,1999\r\n2,1A,1D\r\n1,IA,,,A,1,0,0,-1,1,1,1,P\r\n1,D1,,,0\r\n50\r\n1\r\n"
                                      "1000,20000\r\n01/01/2023,10:00:00.000000\r\n01/01/2023,10:00:01.250000\r\nASCII\r\n");
  WriteText(far / "230101_A_105.DAT", data);

  std::unique_ptr<ptypair::LineProgram> server;
  auto stop = [&] {
    if (!server) return;
    ::kill(-server->pid(), SIGKILL);
    server->Wait(5000);
    server.reset();
  };
  auto start = [&] {
    server = ptypair::LineProgram::Start({(tqv::testing::BuildBin() / "tqv-stationsrv").string(), "--root",
                                          (remote / "Project").string(), "--remotelist",
                                          (tqv::testing::BuildBin() / "Movan").string() + " REMOTELIST:"},
                                         rig.farDevice(), remote.string(), (remote / "server.err").string());
    ASSERT_TRUE(server);
  };
  // A station computer as a healthy one meets the next poll: started anew
  // on a quiet line (what the killed poll's far side still sent is read away).
  auto afresh = [&] {
    stop();
    ptypair::FarEnd(rig.libraryDevice()).ReceiveUntilQuiet(300, 30000);
    start();
  };

  const std::set<std::string> set = {"230101_A_105.CFG", "230101_A_105.DAT"};
  start();
  const long whole = Poll();
  ASSERT_GE(whole, 0) << Trace();
  Check(set, "230101_A_105.cfg");
  KillRounds(whole, set, "230101_A_105.cfg", afresh);
  stop();
}

}  // namespace
