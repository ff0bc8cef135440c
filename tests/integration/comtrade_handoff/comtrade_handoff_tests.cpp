// Binary COMTRADE data read through a Bundlex process, the real program and
// the small stand-in alike: the user's files stay as they were and nothing is
// left behind.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/bundlex_job_turn.h"
#include "platform/fs/file_turn.h"
#include "platform/machine/machine.h"
#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "zentrix/records/bundlex_handoff.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_text.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::FileTree;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

void Le(std::string& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b += static_cast<char>((v >> (8 * i)) & 0xFF);
}

class ComtradeHandoff : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    ZXstoreReset();
    start_ = machine_.root() / "zentrix";
    user_ = machine_.root() / "recordings";
    fsys::create_directories(start_);
    fsys::create_directories(user_);
    ZXbundlexSetFolder(start_.string() + "/");
    ZXbundlexSetWait(30000);
    ZXbundlexSetTurnWait(30000);
    // 2 analogue and 18 digital channels (two digital words), 3 samples.
    WriteFile(user_ / "Fault.CFG", "STATION,DEV,1999\r\n20,2A,18D\r\n1,IA,,,A,0.5,0,0,-32767,32767\r\n"
                                   "2,VA,,,kV,0.01,0,0,-32767,32767\r\n" + Digitals() + "50\r\n1\r\n1000,3\r\n"
                                   "01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.001000\r\nBINARY\r\n1\r\n");
    std::string dat;
    const int a[3][2] = {{-2, 100}, {-32768, 32767}, {7, -7}};
    for (int s = 0; s < 3; ++s) {
      Le(dat, s + 1, 4);
      Le(dat, s * 1000, 4);
      Le(dat, static_cast<std::uint16_t>(a[s][0]), 2);
      Le(dat, static_cast<std::uint16_t>(a[s][1]), 2);
      Le(dat, s == 1 ? 0x8001 : 0, 2);  // channels 1 and 16
      Le(dat, s == 2 ? 0x0002 : 0, 2);  // channel 18
    }
    WriteFile(user_ / "Fault.DAT", dat);
  }
  void TearDown() override {
    ZXstoreReset();
    // A test's host hooks hold its own locals: left in place, a later
    // conversion that waits more than a moment calls them on a dead frame.
    ZXhostReset();
    ZXbundlexSetFolder("");
    ZXbundlexSetWait(ZX_BUNDLEX_WAIT_MS);
    ZXbundlexSetTurnWait(ZX_BUNDLEX_TURN_MS);
  }
  static std::string Digitals() {
    std::string s;
    for (int i = 1; i <= 18; ++i) s += std::to_string(i) + ",D" + std::to_string(i) + ",0\r\n";
    return s;
  }
  void InstallBundlex(const char* program) {
    // The stand-in is a test program (build/tests); Bundlex is the build's.
    const fsys::path folder = std::string_view(program) == "fake_bundlex" ? tqv::testing::TestProgramsDir()
                                                                           : tqv::testing::BuildBin();
    fsys::copy_file(folder / program, start_ / "Bundlex", fsys::copy_options::overwrite_existing);
  }
  std::vector<int> Raw(int channel, bool digital) {
    std::vector<int> v(3), flags(3);
    int delivered = 0;
    if (digital)
      EXPECT_EQ(ZXdigGetRaw(1, channel, 1, 3, 1, delivered, v.data(), flags.data()), 0);
    else
      EXPECT_EQ(ZXanaGetRaw(1, channel, 1, 3, 1, delivered, v.data(), flags.data()), 0);
    v.resize(delivered);
    return v;
  }
  bool TempIsClean() {
    auto temp = machine_.driveC() / "Temp";
    if (!fsys::exists(temp)) return true;
    for (const auto& e : fsys::directory_iterator(temp))
      if (e.path().filename().string().rfind("ZXC", 0) == 0) return false;
    return true;
  }

  // The processes this one started that are still there (ended ones not
  // yet reaped included).
  static std::vector<DWORD> Children() {
    std::vector<DWORD> out;
    for (DWORD pid : tqv::process::ProcessIds())
      if (tqv::process::ParentProcessId(pid) == static_cast<DWORD>(::getpid())) out.push_back(pid);
    return out;
  }
  // The files this process holds open that no longer have a name.
  static std::vector<std::string> RemovedFilesHeld() {
    std::vector<std::string> out;
    for (const auto& e : fsys::directory_iterator("/proc/self/fd")) {
      std::error_code ec;
      const std::string target = fsys::read_symlink(e.path(), ec).string();
      if (!ec && target.ends_with(" (deleted)")) out.push_back(target);
    }
    return out;
  }

  fsys::path start_, user_;
};

class HandoffThrough : public ComtradeHandoff, public ::testing::WithParamInterface<const char*> {};

TEST_P(HandoffThrough, BinaryDataIsReadAndTheUserFilesStay) {
  InstallBundlex(GetParam());
  const auto before = FileTree(user_);
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(Raw(1, false), (std::vector<int>{-2, -2, 7}));  // -32768 marks a missing sample
  EXPECT_EQ(Raw(2, false), (std::vector<int>{100, 32767, -7}));
  EXPECT_EQ(Raw(1, true), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Raw(16, true), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(Raw(17, true), (std::vector<int>{0, 0, 0}));
  EXPECT_EQ(Raw(18, true), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_FALSE(fsys::exists(user_ / "TmpFile.dat"));
  EXPECT_TRUE(TempIsClean());
  // The job file Bundlex read; Bundlex logged nothing and left nothing else
  // in its folder.
  std::string job = ReadFile(start_ / "Bundlex.ini");
  EXPECT_EQ(job.rfind("! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\nZipMode=3\r\nZipFileName=", 0), 0u);
  EXPECT_NE(job.find("\r\nFileFilter=*.*\r\nSourceDir=Not used\r\n"), std::string::npos);
  EXPECT_NE(job.find("! TempDir=Directory for Temporary storage of Zip Files\r\n"), std::string::npos);
  for (const auto& e : fsys::directory_iterator(start_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "Bundlex" || name == "Bundlex.ini") << name;
  }
}

// The 1999 form's marker of a missing sample in 16-bit BINARY data,
// -32768, is no value: the sample reads as the one before it, flagged as
// made up, and the open says so once (before: -32768 read as a value).
TEST_P(HandoffThrough, TheMissingDataMarkerOfBinaryDataIsReadAsTheSampleBefore) {
  InstallBundlex(GetParam());
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  std::vector<int> v(3), flags(3);
  int delivered = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 1, 1, 3, 1, delivered, v.data(), flags.data()), 0);
  EXPECT_EQ(v, (std::vector<int>{-2, -2, 7}));
  EXPECT_EQ(flags, (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(ZXsetOpenNotes(),
            (std::vector<std::string>{
                "1 sample of the .DAT holds the missing-data marker -32768: analogue channel 1 (IA) 1, from sample 2 "
                "to 2; each is read as the sample before it (at the start, as the first one after it) and marked as "
                "made up"}));
}

// A BINARY .DAT of more sample records than the configuration gives: the
// samples it gives are read, and the open says how many more the file
// holds, which are not (before: they were dropped without a word).
TEST_P(HandoffThrough, SamplesOfBinaryDataBeyondWhatTheCfgGivesAreSaid) {
  InstallBundlex(GetParam());
  std::string cfg = ReadFile(user_ / "Fault.CFG");
  const size_t rate = cfg.find("1000,3\r\n");
  ASSERT_NE(rate, std::string::npos);
  WriteFile(user_ / "Fault.CFG", cfg.replace(rate, 6, "1000,2"));
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  ZXrecord* rec = nullptr;
  int count = 0, ids[3] = {};
  ASSERT_EQ(ZXsetGetRecords(1, count, ids), 0);
  ASSERT_EQ(ZXrecLookup(ids[0], rec), 1);
  EXPECT_EQ(rec->recordedCount, 2);
  std::vector<int> v(2), flags(2);
  int delivered = 0;
  ASSERT_EQ(ZXanaGetRaw(1, 2, 1, 2, 1, delivered, v.data(), flags.data()), 0);
  EXPECT_EQ(v, (std::vector<int>{100, 32767}));
  const std::vector<std::string> notes = ZXsetOpenNotes();
  ASSERT_FALSE(notes.empty());
  EXPECT_EQ(notes[0], "the BINARY .DAT holds 1 sample after sample 2, the last the .CFG gives: it is not read");
}

// The user's data file is only read: it keeps its inode, its one name and
// its change time (a second name, made and removed, changes the last two).
TEST_P(HandoffThrough, TheUsersDataFileKeepsItsInodeItsOneNameAndItsChangeTime) {
  InstallBundlex(GetParam());
  const fsys::path dat = user_ / "Fault.DAT";
  struct stat before {}, after {};
  ASSERT_EQ(::stat(dat.c_str(), &before), 0);
  // Until the clock the file system stamps with has passed the file's change
  // time, a change would not show.
  ASSERT_TRUE(tqv::testing::WaitUntil([&] {
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME_COARSE, &now);
    return now.tv_sec > before.st_ctim.tv_sec ||
           (now.tv_sec == before.st_ctim.tv_sec && now.tv_nsec > before.st_ctim.tv_nsec);
  }, 5000));
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  ASSERT_EQ(::stat(dat.c_str(), &after), 0);
  EXPECT_EQ(after.st_ino, before.st_ino);
  EXPECT_EQ(after.st_nlink, 1u);
  EXPECT_EQ(after.st_ctim.tv_sec, before.st_ctim.tv_sec);
  EXPECT_EQ(after.st_ctim.tv_nsec, before.st_ctim.tv_nsec);
}

// What the hand-off made is gone when the open returns, removed by this
// process: no process of its own is left to hold a scratch file, and none of
// its descriptors names a removed file (the disk space is back).
TEST_P(HandoffThrough, TheScratchFilesAreGoneWhenTheOpenReturns) {
  InstallBundlex(GetParam());
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_TRUE(TempIsClean());
  EXPECT_EQ(Children(), std::vector<DWORD>{});
  EXPECT_EQ(RemovedFilesHeld(), std::vector<std::string>{});
}

// The BINARY form's time stamp is a 4-byte unsigned number of microseconds
// (of the time multiplier), which Bundlex writes as it reads it, signed: a
// recording longer than 2^31 microseconds (here one sample a second, 2,200
// of them) has stamps past 2147483647 that Bundlex's text gives negative.
// They are where the rates place their samples, so the open says nothing
// of them, as it says nothing of the same recording in ASCII; a stamp that
// disagrees is still said, with its unsigned value.
TEST_P(HandoffThrough, BinaryStampsPast2To31AreReadAsTheUnsignedNumbersTheyAre) {
  InstallBundlex(GetParam());
  constexpr std::uint32_t kSamples = 2200;
  const std::string cfg = "STATION,DEV,1999\r\n1,1A,0D\r\n1,IA,,,A,0.5,0,0,-32767,32767\r\n50\r\n1\r\n1," +
                          std::to_string(kSamples) + "\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:31.000000\r\n";
  const auto dat = [&](std::uint32_t lastStampLate) {
    std::string d;
    for (std::uint32_t s = 0; s < kSamples; ++s) {
      Le(d, s + 1, 4);
      Le(d, s * 1000000u + (s + 1 == kSamples ? lastStampLate : 0u), 4);
      Le(d, s % 100, 2);
    }
    return d;
  };
  const struct {
    const char* form;
    std::uint32_t late;
    std::vector<std::string> notes;
  } cases[] = {
      {"BINARY", 0, {}},
      {"ASCII", 0, {}},
      {"BINARY", 1000000,
       {"the time stamps of the .DAT are not read: data line 2200 is stamped 2200000000 microseconds, where the "
        "rates place it at 2199000000 (more than half a sample, 500000 microseconds, apart)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.form) + " " + std::to_string(c.late));
    std::string data = dat(c.late);
    if (std::string_view(c.form) == "ASCII") {
      // The same samples as the standard's ASCII lines, stamps unsigned.
      data.clear();
      for (std::uint32_t s = 0; s < kSamples; ++s)
        data += std::to_string(s + 1) + "," + std::to_string(std::uint64_t{s} * 1000000u) + "," +
                std::to_string(s % 100) + "\r\n";
    }
    WriteFile(user_ / "Long.CFG", cfg + c.form + "\r\n1\r\n");
    WriteFile(user_ / "Long.DAT", data);
    ASSERT_EQ(ZXsetOpen(1, "Long.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
    EXPECT_EQ(ZXsetOpenNotes(), c.notes);
    std::vector<int> v(kSamples), flags(kSamples);
    int delivered = 0;
    ASSERT_EQ(ZXanaGetRaw(1, 1, 1, kSamples, 1, delivered, v.data(), flags.data()), 0);
    ASSERT_EQ(delivered, static_cast<int>(kSamples));
    for (std::uint32_t s = 0; s < kSamples; ++s) EXPECT_EQ(v[s], static_cast<int>(s % 100)) << s;
    ZXsetClose(1);
  }
}

// The type line is BINARY to the reader and to the real Bundlex alike: in
// any letter case, with blanks around it (before: "BINARY " was BINARY to
// the reader, no type to Bundlex, which converted nothing, and the open
// failed). The user's files stay as they were.
TEST_F(ComtradeHandoff, ATypeLineWithBlanksOrInAnyCaseIsBinaryToTheReaderAndBundlexAlike) {
  InstallBundlex("Bundlex");
  const std::string cfg = ReadFile(user_ / "Fault.CFG");
  for (const char* type : {"BINARY ", "binary\t", " Binary", "BINARY\r"}) {
    SCOPED_TRACE(type);
    std::string withType = cfg;
    withType.replace(withType.rfind("BINARY"), 6, type);
    WriteFile(user_ / "Fault.CFG", withType);
    const auto before = FileTree(user_);
    ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0) << ZXbundlexFailure();
    EXPECT_EQ(Raw(2, false), (std::vector<int>{100, 32767, -7}));
    EXPECT_EQ(Raw(18, true), (std::vector<int>{0, 0, 1}));
    EXPECT_EQ(FileTree(user_), before);
    ZXsetClose(1);
  }
}

// What conversions killed during their own clean-up left in the machine's
// temporary folder goes with the next conversion: a private folder that
// still holds its mark (with what was not removed yet), and one emptied to
// its last entry before the kill; a folder of a running conversion and a
// person's stay.
TEST_F(ComtradeHandoff, WhatConversionsKilledDuringTheirCleanUpLeftGoesWithTheNext) {
  InstallBundlex("Bundlex");
  tqv::process::StartInfo quick;
  quick.program = "/bin/true";
  auto ended = tqv::process::Process::Start(quick);
  ASSERT_TRUE(ended && ended->Wait(10000));
  const std::string dead = std::to_string(ended->id());
  const fsys::path temp = machine_.driveC() / "Temp";
  WriteFile(temp / ("ZXC" + dead + "_0") / "~ZXC.run", "");
  WriteFile(temp / ("ZXC" + dead + "_0") / "RECORD.DAT", "not removed yet");
  fsys::create_directories(temp / ("ZXC" + dead + "_1"));
  WriteFile(temp / "ZXC.notes" / "kept", "a person's");
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0) << ZXbundlexFailure();
  std::set<std::string> left;
  for (const auto& e : fsys::directory_iterator(temp)) left.insert(e.path().filename().string());
  EXPECT_EQ(left.count("ZXC" + dead + "_0"), 0u);
  EXPECT_EQ(left.count("ZXC" + dead + "_1"), 0u);
  EXPECT_EQ(ReadFile(temp / "ZXC.notes" / "kept"), "a person's");
}

// A private folder's mark that is no regular file (a pipe put into the
// folder of a conversion that has ended) is passed over, never waited on:
// each open of the BINARY recording ends by itself, the pipe and its folder
// stay as they are, and the log names it once.
TEST_F(ComtradeHandoff, APipeAsThePrivateFolderMarkIsPassedOverAndNamedOnce) {
  InstallBundlex("Bundlex");
  tqv::process::StartInfo quick;
  quick.program = "/bin/true";
  auto ended = tqv::process::Process::Start(quick);
  ASSERT_TRUE(ended && ended->Wait(10000));
  const fsys::path mark = machine_.driveC() / "Temp" / ("ZXC" + std::to_string(ended->id()) + "_0") / "~ZXC.run";
  fsys::create_directories(mark.parent_path());
  ASSERT_EQ(::mkfifo(mark.c_str(), 0600), 0);
  ZXdirStartSet(start_.string());
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    // An open that waits at the pipe is let go on by a writer after a
    // minute, and the test fails.
    std::promise<void> opened;
    std::future<void> done = opened.get_future();
    std::atomic<bool> waited{false};
    std::thread watch([&] {
      if (done.wait_for(std::chrono::seconds(60)) == std::future_status::ready) return;
      waited = true;
      const int writer = ::open(mark.c_str(), O_WRONLY | O_NONBLOCK);
      if (writer >= 0) ::close(writer);
    });
    const int rc = ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0);
    opened.set_value();
    watch.join();
    EXPECT_FALSE(waited) << "the open waited at the pipe";
    EXPECT_EQ(rc, 0) << ZXbundlexFailure();
    ZXsetClose(1);
  }
  EXPECT_TRUE(fsys::is_fifo(mark));
  const std::string log = ReadFile(start_ / "zentrix.log");
  const std::string line = "~ZXC.run is a pipe, not a file: passed over, left as it is";
  ASSERT_NE(log.find(line), std::string::npos) << log;
  EXPECT_EQ(log.find(line, log.find(line) + 1), std::string::npos) << log;
}

// Work given to do meanwhile runs while the program converts and has ended
// before the text is read; without a program to start it does not run.
TEST_P(HandoffThrough, MeanwhileWorkEndsBeforeTheTextIsRead) {
  InstallBundlex(GetParam());
  std::atomic<int> meanwhile{0};  // 1: running, 2: ended
  bool jobWritten = false, endedFirst = false;
  const std::string cfg = (user_ / "Fault.CFG").string();
  const int rc = ZXcomToAscii(
      cfg, 2, 18,
      [&](std::string_view) {
        endedFirst = meanwhile == 2;
        return 0;
      },
      [&] {
        meanwhile = 1;
        jobWritten = fsys::exists(start_ / "Bundlex.ini");
        meanwhile = 2;
      });
  EXPECT_EQ(rc, 0);
  EXPECT_TRUE(jobWritten);
  EXPECT_TRUE(endedFirst);
  EXPECT_TRUE(TempIsClean());

  fsys::remove(start_ / "Bundlex");
  meanwhile = 0;
  EXPECT_EQ(ZXcomToAscii(
                cfg, 2, 18, [](std::string_view) { return 0; }, [&] { meanwhile = 1; }),
            ZX_ERR_NOBUNDLEX);
  EXPECT_EQ(meanwhile, 0);
}

INSTANTIATE_TEST_SUITE_P(Programs, HandoffThrough, ::testing::Values("Bundlex", "fake_bundlex"));

// A failed conversion leaves no job file in the start folder.
TEST_F(ComtradeHandoff, MissingBundlexGives22) {
  const auto before = FileTree(user_);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), ZX_ERR_NOBUNDLEX);
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());
  EXPECT_EQ(tqv::testing::FileNames(start_), std::set<std::string>{});
}

// Conversions that share a start folder take turns at its job file: while
// another holds it, a conversion waits (here until its limit runs out: it
// then fails, and neither the holder's job file nor the user's files are
// touched); one that waits when the holder lets go converts.
TEST_F(ComtradeHandoff, AConversionWaitsForItsTurnAtTheStartFoldersJobFile) {
  InstallBundlex("fake_bundlex");
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(start_.string(), "another conversion's job\r\n", 0));
  const auto before = FileTree(user_);
  ZXbundlexSetTurnWait(300);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), ZX_ERR_TURN);
  EXPECT_NE(ZXbundlexFailure().find("Bundlex.ini was held by another conversion for 0.3 s"), std::string::npos)
      << ZXbundlexFailure();
  EXPECT_EQ(ReadFile(start_ / "Bundlex.ini"), "another conversion's job\r\n");
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());

  ZXbundlexSetTurnWait(30000);
  int rc = -1;
  std::thread waiting([&] { rc = ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0); });
  // Its private copy is made while it waits for its turn.
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return !TempIsClean(); }, 20000));
  EXPECT_EQ(ReadFile(start_ / "Bundlex.ini"), "another conversion's job\r\n");
  other.End();
  waiting.join();
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Raw(1, false), (std::vector<int>{-2, -2, 7}));
  EXPECT_EQ(Raw(18, true), (std::vector<int>{0, 0, 1}));
  EXPECT_NE(ReadFile(start_ / "Bundlex.ini").find("ZipMode=3\r\n"), std::string::npos);
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());
}

// The wait for the turn and the wait for Bundlex have bounds of their own: a
// conversion that waits in line longer than Bundlex may run, or whose
// Bundlex runs longer than the wait in line may last, converts.
TEST_F(ComtradeHandoff, TheWaitInLineAndBundlexsRunHaveBoundsOfTheirOwn) {
  const std::string jobFile = (start_ / "Bundlex.ini").string();
  const struct {
    const char* name;
    unsigned turnMs, runMs;
    bool held;  // the turn is held, and let go once the wait in line has passed the run's bound
    bool slow;  // Bundlex starts converting after 0.6 s, past the bound of the wait in line
  } cases[] = {
      {"in line longer than Bundlex may run", 30000, 3000, true, false},
      {"Bundlex runs longer than the wait in line may last", 300, 30000, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZXstoreReset();
    ZXbundlexSetFolder(start_.string() + "/");
    ZXbundlexSetTurnWait(c.turnMs);
    ZXbundlexSetWait(c.runMs);
    fsys::remove(start_ / "Bundlex");
    if (c.slow) {
      // The stand-in, started by a script in Bundlex's place.
      fsys::copy_file(tqv::testing::TestProgramsDir() / "fake_bundlex", start_ / "SlowBundlex",
                      fsys::copy_options::overwrite_existing);
      WriteFile(start_ / "Bundlex", "#!/bin/sh\nsleep 0.6\nexec \"" + (start_ / "SlowBundlex").string() + "\" \"$@\"\n");
      fsys::permissions(start_ / "Bundlex", fsys::perms::owner_all);
    } else {
      InstallBundlex("fake_bundlex");
    }
    bundlex::JobFileTurn other;
    if (c.held) { ASSERT_TRUE(other.Write(start_.string(), "another conversion's job\r\n", 1000)); }
    int rc = -1;
    std::thread waiting([&] { rc = ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0); });
    if (c.held) {
      ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::fs::TakersInLine(jobFile) == 2; }, 20000));
      // What this case is about: the wait in line outlasts the run's bound,
      // so the waiter must still be in line past it (with one bound for
      // both it left the line when the run's bound passed).
      EXPECT_FALSE(tqv::testing::WaitUntil([&] { return tqv::fs::TakersInLine(jobFile) != 2; }, c.runMs + 300));
      other.End();
    }
    waiting.join();
    EXPECT_EQ(rc, 0) << ZXbundlexFailure();
    EXPECT_EQ(Raw(1, false), (std::vector<int>{-2, -2, 7}));
    EXPECT_TRUE(TempIsClean());
  }
}

// A recording that cannot be copied fails at once, without waiting in line
// for a turn it no longer needs.
TEST_F(ComtradeHandoff, ARecordingThatCannotBeCopiedDoesNotWaitForItsTurn) {
  InstallBundlex("fake_bundlex");
  fsys::remove(user_ / "Fault.DAT");  // gone once the reader found it
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(start_.string(), "another conversion's job\r\n", 1000));
  ZXbundlexSetTurnWait(60000);
  const auto begun = std::chrono::steady_clock::now();
  EXPECT_EQ(ZXcomToAscii((user_ / "Fault.CFG").string(), 2, 18, [](std::string_view) { return 0; }), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - begun, std::chrono::seconds(30));
  EXPECT_NE(ZXbundlexFailure().find("the recording cannot be copied into "), std::string::npos) << ZXbundlexFailure();
  EXPECT_EQ(ReadFile(start_ / "Bundlex.ini"), "another conversion's job\r\n");
  EXPECT_TRUE(TempIsClean());
}

// A job file that has a second name (a backup of the start folder made
// with `cp -al` shares its files): the backup keeps its bytes, and the
// conversion is done with a job file of its own.
TEST_F(ComtradeHandoff, AJobFileWithASecondNameIsNotWrittenThroughIt) {
  InstallBundlex("Bundlex");
  WriteFile(start_ / "Bundlex.ini", "a backup's job\r\n");
  const fsys::path backup = machine_.root() / "backup" / "Bundlex.ini";
  fsys::create_directories(backup.parent_path());
  fsys::create_hard_link(start_ / "Bundlex.ini", backup);
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0) << ZXbundlexFailure();
  EXPECT_EQ(Raw(1, false), (std::vector<int>{-2, -2, 7}));
  EXPECT_EQ(ReadFile(backup), "a backup's job\r\n");
  EXPECT_NE(ReadFile(start_ / "Bundlex.ini").find("ZipMode=3\r\n"), std::string::npos);
  EXPECT_EQ(fsys::hard_link_count(start_ / "Bundlex.ini"), 1u);
}

// While the conversion waits for its turn and for Bundlex, the host's
// window goes on answering: the host is called with what the conversion
// waits for, again and again, and once with nothing when the wait is over.
TEST_F(ComtradeHandoff, TheHostIsCalledAgainAndAgainWhileTheConversionWaits) {
  InstallBundlex("fake_bundlex");
  std::atomic<int> turns{0}, ends{0};
  std::atomic<bool> endedLast{false};
  ZXhost host;
  host.waiting = [&](ZXwaitFor what) {
    if (what == ZXwaitFor::turn) ++turns;
    if (what == ZXwaitFor::nothing) ++ends;
    endedLast = what == ZXwaitFor::nothing;
  };
  ZXhostSet(host);
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(start_.string(), "another conversion's job\r\n", 1000));
  int rc = -1;
  std::thread waiting([&] { rc = ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0); });
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return turns > 10; }, 20000));
  EXPECT_EQ(ends, 0);
  other.End();
  waiting.join();
  EXPECT_EQ(rc, 0) << ZXbundlexFailure();
  EXPECT_EQ(ends, 1);
  EXPECT_TRUE(endedLast);
  // A conversion that finds its turn free never says it waits for one.
  turns = 0;
  ZXsetClose(1);
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0);
  EXPECT_EQ(turns, 0);
}

// The text is taken only when it is the conversion of the recording's own
// data: a text of other values, or the text turned into text once more (a
// second job on the same data file), fails the open, and nothing of it is
// left.
TEST_F(ComtradeHandoff, ATextThatIsNotTheConversionOfItsOwnDataIsRefused) {
  InstallBundlex("fake_bundlex");
  const auto before = FileTree(user_);
  for (const char* text : {"other", "twice"}) {
    tqv::testing::ScopedEnvironment kind("FAKE_BUNDLEX_TEXT", text);
    EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 1) << text;
    EXPECT_EQ(FileTree(user_), before) << text;
    EXPECT_TRUE(TempIsClean()) << text;
    EXPECT_FALSE(fsys::exists(start_ / "Bundlex.ini")) << text;
  }
}

// The user's data file growing while Bundlex converts (another writer
// appending) spoils nothing: the copy taken at the start is what Bundlex
// converts and what its text is checked against.
TEST_F(ComtradeHandoff, ADataFileThatGrowsMeanwhileIsReadAsItWasCopied) {
  InstallBundlex("fake_bundlex");
  const auto size = fsys::file_size(user_ / "Fault.DAT");
  tqv::testing::ScopedEnvironment append("FAKE_BUNDLEX_APPEND", (user_ / "Fault.DAT").string());
  ASSERT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 0) << ZXbundlexFailure();
  EXPECT_EQ(Raw(1, false), (std::vector<int>{-2, -2, 7}));
  EXPECT_EQ(Raw(18, true), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(fsys::file_size(user_ / "Fault.DAT"), size + 16);
  EXPECT_TRUE(TempIsClean());
}

// The start folder names the program: a Bundlex there that another user may
// change is not run as this user's. The conversion fails with the reason and
// leaves nothing behind; from a folder only its owner writes it runs.
TEST_F(ComtradeHandoff, ABundlexOtherUsersMayChangeIsNotStarted) {
  const fsys::path ran = machine_.root() / "ran";
  WriteFile(start_ / "Bundlex", "#!/bin/sh\ntouch '" + ran.string() + "'\n");
  fsys::permissions(start_ / "Bundlex", fsys::perms::owner_all);
  fsys::permissions(start_, fsys::perms::all);  // 0777, no sticky bit
  const auto before = FileTree(user_);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), ZX_ERR_FILE);
  EXPECT_FALSE(fsys::exists(ran));
  EXPECT_NE(ZXbundlexFailure().find("Bundlex.exe is not started: "), std::string::npos) << ZXbundlexFailure();
  EXPECT_NE(ZXbundlexFailure().find("may be written by other users (mode 0777)"), std::string::npos)
      << ZXbundlexFailure();
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());
  EXPECT_FALSE(fsys::exists(start_ / "Bundlex.ini"));

  fsys::permissions(start_, fsys::perms::owner_all);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), ZX_ERR_FILE);
  EXPECT_TRUE(fsys::exists(ran));
}

TEST_F(ComtradeHandoff, ABundlexThatDoesNotConvertOrHangsFails) {
  WriteFile(start_ / "Bundlex", "#!/bin/sh\nexit 0\n");
  fsys::permissions(start_ / "Bundlex", fsys::perms::owner_all);
  const auto before = FileTree(user_);
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 1);
  EXPECT_FALSE(fsys::exists(start_ / "Bundlex.ini"));

  WriteFile(start_ / "Bundlex", "#!/bin/sh\nexec sleep 30\n");
  ZXbundlexSetWait(300);
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(ZXsetOpen(1, "Fault.cfg", user_.string(), ZX_FMT_COMTRADE, 0), 1);
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(10));
  EXPECT_NE(ZXbundlexFailure().find("Bundlex.exe did not end within 0.3 s and was ended"), std::string::npos)
      << ZXbundlexFailure();
  EXPECT_EQ(FileTree(user_), before);
  EXPECT_TRUE(TempIsClean());
  EXPECT_FALSE(fsys::exists(start_ / "Bundlex.ini"));
}

}  // namespace
