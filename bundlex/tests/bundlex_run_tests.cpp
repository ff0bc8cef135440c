// The real program run as its callers run it: a job file, one word on the
// command line, and then only the files and the log tell what happened.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <set>
#include <thread>

#include "bundlex/tests/fixtures.h"
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/fs/file_turn.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/session/late_window.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

// The log without its date and time stamps.
std::string Undated(const std::string& log) {
  return std::regex_replace(log, std::regex("(^|\n)\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  "), "$1");
}
int RunTool(const std::vector<std::string>& argv, const fsys::path& cwd) {
  tqv::process::StartInfo info;
  info.program = argv.at(0);
  info.args.assign(argv.begin() + 1, argv.end());
  info.currentDir = cwd.string();
  auto p = tqv::process::Process::Start(info);
  if (!p || !p->Wait(60000)) return -1;
  return static_cast<int>(p->ExitCode());
}

struct Job {
  std::string mode = "2";
  std::string zipFile;
  std::string filter = "*.*";
  std::string sourceDir = "Not used";
  std::string extractDir;
  std::string tempDir = "C:\\Tqv\\Tmp";
  bool withTempDir = true;
};

std::string JobText(const Job& j) {
  std::string t = "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\n";
  t += "ZipMode=" + j.mode + "\r\nZipFileName=" + j.zipFile + "\r\nFileFilter=" + j.filter + "\r\nSourceDir=" +
       j.sourceDir + "\r\nExtractDir=" + j.extractDir + "\r\n";
  if (j.withTempDir) t += "TempDir=" + j.tempDir + "\r\n";
  t += "\r\n! ZipMode=0 Zip\r\n! ZipMode=1 UnZip\r\n! ZipMode=2 UnZip + File Convert\r\n"
       "! ZipMode=3 Convert Binary DAT file to ASCII\r\n! ZipFileName=File with full path to Zip or Unzip\r\n"
       "! FileFilter=File types to process\r\n! SourceDir=Path to files to Zip\r\n"
       "! ExtractDir=Path to files to Unzip\r\n! TempDir=Directory for Temporary storage of Zip Files\r\n";
  return t;
}

class BundlexRun : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    c_ = machine_.driveC();
    fsys::create_directories(c_ / "Tqv" / "ZIP");
    fsys::create_directories(c_ / "Tqv" / "TQV" / "MOVAN");
    station_ = c_ / "Data" / "Station";
    fsys::create_directories(station_);
    ASSERT_EQ(tqv::zipcontrol::RegisterZipControl(
                  (tqv::testing::BuildBin() / tqv::zipcontrol::kServerLibrary).string()),
              S_OK);
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", "InstalledDir", "C:\\Tqv");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\FTP", "StationId", "Station 9");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\FTP", "ObjectId", "Bay 3");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\FTP", "UnitId", "Unit 1");
    SetValue("SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\FTP", "UnitDir", "C:\\Units\\U1");
  }
  void SetValue(const char* key, const char* name, const std::string& value) {
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    RegSetValueExA(k, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), DWORD(value.size() + 1));
    RegCloseKey(k);
  }
  // The relay's archive made by the independent zip tool, with further
  // entries when given (name and bytes).
  void RelayArchive(const std::string& header = bundlex_testing::RelayHeader(),
                    const std::map<std::string, std::string>& more = {},
                    const std::string& cfg = bundlex_testing::BinaryCfg()) {
    const auto src = machine_.root() / "relay";
    fsys::remove_all(src);
    WriteFile(src / "Dist.cfg", cfg);
    WriteFile(src / "Dist.dat", bundlex_testing::BinaryDat());
    WriteFile(src / "Dist.hdr", header);
    std::vector<std::string> zip = {"zip", "-q", "-j", (station_ / "Dist.zip").string(), "Dist.cfg", "Dist.dat",
                                    "Dist.hdr"};
    for (const auto& [name, bytes] : more) {
      WriteFile(src / name, bytes);
      zip.push_back(name);
    }
    fsys::remove(station_ / "Dist.zip");
    ASSERT_EQ(RunTool(zip, src), 0);
  }
  Job StationJob() {
    Job j;
    j.zipFile = "C:\\Data\\Station\\Dist.zip";
    j.extractDir = "C:\\Data\\Station";
    return j;
  }
  // A conversion (kind 3) of the recording "C:\\Data\\<folder>\\Fault.CFG"
  // in its own folder.
  static Job ConvertInPlaceJob(const std::string& folder) {
    Job j;
    j.mode = "3";
    j.zipFile = "C:\\Data\\" + folder + "\\Fault.CFG";
    j.extractDir = "C:\\Data\\" + folder;
    return j;
  }
  void WriteJob(const Job& j, const fsys::path& folder) { WriteFile(folder / "Bundlex.ini", JobText(j)); }
  // The evaluator's job on the station's Fault.CFG: converted in place, its
  // log and scratch in the evaluator's start folder.
  static Job EvaluatorJob() {
    Job j = ConvertInPlaceJob("Station");
    j.extractDir = "C:\\Zentrix\\";
    j.tempDir = "C:\\Zentrix\\Tmp";
    return j;
  }
  // The evaluator's start folder with a Bundlex of its own.
  fsys::path EvaluatorStart() {
    const auto start = c_ / "Zentrix";
    fsys::create_directories(start);
    fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", start / "Bundlex");
    return start;
  }
  // Runs the program with the word; its exit code, -1 when it could not
  // start or did not end within waitMs (it is ended then).
  int RunCode(const std::string& word, fsys::path program = {}, DWORD waitMs = 60000) {
    tqv::process::StartInfo info;
    info.program = program.empty() ? (tqv::testing::BuildBin() / "Bundlex").string() : program.string();
    if (!word.empty()) info.args = {word};
    info.currentDir = "C:\\";
    info.showCommand = 0;
    info.environment = environment_;
    auto p = tqv::process::Process::Start(info);
    if (!p) return -1;
    if (!p->Wait(waitMs)) {
      p->Terminate(1);
      p->Wait(5000);
      return -1;
    }
    return static_cast<int>(p->ExitCode());
  }
  // True when the program ended in time.
  bool Run(const std::string& word, fsys::path program = {}) { return RunCode(word, std::move(program)) >= 0; }
  // What the session has of the machine: its broker's lock, its broker.
  bool AnySession() {
    return fsys::exists(machine_.root() / "session" / "broker.lock") ||
           !tqv::testing::MachineProcesses(machine_.root(), "tqv-sessiond").empty();
  }
  std::string WorkLog() { return Undated(ReadFile(c_ / "Tqv" / "ZIP" / "Bundlex.log")); }
  // The upload program's log as a pipe: a started program waits at its first
  // log line (its window thread goes on meanwhile) until the pipe is read.
  fsys::path LogPipe() {
    const auto fifo = c_ / "Tqv" / "ZIP" / "Bundlex.log";
    EXPECT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    return fifo;
  }
  // What the program writes into the pipe until it closes it (at most 20 s).
  static std::string ReadLogPipe(const fsys::path& fifo) {
    std::string logged;
    const int fd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return logged;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      pollfd p{fd, POLLIN, 0};
      const int left = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()).count());
      if (left <= 0 || ::poll(&p, 1, left) <= 0) break;
      char buffer[512];
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n > 0) {
        logged.append(buffer, size_t(n));
      } else if (p.revents & POLLHUP) {
        break;  // the writer has been and gone
      }
    }
    ::close(fd);
    return logged;
  }
  static std::string AsciiCfg() {
    std::string cfg = bundlex_testing::BinaryCfg();
    cfg.replace(cfg.rfind("BINARY"), 6, "ASCII");
    return cfg;
  }

  fsys::path c_, station_;
  // Added to the environment of the programs RunCode starts.
  std::vector<std::pair<std::string, std::string>> environment_;
};

TEST_F(BundlexRun, TheUploadProgramsRelayArchiveBecomesARecordingSet) {
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_EQ(RunCode("MVN"), 0);
  // The upload program learns the set from the log.
  EXPECT_EQ(WorkLog(), "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
  EXPECT_EQ(FileNames(station_),
            (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"}));
  EXPECT_EQ(ReadFile(station_ / "05032107.hdr"),
            ReadFile(tqv::testing::SourceDir() / "bundlex" / "tests" / "golden" / "05032107.hdr"));
  EXPECT_EQ(ReadFile(station_ / "05032107.dat"), bundlex_testing::AsciiDat());
  EXPECT_EQ(ReadFile(station_ / "05032107.cfg"), AsciiCfg());
  EXPECT_EQ(RunTool({"unzip", "-tq", "05032107.zip"}, station_), 0);
  EXPECT_TRUE(fsys::is_directory(c_ / "Tqv" / "Tmp"));
  EXPECT_FALSE(fsys::exists(c_ / "Tqv" / "TQV" / "MOVAN" / "MVN-FTP.001"));

  // The same archive again: the names are taken, the first set stays and
  // is the one named.
  RelayArchive(bundlex_testing::RelayHeaderWith({{"TrigChannel", "second run"}}));
  ASSERT_EQ(RunCode("MVN"), 0);
  EXPECT_EQ(FileNames(station_),
            (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip", "Dist.zip"}));
  EXPECT_EQ(ReadFile(station_ / "05032107.hdr").find("second run"), std::string::npos);
  EXPECT_EQ(WorkLog(), "Recording set: C:\\Data\\Station\\05032107.cfg\r\n"
                       "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
}

// A channel whose percentages cannot be computed ends the header there: it
// is written up to that channel, the status is logged with its number, and
// the set is named as for any other recording (onto the upload list for
// the configuration tool, in the log for the upload program). Nothing else
// of the run stays in the extract folder.
TEST_F(BundlexRun, AHeaderThatFailsPartWayIsWrittenUpToThereAndTheSetIsNamed) {
  std::string bad = bundlex_testing::RelayHeader();
  bad.replace(bad.find("primarytransformerrating=\"200\""), 30, "primarytransformerrating=\"0\"");
  const fsys::path list = c_ / "Tqv" / "TQV" / "MOVAN" / "MVN-FTP.001";
  const std::string failure = "Function 439: Division by zero\r\nAnalogue channel 3\r\n";
  const struct {
    const char* word;
    std::string log, listed;
  } cases[] = {
      {"MVN", failure + "Recording set: C:\\Data\\Station\\05032107.cfg\r\n", ""},
      {"KRT740", failure, "C:\\Data\\Station\\05032107.cfg\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.word);
    for (const auto& e : fsys::directory_iterator(station_)) fsys::remove_all(e.path());
    fsys::remove(c_ / "Tqv" / "ZIP" / "Bundlex.log");
    fsys::remove(list);
    RelayArchive(bad);
    WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
    ASSERT_EQ(RunCode(c.word), 0) << WorkLog();
    EXPECT_EQ(WorkLog(), c.log);
    EXPECT_EQ(FileNames(station_),
              (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"}));
    EXPECT_EQ(ReadFile(station_ / "05032107.dat"), bundlex_testing::AsciiDat());
    // The general values and the channels before the third; nothing after.
    const std::string hdr = ReadFile(station_ / "05032107.hdr");
    EXPECT_EQ(hdr.rfind("Time=21-03-05,14:05:33.123!", 0), 0u) << hdr;
    EXPECT_NE(hdr.find("\r\n+AnalogueChannels!\r\n#1,id=IL1,"), std::string::npos) << hdr;
    const size_t second = hdr.find("\r\n#2,id=UL1,");
    ASSERT_NE(second, std::string::npos) << hdr;
    EXPECT_EQ(hdr.find("\r\n", second + 2), hdr.size() - 2) << hdr;
    EXPECT_EQ(ReadFile(list), c.listed);
  }
}

// Only the set's files go into the extract folder: whatever else the
// archive holds stays in the job's work folder, which the log names, so it
// takes no name there (a unit list, another recording's set). A failed
// conversion puts nothing there: what it unpacked stays in its work folder
// until the next job in that folder, so no work folder piles up.
TEST_F(BundlexRun, OnlyTheSetGoesIntoTheExtractFolder) {
  WriteFile(station_ / "MVN-DATA.TMP", "the unit's list");
  RelayArchive(bundlex_testing::RelayHeader(),
               {{"MVN-DATA.TMP", "carried by the archive"}, {"05032108.cfg", "another recording's name"}});
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_EQ(RunCode("MVN"), 0) << WorkLog();
  // The work folders in the extract folder.
  const auto workFolders = [&] {
    std::set<std::string> folders;
    for (const std::string& n : FileNames(station_))
      if (n.rfind("~Bundlex", 0) == 0) folders.insert(n);
    return folders;
  };
  const std::set<std::string> kept = workFolders();
  ASSERT_EQ(kept.size(), 1u);
  const std::string folder = *kept.begin();
  EXPECT_EQ(FileNames(station_), (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr",
                                                         "05032107.zip", "MVN-DATA.TMP", folder}));
  EXPECT_EQ(ReadFile(station_ / "MVN-DATA.TMP"), "the unit's list");
  EXPECT_EQ(FileNames(station_ / folder), (std::set<std::string>{"MVN-DATA.TMP", "05032108.cfg"}));
  EXPECT_EQ(WorkLog(), "Recording set: C:\\Data\\Station\\05032107.cfg\r\nUnpacked files kept in\r\nC:\\Data\\Station\\" +
                           folder + "\r\n");

  // Two conversions that fail (a configuration that cannot be read).
  std::string cfg = bundlex_testing::BinaryCfg();
  cfg.replace(cfg.find("21,3A,18D"), 9, "21 3A 18D");
  std::set<std::string> failed;
  for (int run = 0; run < 2; ++run) {
    SCOPED_TRACE(run);
    fsys::remove(c_ / "Tqv" / "ZIP" / "Bundlex.log");
    RelayArchive(bundlex_testing::RelayHeaderWith({{"SequenceNumber", "9"}}), {}, cfg);
    ASSERT_EQ(RunCode("MVN"), 1) << WorkLog();
    failed = workFolders();
    failed.erase(folder);
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(WorkLog(), "Error when reading Comtrade file\r\nUnpacked files kept in\r\nC:\\Data\\Station\\" +
                             *failed.begin() + "\r\n");
    EXPECT_EQ(FileNames(station_ / *failed.begin()),
              (std::set<std::string>{"Dist.cfg", "Dist.dat", "Dist.hdr", "~Bundlex.run"}));
    EXPECT_EQ(FileNames(station_), (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr",
                                                           "05032107.zip", "Dist.zip", "MVN-DATA.TMP", folder,
                                                           *failed.begin()}));
  }
}

TEST_F(BundlexRun, TheConfigurationToolsRecordingsCarryTheRegistryIdentityAndGoOntoTheUploadList) {
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("KRT740"));
  EXPECT_EQ(WorkLog(), "");
  const std::string hdr = ReadFile(station_ / "05032107.hdr");
  EXPECT_EQ(hdr.rfind("Time=21-03-05,14:05:33.123!  This disturbance is collected by KRT 740 1.3-01\r\n", 0), 0u);
  EXPECT_NE(hdr.find("\r\nStationId=Station 9!"), std::string::npos);
  EXPECT_NE(hdr.find("\r\nUnitId=Unit 1!"), std::string::npos);
  EXPECT_NE(hdr.find("\r\nUnitDir=C:\\Units\\U1!"), std::string::npos);
  EXPECT_EQ(ReadFile(c_ / "Tqv" / "TQV" / "MOVAN" / "MVN-FTP.001"), "C:\\Data\\Station\\05032107.cfg\r\n");

  // "ztx" in lower case is an upload program start too.
  RelayArchive(bundlex_testing::RelayHeaderWith({{"SequenceNumber", "8"}}));
  ASSERT_TRUE(Run("ztx"));
  EXPECT_TRUE(fsys::exists(station_ / "05032108.hdr"));
  EXPECT_EQ(ReadFile(c_ / "Tqv" / "TQV" / "MOVAN" / "MVN-FTP.001"), "C:\\Data\\Station\\05032107.cfg\r\n");
}

TEST_F(BundlexRun, BinaryDataBecomesAsciiForTheEvaluatorAndTheUploadProgram) {
  // The evaluator: job and log beside the program, configuration untouched.
  const auto start = EvaluatorStart();
  WriteFile(station_ / "Fault.CFG", bundlex_testing::BinaryCfg());
  WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat());
  const Job j = EvaluatorJob();
  WriteJob(j, start);
  ASSERT_TRUE(Run("ZTX", start / "Bundlex"));
  EXPECT_EQ(ReadFile(start / "Bundlex.log"), "");
  EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), bundlex_testing::AsciiDat());
  EXPECT_EQ(ReadFile(station_ / "Fault.CFG"), bundlex_testing::BinaryCfg());
  EXPECT_EQ(FileNames(station_), (std::set<std::string>{"Fault.CFG", "Fault.DAT"}));

  // An ASCII recording is left as it is.
  ASSERT_TRUE(Run("ZTX", start / "Bundlex"));
  EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), bundlex_testing::AsciiDat());

  // The upload program's kind 3 also rewrites the type line.
  WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat());
  WriteJob(j, c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "");
  EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), bundlex_testing::AsciiDat());
  EXPECT_EQ(ReadFile(station_ / "Fault.CFG"), AsciiCfg());
}

// The type line is taken as the suite's COMTRADE reader takes it: BINARY in
// any letter case, blanks around it aside, is converted (and, for the
// upload program, rewritten to "ASCII"); a longer word is no type, and the
// recording stays as it was (before: "BINARY " was no type here while the
// reader took it for BINARY, and "XBINARY" was BINARY to the reader).
TEST_F(BundlexRun, TheTypeLineIsTakenAsTheReaderTakesIt) {
  const auto start = EvaluatorStart();
  const Job j = EvaluatorJob();
  WriteJob(j, start);
  WriteJob(j, c_ / "Tqv" / "ZIP");
  const struct {
    const char* type;
    bool binary;
  } cases[] = {{"BINARY ", true}, {"\tbinary", true}, {"Binary\r", true}, {"XBINARY", false}, {"BINARY FILE", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.type);
    std::string cfg = bundlex_testing::BinaryCfg();
    cfg.replace(cfg.rfind("BINARY"), 6, c.type);
    for (const char* word : {"ZTX", "MVN"}) {
      SCOPED_TRACE(word);
      WriteFile(station_ / "Fault.CFG", cfg);
      WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat());
      if (std::string_view(word) == "ZTX")
        ASSERT_TRUE(Run(word, start / "Bundlex"));
      else
        ASSERT_TRUE(Run(word));
      EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), c.binary ? bundlex_testing::AsciiDat() : bundlex_testing::BinaryDat());
      EXPECT_EQ(ReadFile(station_ / "Fault.CFG"), c.binary && std::string_view(word) == "MVN" ? AsciiCfg() : cfg);
    }
  }
  EXPECT_EQ(ReadFile(start / "Bundlex.log"), "");
  EXPECT_EQ(WorkLog(), "");
}

// Bundlex is one program: a copy of it alone in a folder (the evaluator
// keeps one in its start folder) carries out every kind of job, and its
// exit code is the job's.
TEST_F(BundlexRun, ACopyAloneInAFolderCarriesOutEveryJob) {
  const auto alone = c_ / "Alone";
  fsys::create_directories(alone);
  fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", alone / "Bundlex");
  // Run with its standard error kept; the exit code.
  const auto run = [&](const std::string& word) {
    const std::string command = "cd '" + c_.string() + "' && TQV_SHOW_STATE=0 '" + (alone / "Bundlex").string() +
                                "' " + word + " 2>'" + (machine_.root() / "stderr.txt").string() + "'";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  };

  // The evaluator's conversion.
  WriteFile(station_ / "Fault.CFG", bundlex_testing::BinaryCfg());
  WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat());
  WriteJob(ConvertInPlaceJob("Station"), alone);
  EXPECT_EQ(run("ZTX"), 0) << ReadFile(machine_.root() / "stderr.txt");
  EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), bundlex_testing::AsciiDat());

  // The upload program's job: the registry, the zip control, the set named.
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  EXPECT_EQ(run("MVN"), 0) << ReadFile(machine_.root() / "stderr.txt");
  EXPECT_EQ(ReadFile(machine_.root() / "stderr.txt"), "");
  EXPECT_EQ(WorkLog(), "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
  EXPECT_TRUE(fsys::exists(station_ / "05032107.hdr"));

  // The evaluator's unpacking, from the copy's own job file.
  fsys::remove(station_ / "Dist.zip");
  RelayArchive();
  WriteJob(Job{.mode = "1", .zipFile = "C:\\Data\\Station\\Dist.zip", .extractDir = "C:\\Data\\Unpacked"}, alone);
  fsys::create_directories(c_ / "Data" / "Unpacked");
  EXPECT_EQ(run("ZTX"), 0) << ReadFile(alone / "Bundlex.log");
  EXPECT_EQ(FileNames(c_ / "Data" / "Unpacked"), (std::set<std::string>{"Dist.cfg", "Dist.dat", "Dist.hdr"}));

  // A job that fails ends with 1 and says why in its log.
  WriteJob(Job{.mode = "1", .zipFile = "C:\\Data\\Station\\Gone.zip", .extractDir = "C:\\Data\\Station"},
           c_ / "Tqv" / "ZIP");
  EXPECT_EQ(run("MVN"), 1);
  EXPECT_NE(WorkLog().find("Gone.zip"), std::string::npos) << WorkLog();
}

// A job that ends before anyone could look for its window starts no session,
// even where a display would show the window: no broker is started and none
// is connected to (its lock file is made by whoever starts or serves the
// machine's session). The job is short by the grace the test sets, not by
// the machine's speed.
TEST_F(BundlexRun, AShortJobStartsNoSession) {
  environment_ = {{"DISPLAY", ":97"}, {"TQV_DISPLAY", "x11"}, {"TQV_LATE_WINDOW_GRACE_MS", "600000"}};
  const auto sessionLock = machine_.root() / "session" / "broker.lock";
  ASSERT_FALSE(fsys::exists(sessionLock));
  WriteFile(station_ / "Fault.CFG", bundlex_testing::BinaryCfg());
  WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat());
  Job j = ConvertInPlaceJob("Station");
  WriteJob(j, c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "");
  EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), bundlex_testing::AsciiDat());
  EXPECT_EQ(ReadFile(station_ / "Fault.CFG"), AsciiCfg());
  EXPECT_FALSE(fsys::exists(sessionLock));

  // Unpacking and converting the relay's archive neither.
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
  EXPECT_TRUE(fsys::exists(station_ / "05032107.hdr"));
  EXPECT_FALSE(fsys::exists(sessionLock));
}

TEST_F(BundlexRun, ZipAndUnzipJobs) {
  WriteFile(c_ / "Out" / "a.txt", "alpha");
  WriteFile(c_ / "Out" / "b.dat", std::string(100000, 'b'));
  Job zip;
  zip.mode = "0";
  zip.zipFile = "C:\\Archive\\out.zip";
  zip.sourceDir = "C:\\Out";
  zip.extractDir = "C:\\Out";
  fsys::create_directories(c_ / "Archive");
  WriteJob(zip, c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "");
  EXPECT_EQ(RunTool({"unzip", "-tq", "out.zip"}, c_ / "Archive"), 0);

  Job unzip;
  unzip.mode = "1";
  unzip.zipFile = "C:\\Archive\\out.zip";
  unzip.extractDir = "C:\\In";
  fsys::create_directories(c_ / "In");
  WriteJob(unzip, c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "");
  EXPECT_EQ(ReadFile(c_ / "In" / "a.txt"), "alpha");
  EXPECT_EQ(ReadFile(c_ / "In" / "b.dat"), std::string(100000, 'b'));
}

TEST_F(BundlexRun, EveryFailureWritesItsLogText) {
  // A hostile archive for the unzip case, and one of more entries than
  // unpacking takes (65,536).
  ASSERT_EQ(RunTool({"python3", "-c",
                     "import zipfile\nz=zipfile.ZipFile('evil.zip','w')\nz.writestr('../escaped.txt','x')\nz.close()\n"
                     "z=zipfile.ZipFile('many.zip','w')\n"
                     "for i in range(65537): z.writestr('e%d' % i, '')\n"
                     "z.close()\n"},
                    station_),
            0);
  struct Case {
    const char* name;
    std::function<void(Job&)> change;
    std::string log;
  };
  const Case cases[] = {
      {"no TempDir entry", [](Job& j) { j.withTempDir = false; }, "Identifier not found\r\nTempDir\r\n"},
      {"archive missing", [](Job& j) { j.zipFile = "C:\\Data\\Station\\none.zip"; },
       "C:\\Data\\Station\\none.zip\r\nPath/File not found\r\n"},
      {"extract folder missing", [](Job& j) { j.extractDir = "C:\\Nowhere"; }, "C:\\Nowhere\r\nPath/File not found\r\n"},
      {"empty mode", [](Job& j) { j.mode = ""; }, "Item not found\r\n"},
      {"hostile archive",
       [](Job& j) {
         j.mode = "1";
         j.zipFile = "C:\\Data\\Station\\evil.zip";
       },
       "Function 1: Entry refused, it would land outside the folder: ../escaped.txt\r\n"},
      {"an archive of more entries than unpacking takes",
       [](Job& j) { j.zipFile = "C:\\Data\\Station\\many.zip"; },
       "Function 1: Archive has too many entries: C:\\Data\\Station\\many.zip\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fsys::remove(c_ / "Tqv" / "ZIP" / "Bundlex.log");
    for (const char* n : {"Dist.cfg", "Dist.dat", "Dist.hdr"}) fsys::remove(station_ / n);
    RelayArchive();
    Job j = StationJob();
    c.change(j);
    WriteJob(j, c_ / "Tqv" / "ZIP");
    ASSERT_TRUE(Run("MVN"));
    EXPECT_EQ(WorkLog(), c.log);
    EXPECT_FALSE(fsys::exists(station_ / "05032107.hdr"));
    EXPECT_FALSE(fsys::exists(c_ / "Data" / "escaped.txt"));
    for (const auto& n : FileNames(station_)) EXPECT_EQ(n.find("~Bundlex"), std::string::npos) << n;
  }
  // The archive stays as it was.
  EXPECT_TRUE(fsys::exists(station_ / "Dist.zip"));

  // No job file.
  fsys::remove(c_ / "Tqv" / "ZIP" / "Bundlex.ini");
  fsys::remove(c_ / "Tqv" / "ZIP" / "Bundlex.log");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "Path/File not found\r\nC:\\Tqv\\ZIP\\Bundlex.ini\r\n");
}

TEST_F(BundlexRun, WithoutTheZipControlTheJobEndsWithALogLine) {
  ASSERT_EQ(tqv::zipcontrol::UnregisterZipControl(), S_OK);
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog().rfind("Function 1: ActiveX component can't create object: POLARZIPLibCtl.PolarZIP", 0), 0u)
      << WorkLog();
  EXPECT_EQ(FileNames(station_), std::set<std::string>{"Dist.zip"});
}

TEST_F(BundlexRun, WithoutTheInstallationFolderNothingRuns) {
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", 0, KEY_ALL_ACCESS, &k), 0);
  ASSERT_EQ(RegDeleteValueA(k, "InstalledDir"), 0);
  RegCloseKey(k);
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(Undated(ReadFile(c_ / "Krt740.log")),
            "Error Getting Register Key\r\nSOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\InstalledDir\r\n"
            "Path/File not found\r\nSOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740\\InstalledDir\r\n");
  EXPECT_EQ(FileNames(station_), std::set<std::string>{"Dist.zip"});
  EXPECT_FALSE(fsys::exists(c_ / "Tqv" / "ZIP" / "Bundlex.log"));
}

// The exit code says whether the job ran through: 0, else 1 (2 for a
// start refused before any job, no machine). A job that failed or a start
// refused leaves the recording as it was and no work file beside it.
TEST_F(BundlexRun, TheExitCodeSaysWhetherTheJobRanThroughAndAFailureLeavesNoWorkFile) {
  Job j = ConvertInPlaceJob("Station");
  std::string cut = bundlex_testing::BinaryDat();
  cut.pop_back();
  const fsys::path notAMachine = machine_.root() / "not-a-machine";
  fsys::create_directories(notAMachine);
  const struct {
    const char* what;
    std::string dat, job;
    std::vector<std::pair<std::string, std::string>> environment;
    int code;
  } cases[] = {
      {"a job run through", bundlex_testing::BinaryDat(), JobText(j), {}, 0},
      {"a data file cut short", cut, JobText(j), {}, 1},
      {"two of the four records its configuration declares", bundlex_testing::BinaryDat().substr(0, 36), JobText(j),
       {}, 1},
      {"a job file without its kind", bundlex_testing::BinaryDat(), "ZipFileName=" + j.zipFile + "\r\n", {}, 1},
      {"no machine", bundlex_testing::BinaryDat(), JobText(j), {{"TQV_MACHINE", notAMachine.string()}}, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fsys::directory_iterator(station_)) fsys::remove_all(e.path());
    WriteFile(station_ / "Fault.CFG", bundlex_testing::BinaryCfg());
    WriteFile(station_ / "Fault.DAT", c.dat);
    WriteFile(c_ / "Tqv" / "ZIP" / "Bundlex.ini", c.job);
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "Bundlex").string();
    info.args = {"MVN"};
    info.currentDir = "C:\\";
    info.showCommand = 0;
    info.environment = c.environment;
    auto p = tqv::process::Process::Start(info);
    ASSERT_TRUE(p && p->Wait(60000));
    EXPECT_EQ(static_cast<int>(p->ExitCode()), c.code) << WorkLog();
    EXPECT_EQ(FileNames(station_), (std::set<std::string>{"Fault.CFG", "Fault.DAT"}));
    EXPECT_EQ(ReadFile(station_ / "Fault.DAT"), c.code == 0 ? bundlex_testing::AsciiDat() : c.dat);
    EXPECT_FALSE(fsys::exists(c_ / "Tqv" / "ZIP" / "ASCIIFile.dat"));
  }
}

// The window of a job that lasts (held at its log line, a pipe, well past
// the grace time the test sets) without a display: run from a shell or a
// script, where no session runs, it is not made and no session is started,
// nothing of one left when the job has ended; where a caller that waits for
// it runs a session (here the test's own), it is made there and is gone once
// the job has ended.
TEST_F(BundlexRun, WithoutADisplayTheWindowGoesOnlyIntoASessionThatRuns) {
  Job j = StationJob();
  j.zipFile = "C:\\Data\\Station\\none.zip";
  WriteJob(j, c_ / "Tqv" / "ZIP");
  const auto fifo = LogPipe();
  for (const bool sessionRuns : {false, true}) {
    SCOPED_TRACE(sessionRuns ? "a session runs" : "no session runs");
    if (sessionRuns) ASSERT_TRUE(tqv::session::Connect());
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "Bundlex").string();
    info.args = {"MVN"};
    info.showCommand = 0;
    info.environment = {{"TQV_DISPLAY", "none"}, {"TQV_LATE_WINDOW_GRACE_MS", "0"}};
    auto p = tqv::process::Process::Start(info);
    ASSERT_TRUE(p);
    if (sessionRuns) {
      EXPECT_TRUE(tqv::testing::WaitUntil([] { return FindWindowA(nullptr, "Bundlex") != nullptr; }, 10000));
    } else {
      const int grace = static_cast<int>(tqv::session::kLateWindowGrace.count());
      EXPECT_FALSE(tqv::testing::WaitUntil([&] { return AnySession(); }, 4 * grace)) << "a session was started";
    }
    // Read the waiting status from the pipe; the job then ends.
    const std::string logged = ReadLogPipe(fifo);
    EXPECT_NE(logged.find("C:\\Data\\Station\\none.zip\r\nPath/File not found\r\n"), std::string::npos) << logged;
    ASSERT_TRUE(p->Wait(10000));
    EXPECT_EQ(p->ExitCode(), 1u);
    if (sessionRuns)
      EXPECT_TRUE(tqv::testing::WaitUntil([] { return FindWindowA(nullptr, "Bundlex") == nullptr; }, 5000));
    else
      EXPECT_FALSE(AnySession());
  }
}

// What a job names that is no regular file (a pipe) is refused, never
// opened and waited on, and so is a configuration larger than one can be
// (never read into memory); a data file that holds fewer records than its
// configuration declares is refused too. Each ends the evaluator's job with
// its status (exit code 1), and the recording stays as it was.
TEST_F(BundlexRun, WhatIsNoFileOrFallsShortOfItsConfigurationIsRefused) {
  const auto start = EvaluatorStart();
  Job j = EvaluatorJob();
  std::string declares2000 = bundlex_testing::BinaryCfg();
  declares2000.replace(declares2000.find("\r\n1000,4\r\n"), 10, "\r\n1000,2000\r\n");
  const auto pipe = [](const fsys::path& p) {
    fsys::remove(p);
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
  };
  const struct {
    const char* what;
    std::function<void()> make;
    std::string log;
  } cases[] = {
      {"the job file is a pipe", [&] { pipe(start / "Bundlex.ini"); },
       "Path/File not found\r\n" + start.string() + "\\Bundlex.ini\r\n"},
      {"the job file is a sparse gigabyte", [&] { fsys::resize_file(start / "Bundlex.ini", std::uintmax_t{1} << 30); },
       "Path/File not found\r\n" + start.string() + "\\Bundlex.ini\r\n"},
      {"the configuration is a pipe", [&] { pipe(station_ / "Fault.CFG"); },
       "C:\\Data\\Station\\Fault.CFG\r\nPath/File not found\r\n"},
      {"the configuration is sparse past any configuration's size",
       [&] { fsys::resize_file(station_ / "Fault.CFG", std::uintmax_t{64} << 20); },
       "File too large: C:\\Data\\Station\\Fault.CFG holds 67108864 bytes, more than such a file can (4194304)\r\n"},
      {"the data file is a pipe", [&] { pipe(station_ / "Fault.DAT"); },
       "C:\\Data\\Station\\Fault.DAT\r\nPath/File not found\r\n"},
      // A data file short of its samples says what it holds and should.
      {"two of the four records", [&] { WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat().substr(0, 36)); },
       "Function 422: Input past end of file\r\nC:\\Data\\Station\\Fault.DAT: it holds 2 of the 4 samples its "
       "configuration gives (36 of 72 bytes, 18 a sample)\r\n"},
      {"a record cut short", [&] { WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat().substr(0, 40)); },
       "Error when reading Comtrade file\r\nC:\\Data\\Station\\Fault.DAT: it holds 40 bytes: 2 samples of 18 bytes "
       "and 4 bytes of a sample cut short (its configuration gives 4 samples, 72 bytes)\r\n"},
      {"no data for 2,000 samples",
       [&] {
         WriteFile(station_ / "Fault.CFG", declares2000);
         WriteFile(station_ / "Fault.DAT", "");
       },
       "Function 422: Input past end of file\r\nC:\\Data\\Station\\Fault.DAT: it holds 0 of the 2000 samples its "
       "configuration gives (0 of 36000 bytes, 18 a sample)\r\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const auto& e : fsys::directory_iterator(station_)) fsys::remove_all(e.path());
    fsys::remove(start / "Bundlex.log");
    fsys::remove(start / "Bundlex.ini");
    WriteFile(station_ / "Fault.CFG", bundlex_testing::BinaryCfg());
    WriteFile(station_ / "Fault.DAT", bundlex_testing::BinaryDat());
    WriteJob(j, start);
    c.make();
    const auto before = tqv::testing::FileTree(station_);
    EXPECT_EQ(RunCode("ZTX", start / "Bundlex", 20000), 1);
    EXPECT_EQ(Undated(ReadFile(start / "Bundlex.log")), c.log);
    EXPECT_EQ(tqv::testing::FileTree(station_), before);
  }
}

// A folder named as the machine that is none: the program says so as every
// program of the platform does, ends with exit code 2 and writes nothing,
// whoever starts it.
TEST_F(BundlexRun, AFolderThatIsNotAMachineIsRefusedBeforeAnythingIsWritten) {
  const fsys::path notAMachine = machine_.root() / "not-a-machine";
  fsys::create_directories(notAMachine);
  // The program and a recording in plain folders, reachable without a
  // machine's drives.
  const fsys::path program = machine_.root() / "program";
  const fsys::path recording = machine_.root() / "recording";
  fsys::create_directories(program);
  fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", program / "Bundlex");
  WriteFile(recording / "Fault.CFG", bundlex_testing::BinaryCfg());
  WriteFile(recording / "Fault.DAT", bundlex_testing::BinaryDat());
  Job j;
  j.mode = "3";
  j.zipFile = (recording / "Fault.CFG").string();
  j.extractDir = program.string();
  j.tempDir = (program / "Tmp").string();
  WriteJob(j, program);
  const fsys::path err = machine_.root() / "stderr.txt";
  for (const char* word : {"ZTX", "MVN"}) {
    SCOPED_TRACE(word);
    const std::string command = "cd '" + program.string() + "' && TQV_SHOW_STATE=0 TQV_MACHINE='" +
                                notAMachine.string() + "' '" + (program / "Bundlex").string() + "' " + word +
                                " 2>'" + err.string() + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_NE(ReadFile(err).find("is not a machine folder"), std::string::npos) << ReadFile(err);
    EXPECT_EQ(FileNames(program), (std::set<std::string>{"Bundlex", "Bundlex.ini"}));
    EXPECT_EQ(ReadFile(recording / "Fault.DAT"), bundlex_testing::BinaryDat());
    EXPECT_EQ(FileNames(notAMachine), std::set<std::string>{});
  }
}

// A job that ends while its window is still being made does not wait for
// it: here the session's broker starts and never answers, so making the
// window would take until the connection gives up (seconds).
TEST_F(BundlexRun, AJobsEndDoesNotWaitForAWindowStillBeingMade) {
  RelayArchive();
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  // The job waits at its last step, the set's line in its log, until the
  // pipe is read.
  const auto fifo = LogPipe();
  const auto started = machine_.root() / "broker.started";
  const auto broker = machine_.root() / "silent-broker";
  // It never answers; the test kills it once the job has ended (its sleep
  // only bounds its life should the test stop before that: nothing waits
  // for it).
  WriteFile(broker, "#!/bin/sh\necho $$ > '" + started.string() + "'\nexec sleep 60\n");
  fsys::permissions(broker, fsys::perms::owner_all);
  tqv::process::StartInfo info;
  info.program = (tqv::testing::BuildBin() / "Bundlex").string();
  info.args = {"MVN"};
  info.showCommand = 0;
  // Where a display would show the window, a session is started for it.
  info.environment = {{"TQV_SESSIOND", broker.string()}, {"DISPLAY", ":97"}, {"TQV_DISPLAY", "x11"}};
  auto p = tqv::process::Process::Start(info);
  ASSERT_TRUE(p);
  // Once the job has outlasted the grace time its window thread starts the
  // broker; only then does the job go on.
  const bool brokerStarted = tqv::testing::WaitUntil([&] { return fsys::exists(started); }, 10000);
  std::string logged;
  if (brokerStarted) logged = ReadLogPipe(fifo);
  const bool endedSoon = brokerStarted && p->Wait(3000);
  if (!endedSoon) {
    p->Terminate(1);
    p->Wait(10000);
  }
  if (brokerStarted) ::kill(std::stoi(ReadFile(started)), SIGKILL);
  ASSERT_TRUE(brokerStarted);
  EXPECT_TRUE(endedSoon) << "the job's end waited for its window";
  EXPECT_EQ(p->ExitCode(), 0u);
  EXPECT_EQ(Undated(logged), "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
  EXPECT_TRUE(fsys::exists(station_ / "05032107.hdr"));
}

// Every file below folder, folders included ("a/b"), and those that hold
// much more disk room than their bytes need (room reserved for a text
// never written).
std::set<std::string> TreeNames(const fsys::path& folder, std::set<std::string>* bulky = nullptr) {
  std::set<std::string> names;
  for (auto it = fsys::recursive_directory_iterator(folder); it != fsys::recursive_directory_iterator(); ++it) {
    const std::string name = fsys::relative(it->path(), folder).string();
    names.insert(name);
    struct stat st;
    if (bulky && ::lstat(it->path().c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
        st.st_blocks * 512 > st.st_size + (1 << 20))
      bulky->insert(name);
  }
  return names;
}

// The program killed at many moments of a conversion of the upload program
// (the archive unpacked, its binary data made ASCII, the set named): never
// an "ASCIIFile.dat" and never anything but the archive, a part of the set
// or what the next run clears; that next run makes the whole set and
// leaves nothing else.
TEST_F(BundlexRun, AKillAtAnyMomentLeavesNoAsciiFileAndTheNextRunClearsWhatItLeft) {
  const int copies = 100000;  // 400,000 records: a conversion that takes a while
  std::string binary, ascii;
  for (int i = 0; i < copies; ++i) binary += bundlex_testing::BinaryDat();
  for (int i = 0; i < copies; ++i) ascii += bundlex_testing::AsciiDat();
  const auto relay = machine_.root() / "relay";
  WriteFile(relay / "Dist.cfg", bundlex_testing::BinaryCfg());
  WriteFile(relay / "Dist.dat", binary);
  WriteFile(relay / "Dist.hdr", bundlex_testing::RelayHeader());
  const auto archive = machine_.root() / "Dist.zip";
  ASSERT_EQ(RunTool({"zip", "-q", "-j", archive.string(), "Dist.cfg", "Dist.dat", "Dist.hdr"}, relay), 0);
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  const std::set<std::string> set = {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip"};
  auto start = [&] {
    for (const auto& e : fsys::directory_iterator(station_)) fsys::remove_all(e.path());
    fsys::copy_file(archive, station_ / "Dist.zip");
    tqv::process::StartInfo info;
    info.program = (tqv::testing::BuildBin() / "Bundlex").string();
    info.args = {"MVN"};
    info.currentDir = "C:\\";
    info.showCommand = 0;
    return tqv::process::Process::Start(info);
  };
  // How long a whole run takes here.
  const auto begun = std::chrono::steady_clock::now();
  auto whole = start();
  ASSERT_TRUE(whole && whole->Wait(60000));
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - begun);
  ASSERT_EQ(TreeNames(station_), set) << WorkLog();

  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<long> moment(0, took.count());
  for (int kill = 0; kill < 20; ++kill) {
    const long at = moment(random);
    SCOPED_TRACE("seed " + std::to_string(seed) + ", kill " + std::to_string(kill) + " at " + std::to_string(at) +
                 " us of " + std::to_string(took.count()));
    auto p = start();
    ASSERT_TRUE(p);
    std::this_thread::sleep_for(std::chrono::microseconds(at));
    ::kill(static_cast<pid_t>(p->id()), SIGKILL);
    p->Wait(10000);
    std::set<std::string> bulky;
    for (const std::string& name : TreeNames(station_, &bulky))
      EXPECT_EQ(fsys::path(name).filename().string().find("ASCIIFile"), std::string::npos) << name;
    // Whatever the kill left with room reserved is a temporary of the dead
    // run, which the next run removes.
    for (const std::string& name : bulky) EXPECT_NE(name.find(".tmp-"), std::string::npos) << name;
    // The next run: the whole set, nothing else.
    ASSERT_TRUE(Run("MVN")) << WorkLog();
    EXPECT_EQ(TreeNames(station_), set) << WorkLog();
    EXPECT_TRUE(ReadFile(station_ / "05032107.dat") == ascii);
  }
}

// A work folder's hold file that is no regular file (a pipe put into the
// folder of a run that has ended) is passed over, never waited on: the job
// goes on and makes its set, the pipe and its folder stay as they are, and
// the log names it.
TEST_F(BundlexRun, APipeAsAWorkFolderHoldFileIsPassedOverAndTheJobGoesOn) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string folder = "~Bundlex" + std::to_string(child) + "_0";
  RelayArchive();
  const fsys::path mark = station_ / folder / "~Bundlex.run";
  fsys::create_directories(mark.parent_path());
  ASSERT_EQ(::mkfifo(mark.c_str(), 0600), 0);
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_EQ(RunCode("MVN"), 0) << "the job did not end by itself";
  EXPECT_EQ(WorkLog(), "C:\\Data\\Station\\" + folder +
                           "\\~Bundlex.run is a pipe, not a file: passed over, left as it is\r\n"
                           "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
  EXPECT_TRUE(fsys::is_fifo(mark));
  EXPECT_EQ(FileNames(station_), (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr",
                                                        "05032107.zip", folder}));
}

// What killed runs left in the extract folder is removed by the next run:
// a work folder whose hold file nobody holds (with all it holds), one left
// empty while it was removed, and one being made when its run was killed.
// A work folder kept on purpose (no hold file), one a running job holds,
// and every other file or folder stay, a person's whose names merely look
// like a writer's temporary and temporaries of files the job does not write
// included.
TEST_F(BundlexRun, ANewRunRemovesWhatKilledRunsLeftButNothingElse) {
  // The id of a process that has ended.
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  const std::string dead = std::to_string(child);
  RelayArchive();
  const fsys::path killedRun = station_ / ("~Bundlex" + dead + "_0");
  WriteFile(killedRun / "~Bundlex.run", "");
  WriteFile(killedRun / "Dist.cfg", "unpacked by it");
  WriteFile(killedRun / ("Dist.dat.tmp-" + dead + "-abcdef"), "its text, half written");
  fsys::create_directories(station_ / ("~Bundlex" + dead + "_1"));  // its hold file gone before the folder
  WriteFile(station_ / ("~Bundlex" + dead + "_2.tmp-" + dead + "-new") / "~Bundlex.run", "");
  const fsys::path kept = station_ / "~Bundlex99998_0";
  WriteFile(kept / "Dist.cfg", "kept for a person to look at");
  const fsys::path running = station_ / "~Bundlex99997_0";
  WriteFile(running / "Dist.cfg", "being converted");
  tqv::fs::WorkFileHold hold;
  ASSERT_TRUE(hold.Take("C:\\Data\\Station\\~Bundlex99997_0\\~Bundlex.run"));
  const std::set<std::string> others = {"Fault.DAT.tmp-" + dead + "-abcdef", "Budget.tmp-" + dead + "-Q3.xlsx",
                                        "Fault.DAT.tmp-" + std::to_string(::getpid()) + "-abcdef"};
  for (const std::string& name : others) WriteFile(station_ / name, "a person's, or another writer's");
  WriteFile(station_ / ("photos.tmp-" + dead + "-summer") / "photo.jpg", "a person's photo");
  WriteJob(StationJob(), c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "Recording set: C:\\Data\\Station\\05032107.cfg\r\n");
  std::set<std::string> expected = {"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip",
                                    "~Bundlex99998_0", "~Bundlex99997_0", "photos.tmp-" + dead + "-summer"};
  expected.insert(others.begin(), others.end());
  EXPECT_EQ(FileNames(station_), expected);
  EXPECT_EQ(ReadFile(kept / "Dist.cfg"), "kept for a person to look at");
  EXPECT_EQ(ReadFile(running / "Dist.cfg"), "being converted");
  EXPECT_EQ(ReadFile(station_ / ("photos.tmp-" + dead + "-summer") / "photo.jpg"), "a person's photo");

  // A conversion of the evaluator's (kind 3) removes the dead writers'
  // temporaries of the data file it converts, and nothing else there.
  const fsys::path other = c_ / "Data" / "Other";
  WriteFile(other / "Fault.CFG", bundlex_testing::BinaryCfg());
  WriteFile(other / "Fault.DAT", bundlex_testing::BinaryDat());
  WriteFile(other / ("Fault.DAT.tmp-" + dead + "-abcdef"), "left by a killed conversion");
  WriteFile(other / ("Older.DAT.tmp-" + dead + "-abcdef"), "another file's");
  Job j = ConvertInPlaceJob("Other");
  fsys::remove(c_ / "Tqv" / "ZIP" / "Bundlex.log");
  WriteJob(j, c_ / "Tqv" / "ZIP");
  ASSERT_TRUE(Run("MVN"));
  EXPECT_EQ(WorkLog(), "");
  EXPECT_EQ(FileNames(other), (std::set<std::string>{"Fault.CFG", "Fault.DAT", "Older.DAT.tmp-" + dead + "-abcdef"}));
  EXPECT_EQ(ReadFile(other / "Fault.DAT"), bundlex_testing::AsciiDat());
}

}  // namespace
