// The real Distmill program run in a temporary folder, as its callers do:
// job file in, converted recording and error log out.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>
#include <set>
#include <vector>
#include <string>

#include "common/bundlex_job_turn.h"
#include "distmill/tests/distmill_process.h"
#include "distmill/tests/stamp_file.h"
#include "platform/fs/files.h"
#include "platform/process/process.h"
#include "platform/process/run_path.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/planted_names.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "tests/integration/programs/run_program.h"
#include "zentrix/records/tests/comtrade_maker.h"

namespace fsys = std::filesystem;

namespace {

using distmill_testing::Stamp;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

const char kCfg[] =
    "FEEDER,3\r\n3,2A,1D\r\n1,UL1,,,kV,0.01,0,0,-32767,32767\r\n2,IL1,,,A,0.5,0,0,-32767,32767\r\n1,TRIP,0\r\n50\r\n1\r\n"
    "1000,6\r\n12/03/04,10:05:07.000000\r\n12/03/04,10:05:07.002000\r\nASCII\r\n";
const char kDat[] =
    "1,0,100,-10,0\r\n2,1000,200,-20,0\r\n3,2000,300,-30,1\r\n4,3000,-100,10,1\r\n5,4000,-200,20,0\r\n6,5000,0,0,0\r\n";

class DistmillRun : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    work_ = machine_.driveC() / "WORK";
    fsys::create_directories(work_);
  }
  // Runs Distmill in the work folder; its exit code.
  int Run() { return distmill_testing::RunDistmill(work_, environment_); }
  void Job(int inType, const std::string& inFile, int outType, const std::string& outFile) {
    WriteFile(work_ / "KLF_CONV.INI", "[CONVERT]\r\nINPUT_FILE=" + inFile + "\r\nINPUT_PATH=C:\\Work\r\nINPUT_TYPE=" +
                                          std::to_string(inType) + "\r\nOUTPUT_FILE=" + outFile +
                                          "\r\nOUTPUT_PATH=C:\\Work\\Out\r\nOUTPUT_TYPE=" + std::to_string(outType) +
                                          "\r\n");
  }
  // The COMTRADE sample in the work folder converted to the native pair in Out.
  void ConvertTheSampleToNative() {
    WriteFile(work_ / "fault.cfg", kCfg);
    WriteFile(work_ / "fault.dat", kDat);
    fsys::create_directories(work_ / "Out");
    Job(2, "fault.cfg", 1, "fault.zth");
    ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_TRUE(fsys::exists(work_ / "Out" / "FAULT.ZTH"));
    EXPECT_TRUE(fsys::exists(work_ / "Out" / "FAULT.ZTX"));
  }
  fsys::path work_;
  distmill_testing::Environment environment_;  // added to Distmill's
};

TEST_F(DistmillRun, ComtradeToNativeAndBack) {
  ConvertTheSampleToNative();
  if (HasFatalFailure()) return;

  // Native to COMTRADE, over an existing pair of that name.
  fsys::copy_file(work_ / "Out" / "FAULT.ZTH", work_ / "FAULT.ZTH");
  fsys::copy_file(work_ / "Out" / "FAULT.ZTX", work_ / "FAULT.ZTX");
  WriteFile(work_ / "Out" / "BACK.CFG", "old");
  WriteFile(work_ / "Out" / "BACK.DAT", "old");
  Job(1, "fault.zth", 2, "back.cfg");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_FALSE(fsys::exists(work_ / "KLF_ERR.LOG"));
  const std::string cfg = ReadFile(work_ / "Out" / "BACK.CFG");
  EXPECT_EQ(cfg.rfind("FEEDER,", 0), 0u) << cfg;
  EXPECT_NE(cfg.find("\r\n1,UL1,,,kV,0.010000,0,0,-32768,32767\r\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("\r\n1,TRIP,0\r\n"), std::string::npos) << cfg;
  EXPECT_NE(cfg.find("\r\n1000,6\r\n12/03/04,10:05:07.000000\r\n12/03/04,10:05:07.002000\r\nASCII\r\n"),
            std::string::npos)
      << cfg;
  const std::string dat = ReadFile(work_ / "Out" / "BACK.DAT");
  // The one digital channel comes back as one.
  EXPECT_NE(cfg.find("\r\n3,2A,1D\r\n"), std::string::npos) << cfg;
  EXPECT_EQ(dat.rfind("1,0,000100,-000010,0\r\n", 0), 0u) << dat;
  EXPECT_NE(dat.find("\r\n3,2000,000300,-000030,1\r\n"), std::string::npos) << dat;
}

// The "time=" line of a native header (its first sample's time), or what
// the header holds when it has none.
std::string HeaderTime(const fsys::path& zth) {
  const std::string text = ReadFile(zth);
  const size_t at = text.find("\ntime=");
  if (at == std::string::npos) return text;
  return text.substr(at + 1, text.find_first_of("\r\n", at + 1) - at - 1);
}

// A recording whose trigger lies before its first sample (the 1991 form's
// month/day/year) keeps the time of its first sample through the native
// format and back: the native header states the start as its trigger, and
// the COMTRADE written from it starts where the original did.
TEST_F(DistmillRun, ATriggerBeforeTheStartKeepsTheStartTime) {
  struct Case {
    int rate;
    const char* trigger;  // the trigger line, before the start
  };
  const char kStart[] = "03/12/04,10:05:07.100000";
  for (const Case& c : {Case{1000, "03/12/04,10:05:07.000000"}, Case{4000, "03/12/04,10:05:07.093000"},
                        Case{1000, "03/12/04,10:05:06.998000"}}) {
    SCOPED_TRACE(std::string(c.trigger) + " at " + std::to_string(c.rate));
    const int period = 1000000 / c.rate;
    WriteFile(work_ / "early.cfg", "FEEDER,3\r\n1,1A,0D\r\n1,IL1,,,A,0.5,0,0,-32767,32767\r\n50\r\n1\r\n" +
                                       std::to_string(c.rate) + ",4\r\n" + kStart + "\r\n" + c.trigger + "\r\nASCII\r\n");
    std::string dat;
    for (int i = 0; i < 4; ++i)
      dat += std::to_string(i + 1) + "," + std::to_string(i * period) + "," + std::to_string(10 * (i + 1)) + "\r\n";
    WriteFile(work_ / "early.dat", dat);
    fsys::remove_all(work_ / "Out");
    fsys::create_directories(work_ / "Out");
    Job(2, "early.cfg", 1, "early.zth");
    ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
    // The native header's time: the first sample's (day-month-year).
    EXPECT_EQ(HeaderTime(work_ / "Out" / "EARLY.ZTH"), "time=12-03-04,10:05:07.100");
    fsys::copy_file(work_ / "Out" / "EARLY.ZTH", work_ / "EARLY.ZTH", fsys::copy_options::overwrite_existing);
    fsys::copy_file(work_ / "Out" / "EARLY.ZTX", work_ / "EARLY.ZTX", fsys::copy_options::overwrite_existing);
    Job(1, "early.zth", 2, "back.cfg");
    ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
    const std::string cfg = ReadFile(work_ / "Out" / "BACK.CFG");
    EXPECT_NE(cfg.find(std::string("\r\n") + kStart + "\r\n"), std::string::npos) << cfg;
    const std::string back = ReadFile(work_ / "Out" / "BACK.DAT");
    EXPECT_EQ(back, "1,0,000010\r\n2," + std::to_string(period) + ",000020\r\n3," + std::to_string(2 * period) +
                        ",000030\r\n4," + std::to_string(3 * period) + ",000040\r\n");
  }
}

// An output named by a link (a person's archive linked into the output
// folder) keeps the link: the file it leads to gets the conversion, written
// beside it and put in its place there; nothing else is made or replaced.
TEST_F(DistmillRun, AnOutputNamedByALinkKeepsTheLink) {
  ConvertTheSampleToNative();
  if (HasFatalFailure()) return;
  const fsys::path out = work_ / "Out";
  const std::string zth = ReadFile(out / "FAULT.ZTH"), ztx = ReadFile(out / "FAULT.ZTX");
  const fsys::path archive = machine_.driveC() / "Archive";
  WriteFile(archive / "REC.ZTH", "a person's old header");
  WriteFile(archive / "REC.ZTX", "a person's old samples");
  for (const char* name : {"FAULT.ZTH", "FAULT.ZTX"}) fsys::remove(out / name);
  fsys::create_symlink("../../Archive/REC.ZTH", out / "FAULT.ZTH");
  fsys::create_symlink("../../Archive/REC.ZTX", out / "FAULT.ZTX");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_TRUE(fsys::is_symlink(out / "FAULT.ZTH"));
  EXPECT_TRUE(fsys::is_symlink(out / "FAULT.ZTX"));
  EXPECT_EQ(fsys::read_symlink(out / "FAULT.ZTH"), "../../Archive/REC.ZTH");
  EXPECT_EQ(ReadFile(archive / "REC.ZTH"), zth);
  EXPECT_EQ(ReadFile(archive / "REC.ZTX"), ztx);
  EXPECT_EQ(tqv::testing::FileNames(archive), (std::set<std::string>{"REC.ZTH", "REC.ZTX"}));
  EXPECT_EQ(tqv::testing::FileNames(out), (std::set<std::string>{"FAULT.ZTH", "FAULT.ZTX"}));
}

// A conversion that ends before anyone could look for its window starts no
// session: no broker is started and none is connected to. The run is short
// by the grace the test sets, not by the machine's speed.
TEST_F(DistmillRun, AShortConversionStartsNoSession) {
  environment_ = {{"TQV_LATE_WINDOW_GRACE_MS", "600000"}};
  const auto sessionLock = machine_.root() / "session" / "broker.lock";
  ASSERT_FALSE(fsys::exists(sessionLock));
  ConvertTheSampleToNative();
  if (HasFatalFailure()) return;
  EXPECT_FALSE(fsys::exists(sessionLock));
}

// A recorder file: station 1, recording 5, 1000/s, samples 0..2, the
// trigger field as given; one analogue channel (16-bit offset binary, odd
// number 1... the first channel is even: 12-bit) holding 160, -320, 480;
// 12 March 2004 10:05:07.00.
std::string RecorderFile(char trigger) {
  std::string r = {1, 5, 0, 3, 0, 0, 0, 2, 0, 0, trigger, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 7, 5, 10, 12, 3, 104, 0, 0, 0, 1, 0};
  r += std::string{1, 0, 0, 3, 0, 0};
  for (int v : {160, -320, 480}) {
    int w = (v / 16 - 2048) * 16;
    r += static_cast<char>(w & 0xFF);
    r += static_cast<char>((w >> 8) & 0xFF);
  }
  r += std::string{0, static_cast<char>(0xFF), 0, static_cast<char>(0x80)};
  return r;
}

TEST_F(DistmillRun, BinaryRecorderToComtrade) {
  WriteFile(work_ / "R0001.005", RecorderFile(1));
  fsys::create_directories(work_ / "Out");
  Job(0, "R0001.005", 2, "rec5.cfg");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  const std::string dat = ReadFile(work_ / "Out" / "REC5.DAT");
  EXPECT_EQ(dat, "1,0,000160\r\n2,1000,-000320\r\n3,2000,000480\r\n");
  // Without plot.txt the recorder names neither station nor channels.
  EXPECT_EQ(ReadFile(work_ / "Out" / "REC5.CFG").rfind(",\r\n1,1A,0D\r\n1,A", 0), 0u);
}

// A recorder file triggered at its sample 0 (its trigger one sample before
// the first position) converts to a COMTRADE recording that states both
// times, which converts on to the native format with its first sample's
// time; the writer left the date lines out, and the recording written could
// not be opened.
TEST_F(DistmillRun, ARecorderTriggeredBeforeItsFirstSampleKeepsItsTimesInComtrade) {
  // The trigger field 0.
  WriteFile(work_ / "R0001.005", RecorderFile(0));
  fsys::create_directories(work_ / "Out");
  Job(0, "R0001.005", 2, "rec5.cfg");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  const std::string cfg = ReadFile(work_ / "Out" / "REC5.CFG");
  // The first sample one period (1 ms) after the trigger.
  EXPECT_NE(cfg.find("\r\n1000,3\r\n03/12/04,10:05:07.001000\r\n03/12/04,10:05:07.000000\r\nASCII\r\n"),
            std::string::npos)
      << cfg;
  EXPECT_EQ(ReadFile(work_ / "Out" / "REC5.DAT"), "1,0,000160\r\n2,1000,-000320\r\n3,2000,000480\r\n");

  // What was written opens and goes on to the native format.
  fsys::copy_file(work_ / "Out" / "REC5.CFG", work_ / "REC5.CFG");
  fsys::copy_file(work_ / "Out" / "REC5.DAT", work_ / "REC5.DAT");
  Job(2, "rec5.cfg", 1, "rec5.zth");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_EQ(HeaderTime(work_ / "Out" / "REC5.ZTH"), "time=12-03-04,10:05:07.001");
}

// A recording triggered more than a sample before its first sample has no
// trigger field a recorder file can hold: the conversion fails, says why,
// and writes nothing.
TEST_F(DistmillRun, ARecordingTriggeredLongBeforeItsFirstSampleIsNoRecorderFileAndSaysWhy) {
  WriteFile(work_ / "early.cfg",
            "FEEDER,3\r\n1,1A,0D\r\n1,IL1,,,A,0.5,0,0,-32767,32767\r\n50\r\n1\r\n1000,4\r\n"
            "03/12/04,10:05:07.100000\r\n03/12/04,10:05:07.000000\r\nASCII\r\n");
  WriteFile(work_ / "early.dat", "1,0,10\r\n2,1000,20\r\n3,2000,30\r\n4,3000,40\r\n");
  fsys::create_directories(work_ / "Out");
  Job(2, "early.cfg", 0, "R0001.005");
  EXPECT_EQ(Run(), 1);
  const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_EQ(log.substr(log.rfind('\n')),
            "\n Can't convert input file C:\\WORK\\EARLY.CFG: the trigger lies 100 samples before the first sample, "
            "where a recorder file can put it at most 1 before")
      << log;
  EXPECT_TRUE(fsys::is_empty(work_ / "Out"));
}

TEST_F(DistmillRun, EqualTypesWriteNothing) {
  WriteFile(work_ / "fault.cfg", kCfg);
  WriteFile(work_ / "fault.dat", kDat);
  Job(2, "fault.cfg", 2, "other.cfg");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(fsys::exists(work_ / "Out"));
  EXPECT_FALSE(fsys::exists(work_ / "KLF_ERR.LOG"));
  // Neither type given: nothing to convert either.
  WriteFile(work_ / "KLF_CONV.INI", "INPUT_FILE=fault.cfg\r\nINPUT_PATH=C:\\Work\r\n");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(fsys::exists(work_ / "KLF_ERR.LOG"));
}

TEST_F(DistmillRun, MissingJobFileIsLogged) {
  EXPECT_NE(Run(), 0);
  const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_EQ(log.size() - log.rfind("\n Can't open file KLF_CONV.INI"), std::string("\n Can't open file KLF_CONV.INI").size());
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2);
}

TEST_F(DistmillRun, FailedConversionIsLoggedAndReported) {
  fsys::create_directories(work_ / "Out");
  Job(2, "none.cfg", 1, "none.zth");
  EXPECT_NE(Run(), 0);
  EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find(" Can't convert input file C:\\WORK\\NONE.CFG"), std::string::npos);
}

// The error log is Distmill's own file in the start folder: a link or a
// pipe someone put under its name is neither written through nor waited
// on; the run still ends and says by its code that it failed.
TEST_F(DistmillRun, TheErrorLogIsNotWrittenThroughALinkOrAPipe) {
  const fsys::path other = machine_.driveC() / "other.txt";
  for (const auto& c : tqv::testing::LinkAndPipe()) {
    SCOPED_TRACE(c.name);
    WriteFile(other, "kept");
    const fsys::path log = work_ / "KLF_ERR.LOG";
    fsys::remove(log);
    ASSERT_TRUE(c.plant(log, other));
    auto p = distmill_testing::StartDistmill(work_, environment_);
    ASSERT_TRUE(p.has_value());
    const bool ended = p->Wait(60000);
    if (!ended) p->Terminate(1);
    EXPECT_TRUE(ended) << "Distmill waits on the log";
    EXPECT_NE(p->ExitCode(), 0u);
    EXPECT_EQ(ReadFile(other), "kept");
    EXPECT_EQ(fsys::symlink_status(log).type(), c.stays);
  }
}

// A BINARY job whose Bundlex cannot convert fails with one log entry that
// says why after the input path, and leaves no job file in the start
// folder: no Bundlex there, a Bundlex that does not start (its libraries
// not found), one that fails, one that converts nothing.
TEST_F(DistmillRun, AFailedBinaryJobSaysWhyAndLeavesNoJobFile) {
  zx_testing::ComtradeShape shape;
  shape.segments = {{1000, 6}};
  shape.binary = true;
  const std::string cfg = zx_testing::ComtradeCfg(shape);
  const std::string dat = zx_testing::ComtradeDat(shape);
  WriteFile(work_ / "FAULT.CFG", cfg);
  WriteFile(work_ / "FAULT.DAT", dat);
  fsys::create_directories(work_ / "Out");
  Job(2, "fault.cfg", 1, "fault.zth");
  const fsys::path bundlex = work_ / "Bundlex";
  struct Case {
    const char* name;
    std::function<void()> place;
    const char* why;
  } cases[] = {
      {"no Bundlex", [] {}, ": C:\\WORK\\Bundlex.exe was not found"},
      {"a Bundlex that does not start",
       [&] {
         fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", bundlex);
         ASSERT_TRUE(tqv::process::SetRunPath(bundlex.string(), "/nowhere"));
       },
       ": C:\\WORK\\Bundlex.exe did not start (exit code 127)"},
      {"a Bundlex that fails",
       [&] {
         WriteFile(bundlex, "#!/bin/sh\nexit 1\n");
         fsys::permissions(bundlex, fsys::perms::owner_all);
       },
       ": C:\\WORK\\Bundlex.exe failed (its log: C:\\WORK\\Bundlex.log)"},
      {"a Bundlex that converts nothing",
       [&] {
         WriteFile(bundlex, "#!/bin/sh\nexit 0\n");
         fsys::permissions(bundlex, fsys::perms::owner_all);
       },
       ": C:\\WORK\\Bundlex.exe converted nothing"},
  };
  for (const Case& c : cases) {
    fsys::remove(bundlex);
    fsys::remove(work_ / "KLF_ERR.LOG");
    c.place();
    EXPECT_EQ(Run(), 1) << c.name;
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    const std::string entry = std::string(" Can't convert input file C:\\WORK\\FAULT.CFG") + c.why;
    EXPECT_EQ(log.size() - log.rfind(entry), entry.size()) << c.name << ": " << log;
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2) << c.name;
    EXPECT_FALSE(fsys::exists(work_ / "Bundlex.ini")) << c.name;
    EXPECT_EQ(tqv::testing::FileNames(work_ / "Out"), std::set<std::string>{}) << c.name;
  }
}

// A BINARY job whose turn at the start folder's job file does not come
// within its wait in line (made short here) names the job file another
// conversion holds in its log entry, and leaves that file to its holder.
TEST_F(DistmillRun, AJobFileHeldByAnotherConversionIsNamedInTheLog) {
  zx_testing::ComtradeShape shape;
  shape.segments = {{1000, 6}};
  shape.binary = true;
  WriteFile(work_ / "FAULT.CFG", zx_testing::ComtradeCfg(shape));
  WriteFile(work_ / "FAULT.DAT", zx_testing::ComtradeDat(shape));
  fsys::create_directories(work_ / "Out");
  Job(2, "fault.cfg", 1, "fault.zth");
  fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", work_ / "Bundlex");
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(work_.string(), "another conversion's job\r\n", 1000));
  tqv::testing::ScopedEnvironment shortWait("TQV_BUNDLEX_TURN_MS", "500");
  EXPECT_EQ(Run(), 1);
  const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
  const std::string entry =
      " Can't convert input file C:\\WORK\\FAULT.CFG: C:\\WORK\\Bundlex.ini was held by another conversion for 0.5 s";
  EXPECT_EQ(log.size() - log.rfind(entry), entry.size()) << log;
  EXPECT_EQ(ReadFile(work_ / "Bundlex.ini"), "another conversion's job\r\n");
  EXPECT_EQ(tqv::testing::FileNames(work_ / "Out"), std::set<std::string>{});
}

// What a conversion removes from the output folder is only what a killed
// run of its own writer left for the files it is about to write: the
// temporaries "<output file>.tmp-<pid>-XXXXXX" of a writer that has ended.
// A person's files and folders whose names merely look alike stay with what
// they hold, as do a running writer's temporary and another file's.
TEST_F(DistmillRun, OnlyTheTemporariesOfItsOwnOutputThatKilledRunsLeftGo) {
  fsys::create_directories(work_ / "Out");
  tqv::process::StartInfo quick;
  quick.program = "/bin/true";
  auto ended = tqv::process::Process::Start(quick);
  ASSERT_TRUE(ended && ended->Wait(10000));
  const std::string dead = std::to_string(ended->id());
  const std::string running = std::to_string(::getpid());
  const std::set<std::string> kept = {"Budget.tmp-2025-Q3.xlsx", "Budget.tmp-" + dead + "-Q3.xlsx",
                                      "OTHER.ZTH.tmp-" + dead + "-a1B2c3", "FAULT.ZTX.tmp-" + running + "-d4E5f6",
                                      "FAULT.ZTX.tmp-" + dead + "-x"};
  for (const std::string& name : kept) WriteFile(work_ / "Out" / name, "a person's, or another writer's");
  const std::vector<std::string> folders = {"photos.tmp-2024-summer", "FAULT.ZTH.tmp-" + dead + "-e7F8g9"};
  for (const std::string& folder : folders) WriteFile(work_ / "Out" / folder / "photo.jpg", "a person's photo");
  for (const std::string& name :
       std::vector<std::string>{"FAULT.ZTX.tmp-" + dead + "-a1B2c3", "FAULT.ZTH.tmp-" + dead + "-h1I2j3"})
    WriteFile(work_ / "Out" / name, "half written");
  ConvertTheSampleToNative();
  std::set<std::string> expected = kept;
  expected.insert({"FAULT.ZTH", "FAULT.ZTX"});
  expected.insert(folders.begin(), folders.end());
  EXPECT_EQ(tqv::testing::FileNames(work_ / "Out"), expected);
  for (const std::string& folder : folders)
    EXPECT_EQ(ReadFile(work_ / "Out" / folder / "photo.jpg"), "a person's photo") << folder;
  for (const std::string& name : kept) EXPECT_EQ(ReadFile(work_ / "Out" / name), "a person's, or another writer's");
}

// A field that must be a number and is not (a multiplier, a sample value):
// a format error of the input, logged as a conversion that failed, exit
// code 1 and nothing written; the same recording with numbers converts.
TEST_F(DistmillRun, ANumberFieldThatIsNoNumberFailsTheConversion) {
  fsys::create_directories(work_ / "Out");
  std::string cfg = kCfg;
  cfg.replace(cfg.find("0.01"), 4, "abc");
  std::string dat = kDat;
  dat.replace(dat.find("3,2000,300"), 10, "3,2000,3OO");
  const struct {
    const char* what;
    std::string cfg, dat;
    std::string why;
  } cases[] = {{"multiplier", cfg, kDat, "line 3 of the .CFG, field 6 (multiplier): \"abc\" is no number"},
               {"sample value", kCfg, dat, "a sample 3OO on data line 3 is no whole number"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove(work_ / "KLF_ERR.LOG");
    WriteFile(work_ / "fault.cfg", c.cfg);
    WriteFile(work_ / "fault.dat", c.dat);
    Job(2, "fault.cfg", 1, "fault.zth");
    EXPECT_EQ(Run(), 1);
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_EQ(log.substr(log.rfind('\n')), "\n Can't convert input file C:\\WORK\\FAULT.CFG: " + c.why) << log;
    EXPECT_TRUE(fsys::is_empty(work_ / "Out"));
  }
  WriteFile(work_ / "fault.cfg", kCfg);
  WriteFile(work_ / "fault.dat", kDat);
  EXPECT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
}

// The sample job of distmill/samples, in the folder it names (C:\DISTMILL),
// converts the sample recording to the native pair and logs nothing.
TEST_F(DistmillRun, TheSampleJobConvertsTheSampleRecording) {
  const fsys::path folder = machine_.driveC() / "DISTMILL";
  fsys::create_directories(folder / "NATIVE");
  for (const char* name : {"KLF_CONV.INI", "FAULT.CFG", "FAULT.DAT"})
    fsys::copy_file(tqv::testing::SourceDir() / "distmill" / "samples" / name, folder / name);
  ASSERT_EQ(distmill_testing::RunDistmill(folder), 0) << ReadFile(folder / "KLF_ERR.LOG");
  EXPECT_FALSE(fsys::exists(folder / "KLF_ERR.LOG"));
  EXPECT_NE(ReadFile(folder / "NATIVE" / "FAULT.ZTH").find("\n#1,id=IL1,InUse=1,"), std::string::npos);
  EXPECT_GT(fsys::file_size(folder / "NATIVE" / "FAULT.ZTX"), 0u);
}

// A conversion that writes a channel otherwise than the input holds it
// (a unit the native format has not, values beyond 16 bits) succeeds and
// logs one line for each such channel, naming the input, the channel and
// what was done.
TEST_F(DistmillRun, WhatTheOutputHoldsOtherwiseIsLoggedOnce) {
  WriteFile(work_ / "wide.cfg",
            "FEEDER,3\r\n3,3A,0D\r\n1,F,,,Hz,0.1,0,0,-99999,99999\r\n2,IL1,,,kA,0.0125,0,0,-99999,99999\r\n"
            "3,UL1,,,kV,0.01,0,0,-99999,99999\r\n50\r\n1\r\n1000,4\r\n12/03/04,10:05:07.000000\r\n"
            "12/03/04,10:05:07.002000\r\nASCII\r\n");
  WriteFile(work_ / "wide.dat", "1,0,500,100,70000\r\n2,1000,501,-100,-65536\r\n3,2000,499,0,3\r\n"
                                "4,3000,500,0,-3\r\n");
  fsys::create_directories(work_ / "Out");
  Job(2, "wide.cfg", 1, "wide.zth");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
  std::vector<std::string> lines;
  for (size_t at = log.find("\n "); at != std::string::npos; at = log.find("\n ", at + 1))
    lines.push_back(log.substr(at + 2, log.find('\n', at + 2) - at - 2));
  const std::vector<std::string> expected = {
      "C:\\WORK\\WIDE.CFG: Channel 1 \"F\": its unit \"Hz\" is none of the native format's (A, kV); written as kV, "
      "its values divided by 1000",
      "C:\\WORK\\WIDE.CFG: Channel 3 \"UL1\": its values need more than 16 bits; written in steps of 3 of its raw "
      "units (0.03 kV), each value rounded to the nearest step"};
  EXPECT_EQ(lines, expected) << log;
  EXPECT_TRUE(fsys::exists(work_ / "Out" / "WIDE.ZTX"));
}

// Every refusal says why after the input's path, in the user's words: how
// many samples the .DAT holds, a sample that is no whole number, a revision
// or time form not read, a value a recorder file cannot hold (the writer's
// own refusal, not a file error of the system), a COMTRADE job that names
// the .DAT.
TEST_F(DistmillRun, ARefusalSaysWhyAfterThePath) {
  fsys::create_directories(work_ / "Out");
  const auto with = [](std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
  };
  const std::string kIn = " Can't convert input file C:\\WORK\\";
  const struct {
    const char* what;
    std::string cfg, dat;
    int outType;
    std::string inFile, outFile, entry;
  } cases[] = {
      {"a short .DAT", kCfg, std::string(kDat).substr(0, std::string(kDat).find("6,5000")), 1, "fault.cfg",
       "fault.zth", kIn + "FAULT.CFG: the .DAT holds 5 of 6 samples"},
      {"a real sample", kCfg, with(kDat, "3,2000,300", "3,2000,0.75"), 1, "fault.cfg", "fault.zth",
       kIn + "FAULT.CFG: a sample 0.75 on data line 3 is no whole number"},
      {"revision 2013", with(kCfg, "FEEDER,3", "FEEDER,3,2013"), kDat, 1, "fault.cfg", "fault.zth",
       kIn + "FAULT.CFG: COMTRADE 2013 is not read"},
      {"time stamps only", with(kCfg, "50\r\n1\r\n1000,6\r\n", "50\r\n0\r\n"), kDat, 1, "fault.cfg",
       "fault.zth", kIn + "FAULT.CFG: the time stamps give the time (nrates=0), which is not read"},
      {"beyond 16 bits", kCfg, with(kDat, "1,0,100,-10", "1,0,100,-70000"), 0, "fault.cfg", "R0001.001",
       kIn + "FAULT.CFG: channel 2 (IL1) holds -70000 at sample 1, beyond the 16 bits of a recorder file"},
      {"the .DAT named", kCfg, kDat, 1, "fault.dat", "fault.zth",
       kIn + "FAULT.DAT: a COMTRADE recording is named by its .CFG (FAULT.CFG), not its .DAT"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove(work_ / "KLF_ERR.LOG");
    WriteFile(work_ / "fault.cfg", c.cfg);
    WriteFile(work_ / "fault.dat", c.dat);
    Job(2, c.inFile, c.outType, c.outFile);
    EXPECT_EQ(Run(), 1);
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_EQ(log.substr(log.rfind('\n') + 1), c.entry) << log;
    EXPECT_TRUE(fsys::is_empty(work_ / "Out"));
    EXPECT_EQ(tqv::testing::FileNames(work_), (std::set<std::string>{"KLF_CONV.INI", "KLF_ERR.LOG", "Out",
                                                                     "fault.cfg", "fault.dat"}));
  }
}

// A recording whose .DAT is not there or is empty converts to nothing
// (before: exit 0 and a recording of zeros): the run fails with why, and
// nothing is written.
TEST_F(DistmillRun, ARecordingWithoutItsSamplesConvertsToNothing) {
  fsys::create_directories(work_ / "Out");
  const std::string kIn = " Can't convert input file C:\\WORK\\FAULT.CFG: ";
  const struct {
    const char* what;
    int bytes;  // of the .DAT; -1: none
    std::string entry;
  } cases[] = {
      {"no .DAT", -1, kIn + "the .DAT (FAULT.DAT) is not there: without it the recording has no samples"},
      {"an empty .DAT", 0, kIn + "the .DAT (FAULT.DAT) is empty, where the .CFG gives 6 samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove(work_ / "KLF_ERR.LOG");
    fsys::remove(work_ / "fault.dat");
    WriteFile(work_ / "fault.cfg", kCfg);
    if (c.bytes == 0) WriteFile(work_ / "fault.dat", "");
    Job(2, "fault.cfg", 1, "fault.zth");
    EXPECT_EQ(Run(), 1);
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_EQ(log.substr(log.rfind('\n') + 1), c.entry) << log;
    EXPECT_TRUE(fsys::is_empty(work_ / "Out"));
  }
}

// What the reader found the recording to say beside its samples is
// logged once each, naming the input, and the conversion goes on: samples
// marked as missing (read as the sample before), time stamps that
// disagree with the rates (not read).
TEST_F(DistmillRun, WhatTheReadingFoundIsLoggedOnce) {
  fsys::create_directories(work_ / "Out");
  WriteFile(work_ / "miss.cfg",
            "FEEDER,3,1999\r\n2,2A,0D\r\n1,UL1,,,kV,0.01,0,0,-99999,99999,1,1,P\r\n"
            "2,IL1,,,A,0.5,0,0,-99999,99999,1,1,P\r\n50\r\n2\r\n1000,3\r\n500,5\r\n"
            "12/03/04,10:05:07.000000\r\n12/03/04,10:05:07.002000\r\nASCII\r\n1\r\n");
  WriteFile(work_ / "miss.dat", "1,0,100,-10\r\n2,1000,99999,-20\r\n3,2000,300,-30\r\n4,4000,-100,10\r\n"
                                "5,6000,-200,20\r\n");
  Job(2, "miss.cfg", 1, "miss.zth");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
  std::vector<std::string> lines;
  for (size_t at = log.find("\n "); at != std::string::npos; at = log.find("\n ", at + 1))
    lines.push_back(log.substr(at + 2, log.find('\n', at + 2) - at - 2));
  const std::vector<std::string> expected = {
      "C:\\WORK\\MISS.CFG: 1 sample of the .DAT holds the missing-data marker 99999: analogue channel 1 (UL1) 1, "
      "from sample 2 to 2; each is read as the sample before it (at the start, as the first one after it) and "
      "marked as made up",
      "C:\\WORK\\MISS.CFG: the time stamps of the .DAT are not read: data line 4 is stamped 4000 microseconds, "
      "where the rates place it at 3000 (more than half a sample, 500 microseconds, apart)"};
  EXPECT_EQ(lines, expected) << log;
  EXPECT_TRUE(fsys::exists(work_ / "Out" / "MISS.ZTX"));
}

// A job file or a file of the recording that is a pipe or a device ends
// the run at once with why, never waits on it or reads it: the run ends
// within seconds, and /dev/zero named as the .CFG costs no memory.
TEST_F(DistmillRun, APipeOrADeviceNamedAsAFileEndsTheRunAtOnceWithWhy) {
  fsys::create_directories(work_ / "Out");
  const auto pipe = [this](const char* name) {
    fsys::remove(work_ / name);
    ASSERT_EQ(::mkfifo((work_ / name).c_str(), 0600), 0);
  };
  const std::string kIn = " Can't convert input file C:\\WORK\\FAULT.CFG: ";
  const struct {
    const char* what;
    std::function<void()> make;
    std::string entry;
  } cases[] = {
      {"the job file", [&] { pipe("KLF_CONV.INI"); }, " Can't open file KLF_CONV.INI: it is a pipe, not a file"},
      {"the .CFG", [&] { pipe("FAULT.CFG"); }, kIn + "the .CFG is a pipe, not a file"},
      {"the .DAT", [&] { pipe("FAULT.DAT"); }, kIn + "the .DAT is a pipe, not a file"},
      {"the .HDR", [&] { pipe("FAULT.HDR"); }, kIn + "the .HDR is a pipe, not a file"},
      {"/dev/zero as the .CFG",
       [&] {
         fsys::remove(work_ / "FAULT.CFG");
         fsys::create_symlink("/dev/zero", work_ / "FAULT.CFG");
       },
       kIn + "the .CFG is a device, not a file"},
      {"a sparse gigabyte as the .CFG",
       [&] { fsys::resize_file(work_ / "FAULT.CFG", std::uintmax_t{1} << 30); },
       kIn + "the .CFG holds 1073741824 bytes, more than such a file can (4194304)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    for (const char* name : {"FAULT.CFG", "FAULT.DAT", "FAULT.HDR", "KLF_CONV.INI", "KLF_ERR.LOG"})
      fsys::remove(work_ / name);
    WriteFile(work_ / "FAULT.CFG", kCfg);
    WriteFile(work_ / "FAULT.DAT", kDat);
    Job(2, "fault.cfg", 1, "fault.zth");
    c.make();
    auto p = distmill_testing::StartDistmill(work_);
    ASSERT_TRUE(p);
    if (!p->Wait(10000)) {
      p->Terminate(9);
      ADD_FAILURE() << "Distmill waits on what is named";
      continue;
    }
    EXPECT_EQ(p->ExitCode(), 1u);
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_EQ(log.substr(log.rfind('\n') + 1), c.entry) << log;
    EXPECT_TRUE(fsys::is_empty(work_ / "Out"));
  }
  // The largest of the runs waited for (all of them small).
  rusage children{};
  ASSERT_EQ(::getrusage(RUSAGE_CHILDREN, &children), 0);
  EXPECT_LT(children.ru_maxrss, 300L * 1024) << "kB";
}

// The help a person asks for names what a job file holds and what a run
// answers: every key, the format numbers, where Bundlex lies, the form of
// COMTRADE written, equal types, the exit codes and the message of a
// failed conversion.
TEST_F(DistmillRun, HelpNamesTheJobFileAndTheAnswers) {
  const tqv::testing::ProgramRun run = tqv::testing::RunProgram((tqv::testing::BuildBin() / "Distmill").string(),
                                                                {"--help"}, {}, 20000, work_.string());
  ASSERT_EQ(run.exitCode, 0) << run.output;
  for (const char* word : {"KLF_CONV.INI", "KLF_ERR.LOG", "INPUT_FILE=", "INPUT_PATH=", "INPUT_TYPE=", "OUTPUT_FILE=",
                           "OUTPUT_PATH=", "OUTPUT_TYPE=", "0 binary recorder", "1 native", "2 COMTRADE",
                           "Equal types", "1991 form", "Bundlex", "Bundlex.ini", "Exit code 0",
                           "Can't convert input file"})
    EXPECT_NE(run.standardOutput.find(word), std::string::npos) << word << "\n" << run.standardOutput;
  EXPECT_FALSE(fsys::exists(work_ / "KLF_ERR.LOG"));
}

// Distmill started in the work folder as RunDistmill starts it, with
// `prepare` done in its process first (false: the preparation could not
// be made, -2 comes back); its exit code, -1 when it did not end in time.
int RunPrepared(const fsys::path& work, const std::function<bool()>& prepare) {
  const std::string program = (tqv::testing::BuildBin() / "Distmill").string();
  const pid_t child = ::fork();
  if (child < 0) return -1;
  if (child == 0) {
    if (::chdir(work.c_str()) != 0 || !prepare()) ::_exit(250);
    ::execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    ::_exit(251);
  }
  int status = 0;
  for (int i = 0; i < 6000; ++i) {
    if (::waitpid(child, &status, WNOHANG) == child)
      return WIFEXITED(status) ? (WEXITSTATUS(status) == 250 ? -2 : WEXITSTATUS(status)) : 128 + WTERMSIG(status);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, &status, 0);
  return -1;
}

// The file rights hold for the program even when the tests run as root:
// it goes without the capabilities that pass over them.
bool WithoutFileRightOverrides() {
  if (::geteuid() != 0) return true;
  for (int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
    if (::prctl(PR_CAPBSET_DROP, cap, 0, 0, 0) != 0) return false;
  return true;
}

// A file system of 64 KiB of its own over `folder`, in a mount namespace
// of the process (as root, or in a user namespace of its own).
bool SmallFileSystemOver(const fsys::path& folder) {
  if (::geteuid() != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
    auto put = [](const char* file, const std::string& text) {
      const int fd = ::open(file, O_WRONLY);
      const bool ok = fd >= 0 && ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
      if (fd >= 0) ::close(fd);
      return ok;
    };
    if (!put("/proc/self/setgroups", "deny") || !put("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !put("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1"))
      return false;
  } else if (::unshare(CLONE_NEWNS) != 0) {
    return false;
  }
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount("tmpfs", folder.c_str(), "tmpfs", 0, "size=64k") == 0;
}

// A write that fails is logged with its cause and the output as the job
// file names it: a folder without the right to write, a file larger than
// the process may write, a full file system. Nothing of the output stays.
TEST_F(DistmillRun, AFailedWriteIsLoggedWithItsCauseAndTheOutputPath) {
  // About 2.6 MB of samples: the output outgrows every limit below.
  std::string dat;
  for (int i = 1; i <= 100000; ++i)
    dat += std::to_string(i) + "," + std::to_string(i * 1000) + "," + std::to_string(i % 300) + ",-" +
           std::to_string(i % 200) + "," + std::to_string(i % 2) + "\r\n";
  std::string cfg = kCfg;
  cfg.replace(cfg.find("1000,6\r\n"), 8, "1000,100000\r\n");
  WriteFile(work_ / "big.cfg", cfg);
  WriteFile(work_ / "big.dat", dat);
  const fsys::path out = work_ / "Out";
  const struct {
    const char* what;
    std::function<bool()> prepare;
    std::string cause;
  } cases[] = {
      {"read-only folder",
       [&] {
         ::chmod(out.c_str(), 0555);
         return WithoutFileRightOverrides();
       },
       "Access is denied."},
      {"file size limit",
       [] {
         ::signal(SIGXFSZ, SIG_IGN);
         const rlimit limit{256 << 10, 256 << 10};
         return ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
       },
       "The file size exceeds the limit allowed and cannot be saved."},
      {"full file system", [&] { return SmallFileSystemOver(out); }, "There is not enough space on the disk."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fsys::remove(work_ / "KLF_ERR.LOG");
    fsys::create_directories(out);
    fsys::permissions(out, fsys::perms::all);
    Job(2, "big.cfg", 1, "big.zth");
    const int code = RunPrepared(work_, c.prepare);
    fsys::permissions(out, fsys::perms::owner_all);
    if (code == -2) {
      std::cout << "[ SKIPPED  ] " << c.what << ": the test cannot make that condition here\n";
      continue;
    }
    EXPECT_NE(code, 0);
    const std::string log = ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_NE(log.find("Can't convert input file C:\\WORK\\BIG.CFG: cannot write C:\\WORK\\OUT\\BIG.ZTH: " +
                       c.cause),
              std::string::npos)
        << log;
    EXPECT_TRUE(fsys::is_empty(out)) << tqv::testing::FileNames(out).size();
  }
}

// A run of another machine's view of the processes (in a pid namespace of
// its own, as in a container sharing the folder) sees no process of this
// one's id: a save of the same output at work here keeps its temporary and
// comes whole into place after the conversion.
TEST_F(DistmillRun, ASaveAtWorkThatTheRunCannotSeeKeepsItsTemporary) {
  WriteFile(work_ / "fault.cfg", kCfg);
  WriteFile(work_ / "fault.dat", kDat);
  fsys::create_directories(work_ / "Out");
  Job(2, "fault.cfg", 1, "fault.zth");
  tqv::fs::AtomicFile saving(std::string_view("C:\\Work\\Out\\FAULT.ZTX"));
  ASSERT_TRUE(saving.ok());
  ASSERT_TRUE(saving.Write("a save at work, "));
  const int rc = RunPrepared(work_, [] {
    // Distmill is the first process of a pid namespace of its own; the
    // process started here waits for it and ends with its exit code.
    if (::unshare(::geteuid() == 0 ? CLONE_NEWPID : CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(77);
    const pid_t run = ::fork();
    if (run < 0) return false;
    if (run == 0) return true;
    int status = 0;
    ::waitpid(run, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
  });
  if (rc == 77) GTEST_SKIP() << "no pid namespace of its own can be made here";
  ASSERT_EQ(rc, 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_TRUE(fsys::exists(work_ / "Out" / "FAULT.ZTH"));
  ASSERT_TRUE(saving.Write("written whole"));
  EXPECT_TRUE(saving.Commit()) << GetLastError();
  EXPECT_EQ(ReadFile(work_ / "Out" / "FAULT.ZTX"), "a save at work, written whole");
  EXPECT_EQ(tqv::testing::FileNames(work_ / "Out"), (std::set<std::string>{"FAULT.ZTH", "FAULT.ZTX"}));
}

TEST_F(DistmillRun, TimeStampPath) {
  WriteFile(work_ / "REC042.dat", Stamp());
  WriteFile(work_ / "dist000.zth", "[HEADER]\r\nTime=x\r\nttot=0\r\nRecording=0\r\n");
  WriteFile(work_ / "REC042.SMP", std::string("\x12\x34\x56\x78", 4));
  // Both formats native: the time-stamp files become the native pair.
  WriteFile(work_ / "KLF_CONV.INI", "INPUT_FILE=REC042.DAT\r\nINPUT_PATH=C:\\Work\r\nINPUT_TYPE=1\r\n"
                                    "OUTPUT_FILE=REC042.SMP\r\nOUTPUT_PATH=C:\\Work\r\nOUTPUT_TYPE=1\r\n");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_EQ(ReadFile(work_ / "040312_100507250_042.zth"),
            "[HEADER]\r\nTime=12-03-04,10:05:07.250!   This disturbance is collected by KRT 740 1.2-00\r\n"
            "ttot=1500!   Total recording time\r\nRecording=42!        Disturbance number, numbering in DOLV/PEKA\r\n");
  EXPECT_EQ(ReadFile(work_ / "040312_100507250_042.ztx"), std::string("\x34\x12\x78\x56", 4));
  // The recorder's files go once the native pair is written.
  EXPECT_FALSE(fsys::exists(work_ / "REC042.dat"));
  EXPECT_FALSE(fsys::exists(work_ / "REC042.SMP"));

  // The header name taken: ends without a log entry, inputs kept.
  WriteFile(work_ / "REC042.dat", Stamp());
  WriteFile(work_ / "REC042.SMP", "xx");
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(fsys::exists(work_ / "REC042.dat"));
  EXPECT_FALSE(fsys::exists(work_ / "KLF_ERR.LOG"));
}

TEST_F(DistmillRun, TimeStampPathKeepsInputsWhenTheConversionFails) {
  WriteFile(work_ / "REC042.dat", Stamp());
  WriteFile(work_ / "dist000.zth", "not a header\r\n");
  WriteFile(work_ / "REC042.SMP", "abcd");
  // The output folder does not exist: the conversion fails.
  WriteFile(work_ / "KLF_CONV.INI", "INPUT_FILE=REC042.DAT\r\nINPUT_PATH=C:\\Work\r\nINPUT_TYPE=1\r\n"
                                    "OUTPUT_FILE=REC042.SMP\r\nOUTPUT_PATH=C:\\Work\\Missing\r\nOUTPUT_TYPE=2\r\n");
  EXPECT_NE(Run(), 0);
  EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find("Can't convert input file C:\\WORK\\040312_100507250_042.zth"),
            std::string::npos);
  EXPECT_EQ(ReadFile(work_ / "REC042.dat"), Stamp());
  EXPECT_EQ(ReadFile(work_ / "REC042.SMP"), "abcd");

  // Missing pieces of the time-stamp path are logged.
  fsys::remove(work_ / "KLF_ERR.LOG");
  fsys::remove(work_ / "040312_100507250_042.zth");
  fsys::remove(work_ / "dist000.zth");
  EXPECT_NE(Run(), 0);
  EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find("Can't copy input file"), std::string::npos);
  fsys::remove(work_ / "REC042.dat");
  EXPECT_NE(Run(), 0);
  EXPECT_NE(ReadFile(work_ / "KLF_ERR.LOG").find("Can't open input file"), std::string::npos);
}

TEST_F(DistmillRun, ATimeStampJobThatFailedConvertsWhenRunAgain) {
  // A native recording of 1500 samples (the stamp's total time): the
  // template names one channel, the recorder's sample file holds constant
  // blocks as big-endian words.
  std::string ztx;
  for (int at = 0; at < 1500; at += 256) {
    const int n = std::min(256, 1500 - at);
    ztx += std::string{5, static_cast<char>(n - 1), static_cast<char>(at / 256), 0};
  }
  std::string recorder = ztx;
  for (size_t i = 0; i + 1 < recorder.size(); i += 2) std::swap(recorder[i], recorder[i + 1]);
  auto inputs = [&] {
    WriteFile(work_ / "REC042.dat", Stamp());
    WriteFile(work_ / "REC042.SMP", recorder);
  };
  auto job = [&](const std::string& out) {
    WriteFile(work_ / "KLF_CONV.INI", "INPUT_FILE=REC042.DAT\r\nINPUT_PATH=C:\\Work\r\nINPUT_TYPE=1\r\n"
                                      "OUTPUT_FILE=REC042.SMP\r\nOUTPUT_PATH=C:\\Work\\" + out + "\r\nOUTPUT_TYPE=2\r\n");
  };
  WriteFile(work_ / "dist000.zth",
            "Time=x\r\nttot=0\r\nRecording=0\r\nSampleRate=1000\r\n+AnalogueChannels\r\n"
            "#1,id=U1,Type=0,Prim=110,Sec=1,Res=0.01\r\n-AnalogueChannels\r\n");
  const auto header = work_ / "040312_100507250_042.zth";
  const auto samples = work_ / "040312_100507250_042.ztx";

  // The output folder is missing: the run fails and takes back what it wrote.
  inputs();
  job("Out");
  EXPECT_NE(Run(), 0);
  EXPECT_FALSE(fsys::exists(header));
  EXPECT_FALSE(fsys::exists(samples));
  EXPECT_EQ(ReadFile(work_ / "REC042.SMP"), recorder);

  // Run again once the folder is there: converted, and only then the
  // recorder's files go.
  fsys::create_directories(work_ / "Out");
  EXPECT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_EQ(tqv::testing::FileNames(work_ / "Out"), (std::set<std::string>{"040312_100507250_042.CFG",
                                                                        "040312_100507250_042.DAT"}));
  EXPECT_EQ(ReadFile(samples), ztx);
  EXPECT_FALSE(fsys::exists(work_ / "REC042.dat"));
  EXPECT_FALSE(fsys::exists(work_ / "REC042.SMP"));

  // A header that a stopped run left without its converted recording is
  // made anew and converted.
  inputs();
  WriteFile(header, "left by a stopped run");
  fsys::remove(samples);
  fsys::create_directories(work_ / "Out2");
  job("Out2");
  EXPECT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_TRUE(fsys::exists(work_ / "Out2" / "040312_100507250_042.CFG"));
  EXPECT_EQ(ReadFile(header).rfind("Time=12-03-04,10:05:07.250!", 0), 0u);
  EXPECT_FALSE(fsys::exists(work_ / "REC042.dat"));
}

}  // namespace
