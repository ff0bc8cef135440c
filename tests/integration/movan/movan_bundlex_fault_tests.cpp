// Movan POLL: with a Bundlex that fails for causes that are not the
// archive's own data - killed, refusing to start, a full disk - and then
// with the installed Bundlex. A terminal keeps its recording zipped on an
// FTP server (fetched through the IEC 61850 bridge); a second terminal of
// the same bay lists a recording of its own over the bus. The failed
// conversions list nothing, end neither the station's walk (the second
// terminal is polled and uploaded) nor count toward giving the recording
// up: the poll after them converts it, and the set is made and listed. A
// terminal whose Tml.txt cannot be read is not polled until it can be.
#include <sys/stat.h>

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "bundlex/status.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "tests/integration/movan/movan_ftp_unit.h"

namespace {

namespace fs = std::filesystem;
using movan::testing::MovanFtpUnitTest;
using movan::testing::ReadText;
using movan::testing::SimulatorRig;
using movan::testing::WriteText;

class MovanBundlexFault : public MovanFtpUnitTest {
 protected:
  std::string Trace() {
    return ReadText(machine_.data() / "MVN-LOG.001") + ReadText(machine_.home() / "MVN-STS.LOG") +
           ReadText(zip() / "Bundlex.log");
  }
  fs::path zip() { return machine_.Native("C:\\Tqv\\Zip"); }
  // The lines of the upload lists (MVN-FTP.*) of the home folder.
  std::set<std::string> Uploaded() {
    std::set<std::string> lines;
    for (const auto& e : fs::directory_iterator(machine_.home())) {
      if (e.path().filename().string().rfind("MVN-FTP", 0) != 0) continue;
      for (const std::string& line : Lines(e.path())) lines.insert(line);
    }
    return lines;
  }
};

TEST_F(MovanBundlexFault, ThreePollsWithABundlexThatDiesThenTheInstalledOneMakesAndListsTheSet) {
  SimulatorRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  ASSERT_TRUE(rig.Script("terminal 5 state 5 type VKA771\nterminal 5 defaults\n"
                         "recording 5 5 date 05-03-21 time 14.05.33.123 seq 7 testtrig 0\n"
                         "terminal 6 state 1 type VKA701 1B\nterminal 6 defaults\n"
                         "recording 6 8 date 24-07-01 time 11.30.00.200 seq 2 testtrig 0 trig Start\n"
                         "recfile 6 8 random 300 2\n"))
      << rig.error();
  ServeFtpUnit();
  p_.Unit("S001", "O001", "U002", "Line relay", "MOVAN VKX7XXV1", 6);
  const fs::path first = p_.unit("S001", "O001", "U001");
  const fs::path second = p_.unit("S001", "O001", "U002");
  fs::create_directories(zip());

  const std::string function = "Function ";
  const struct {
    const char* name;
    std::string fault;  // FAKE_BUNDLEX_FAULT of the stand-in
  } deaths[] = {
      {"killed", "kill"},
      {"refusing to start", "exit2"},
      {"on a full disk",
       "status:" + function + std::to_string(bundlex::kProcBinConvert) + ": " + bundlex::kDeviceIOError},
  };
  fs::copy_file(tqv::testing::TestProgramsDir() / "fake_bundlex", zip() / "Bundlex");
  for (const auto& d : deaths) {
    SCOPED_TRACE(d.name);
    tqv::testing::ScopedEnvironment fault("FAKE_BUNDLEX_FAULT", d.fault);
    ASSERT_EQ(RunProgram("Movan", {"POLL:"}), 0) << Trace();
    // The recording was fetched, but no set made or listed.
    EXPECT_TRUE(fs::exists(first / "drec_5.zip")) << Trace();
    EXPECT_FALSE(fs::exists(first / "05032107.cfg")) << Trace();
    EXPECT_EQ(Uploaded().count("C:\\Project\\S001\\O001\\U001\\05032107.cfg"), 0u);
    // The walk went on: the second terminal's recording came at the first poll.
    EXPECT_TRUE(fs::exists(second / "24070102.ZTH")) << Trace();
    EXPECT_TRUE(fs::exists(second / "24070102.ZTX")) << Trace();
  }
  const std::string status = ReadText(machine_.home() / "MVN-STS.LOG");
  EXPECT_EQ(status.find("Communication Error"), std::string::npos) << status;
  EXPECT_EQ(ReadText(machine_.data() / "MVN-LOG.001").find("given up"), std::string::npos) << Trace();

  // The installed Bundlex.
  fs::remove(zip() / "Bundlex");
  fs::copy_file(tqv::testing::BuildBin() / "Bundlex", zip() / "Bundlex");
  ASSERT_EQ(RunProgram("Movan", {"POLL:"}), 0) << Trace();
  for (const char* name : {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"})
    EXPECT_TRUE(fs::exists(first / name)) << name << "\n" << Trace();
  EXPECT_EQ(Uploaded().count("C:\\Project\\S001\\O001\\U001\\05032107.cfg"), 1u) << Trace();
  EXPECT_FALSE(fs::exists(first / "~050321007.mvstep"));
}

// A terminal whose Tml.txt is there but cannot be read (a pipe in its
// place) is not polled, at three polls: the event log names the file and
// why each time, nothing of it is fetched and no try is charged to its
// recording, and the walk goes on to the second terminal of the bay. Once
// Tml.txt is back, the next poll fetches the recording by FTP and makes and
// lists the set.
TEST_F(MovanBundlexFault, ATerminalWhoseTmlTxtCannotBeReadIsNotPolledUntilItIsBack) {
  SimulatorRig rig;
  ASSERT_TRUE(rig.ok()) << rig.error();
  ASSERT_TRUE(rig.Script("terminal 5 state 5 type VKA771\nterminal 5 defaults\n"
                         "recording 5 5 date 05-03-21 time 14.05.33.123 seq 7 testtrig 0\n"
                         "terminal 6 state 1 type VKA701 1B\nterminal 6 defaults\n"
                         "recording 6 8 date 24-07-01 time 11.30.00.200 seq 2 testtrig 0 trig Start\n"
                         "recfile 6 8 random 300 2\n"))
      << rig.error();
  ServeFtpUnit();
  p_.Unit("S001", "O001", "U002", "Line relay", "MOVAN VKX7XXV1", 6);
  const fs::path first = p_.unit("S001", "O001", "U001");
  const fs::path second = p_.unit("S001", "O001", "U002");
  fs::create_directories(zip());
  fs::copy_file(tqv::testing::BuildBin() / "Bundlex", zip() / "Bundlex");
  const std::string tml = ReadText(first / "Tml.txt");
  fs::remove(first / "Tml.txt");
  ASSERT_EQ(::mkfifo((first / "Tml.txt").c_str(), 0600), 0);
  for (int poll = 1; poll <= 3; ++poll) {
    SCOPED_TRACE(poll);
    ASSERT_EQ(RunProgram("Movan", {"POLL:"}), 0) << Trace();
    EXPECT_TRUE(fs::exists(second / "24070102.ZTX")) << Trace();
    EXPECT_FALSE(fs::exists(first / "drec_5.zip")) << Trace();
    EXPECT_FALSE(fs::exists(first / "Dist.zip")) << Trace();
    EXPECT_FALSE(fs::exists(first / "~050321007.mvstep")) << Trace();
  }
  const std::string events = ReadText(machine_.data() / "MVN-LOG.001");
  const std::string said =
      "MVUnit_Init: C:\\Project\\S001\\O001\\U001\\Tml.txt is a pipe, not a file; the unit is not polled until it "
      "can be read";
  size_t times = 0;
  for (size_t at = events.find(said); at != std::string::npos; at = events.find(said, at + 1)) ++times;
  EXPECT_EQ(times, 3u) << events;
  EXPECT_EQ(events.find("Bundlex failed"), std::string::npos) << events;

  fs::remove(first / "Tml.txt");
  WriteText(first / "Tml.txt", tml);
  ASSERT_EQ(RunProgram("Movan", {"POLL:"}), 0) << Trace();
  for (const char* name : {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"})
    EXPECT_TRUE(fs::exists(first / name)) << name << "\n" << Trace();
  EXPECT_EQ(Uploaded().count("C:\\Project\\S001\\O001\\U001\\05032107.cfg"), 1u) << Trace();
  EXPECT_FALSE(fs::exists(first / "~050321007.mvstep"));
  EXPECT_EQ(ReadText(machine_.data() / "MVN-LOG.001").find("tries"), std::string::npos) << Trace();
}

}  // namespace
