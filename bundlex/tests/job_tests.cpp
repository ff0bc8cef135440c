// The job dispatch in-process, with a recording stand-in for the zip
// control: which properties are set to what, in which order, and what the
// run does with what the control unpacks.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "bundlex/job.h"
#include "bundlex/tests/fixtures.h"
#include "platform/fs/background_close.h"
#include "platform/registry/registry.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/text/codepage.h"

namespace fsys = std::filesystem;
using namespace bundlex;

namespace {

using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

struct Recorded {
  LONG id;
  std::string value;  // text of the value; "()" for a method call
  bool operator==(const Recorded&) const = default;
};

// Records the calls; Unzip writes the relay's files into the extract folder
// it was given.
class RecordingZip : public ZipClient {
 public:
  RecordingZip(std::vector<Recorded>& calls, fsys::path machineC, std::string header, std::string cfg)
      : calls_(calls), c_(std::move(machineC)), header_(std::move(header)), cfg_(std::move(cfg)) {}
  std::string Put(LONG id, const tqv::com::Variant& value) override {
    std::string text = tqv::text::WideToAnsi(value.ToWide());
    if (value.vt == VT_BOOL) text = value.boolVal ? "True" : "False";
    calls_.push_back({id, text});
    if (id == kZipExtractDir) extract_ = text;
    return "OK";
  }
  std::string Call(LONG id) override {
    calls_.push_back({id, "()"});
    if (id == kZipUnpack) {
      // "C:\..." on this machine's drive C.
      std::string rel = extract_.substr(3);
      for (char& ch : rel)
        if (ch == '\\') ch = '/';
      const fsys::path dir = c_ / rel;
      WriteFile(dir / "Dist.cfg", cfg_);
      WriteFile(dir / "Dist.dat", bundlex_testing::BinaryDat());
      WriteFile(dir / "Dist.hdr", header_);
      WriteFile(dir / "readme.txt", "also in the archive");
    }
    return "OK";
  }

 private:
  std::vector<Recorded>& calls_;
  fsys::path c_;
  std::string header_;
  std::string cfg_;
  std::string extract_;
};

class JobDispatch : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    c_ = machine_.driveC();
    fsys::create_directories(c_ / "Tqv" / "ZIP");
    fsys::create_directories(c_ / "Rec");
    HKEY k;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKrt740Key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr), 0);
    const char dir[] = "C:\\Tqv";
    RegSetValueExA(k, "InstalledDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
    RegCloseKey(k);
    WriteFile(c_ / "Rec" / "Dist.zip", "archive");
    env_.word = "MVN";
    env_.makeZipClient = [this](std::string&) { return std::make_unique<RecordingZip>(calls_, c_, header_, cfg_); };
  }
  void Job(const std::string& mode) {
    WriteFile(c_ / "Tqv" / "ZIP" / "Bundlex.ini",
              "ZipMode=" + mode +
                  "\r\nZipFileName=C:\\Rec\\Dist.zip\r\nFileFilter=*.*\r\nSourceDir=C:\\Rec\r\n"
                  "ExtractDir=C:\\Rec\r\nTempDir=C:\\Tqv\\Tmp\r\n");
  }
  std::set<std::string> Names() { return tqv::testing::FileNames(c_ / "Rec"); }
  std::string Log() { return ReadFile(c_ / "Tqv" / "ZIP" / "Bundlex.log"); }
  fsys::path c_;
  JobEnvironment env_;
  std::vector<Recorded> calls_;
  std::string header_ = bundlex_testing::RelayHeader();  // the relay header the archive holds
  std::string cfg_ = bundlex_testing::BinaryCfg();       // and its configuration
};

TEST_F(JobDispatch, ZipSetsItsPropertiesThenPacks) {
  Job("0");
  EXPECT_EQ(RunJob(env_), "OK");
  EXPECT_EQ(calls_, (std::vector<Recorded>{{1005, "True"},
                                       {1016, "C:\\Rec\\Dist.zip"},
                                       {1115, "*.*"},
                                       {1014, "C:\\Rec"},
                                       {1015, "C:\\Tqv\\Tmp"},
                                       {1004, "True"},
                                       {2000, "()"}}));
}

TEST_F(JobDispatch, UnzipUnpacksIntoTheExtractFolder) {
  Job("1");
  EXPECT_EQ(RunJob(env_), "OK");
  EXPECT_EQ(calls_, (std::vector<Recorded>{
                        {1016, "C:\\Rec\\Dist.zip"}, {1115, "*.*"}, {1010, "C:\\Rec"}, {1015, "C:\\Tqv\\Tmp"}, {2005, "()"}}));
  EXPECT_EQ(Names(), (std::set<std::string>{"Dist.cfg", "Dist.dat", "Dist.hdr", "Dist.zip", "readme.txt"}));
}

TEST_F(JobDispatch, ConvertingUnpacksIntoAWorkFolderOfItsOwn) {
  // Work files of someone else in the extract folder are neither taken nor
  // deleted.
  WriteFile(c_ / "Rec" / "Dist.hdr", "not this job's");
  Job("2");
  EXPECT_EQ(RunJob(env_), "OK");
  ASSERT_EQ(calls_.size(), 5u);
  EXPECT_EQ(calls_[2].id, 1010);
  const std::string work = calls_[2].value;
  ASSERT_EQ(work.rfind("C:\\Rec\\~Bundlex", 0), 0u) << work;
  const std::string folder = work.substr(work.rfind('\\') + 1);
  // Only the set goes into the extract folder; the rest of the archive
  // stays in the work folder, which is kept and named in the log.
  EXPECT_EQ(Names(), (std::set<std::string>{"05032107.cfg", "05032107.dat", "05032107.hdr", "05032107.zip",
                                            "Dist.hdr", folder}));
  EXPECT_EQ(tqv::testing::FileNames(c_ / "Rec" / folder), std::set<std::string>{"readme.txt"});
  EXPECT_EQ(ReadFile(c_ / "Rec" / "Dist.hdr"), "not this job's");
  EXPECT_EQ(ReadFile(c_ / "Rec" / "05032107.dat"), bundlex_testing::AsciiDat());
  const std::string log = Log();
  EXPECT_NE(log.find("  Recording set: C:\\Rec\\05032107.cfg\r\n"), std::string::npos) << log;
  EXPECT_NE(log.find("  Unpacked files kept in\r\n" + work + "\r\n"), std::string::npos) << log;
}

TEST_F(JobDispatch, AFailedConversionReplacesNothingAndSaysWhereItsFilesAre) {
  // Files of an earlier recording under the work names in the extract
  // folder; the new configuration cannot be read.
  WriteFile(c_ / "Rec" / "Dist.cfg", "earlier cfg");
  WriteFile(c_ / "Rec" / "Dist.hdr", "earlier hdr");
  cfg_.replace(cfg_.find("21,3A,18D"), 9, "21 3A 18D");
  Job("2");
  EXPECT_EQ(RunJob(env_), "Error when reading Comtrade file");
  EXPECT_EQ(Names().count("Dist.dat"), 0u);
  EXPECT_EQ(ReadFile(c_ / "Rec" / "Dist.cfg"), "earlier cfg");
  EXPECT_EQ(ReadFile(c_ / "Rec" / "Dist.hdr"), "earlier hdr");
  // What it unpacked stays in the job's work folder, which the log names.
  const std::string work = calls_.at(2).value;
  EXPECT_NE(Log().find("  Unpacked files kept in\r\n" + work + "\r\n"), std::string::npos) << Log();
  const std::string folder = work.substr(work.rfind('\\') + 1);
  EXPECT_EQ(tqv::testing::FileNames(c_ / "Rec" / folder),
            (std::set<std::string>{"Dist.cfg", "Dist.dat", "Dist.hdr", "readme.txt", "~Bundlex.run"}));
  EXPECT_EQ(ReadFile(c_ / "Rec" / folder / "Dist.hdr"), header_);
  // The next job there removes it (this one, converting, keeps only what
  // is not its set).
  cfg_ = bundlex_testing::BinaryCfg();
  calls_.clear();
  EXPECT_EQ(RunJob(env_), "OK");
  for (const std::string& n : Names()) {
    if (n.rfind("~Bundlex", 0) != 0) continue;
    EXPECT_EQ(tqv::testing::FileNames(c_ / "Rec" / n), std::set<std::string>{"readme.txt"});
  }
}

TEST_F(JobDispatch, ASetNameTooLongToRenameLosesNoFile) {
  header_ = bundlex_testing::RelayHeaderWith({{"SequenceNumber", std::string(300, '7')}});
  Job("2");
  RunJob(env_);
  EXPECT_NE(Log().find("  Operation failed\r\n"), std::string::npos) << Log();
  // The unpacked recording (with its converted header) stays under the
  // work names in the work folder, which the log names; no set is named.
  const std::string work = calls_.at(2).value;
  const std::string folder = work.substr(work.rfind('\\') + 1);
  EXPECT_EQ(Names(), (std::set<std::string>{"Dist.zip", folder}));
  EXPECT_EQ(tqv::testing::FileNames(c_ / "Rec" / folder),
            (std::set<std::string>{"Dist.cfg", "Dist.dat", "Dist.hdr", "Dist.zth", "readme.txt", "~Bundlex.run"}));
  EXPECT_EQ(ReadFile(c_ / "Rec" / folder / "Dist.dat"), bundlex_testing::AsciiDat());
  EXPECT_EQ(Log().find("Recording set: "), std::string::npos) << Log();
}

TEST_F(JobDispatch, AnyOtherModeActsAsConvert) {
  Job(" 2");
  EXPECT_EQ(RunJob(env_), "OK");
  EXPECT_TRUE(fsys::exists(c_ / "Rec" / "05032107.hdr"));
}

TEST_F(JobDispatch, ConvertingBinaryDataNeedsNoControl) {
  // A folder whose name holds ".cfg" does not mislead the data file's name.
  WriteFile(c_ / "Old.cfg" / "Fault.Cfg", bundlex_testing::BinaryCfg());
  WriteFile(c_ / "Old.cfg" / "Fault.DAT", bundlex_testing::BinaryDat());
  WriteFile(c_ / "Tqv" / "ZIP" / "Bundlex.ini",
            "ZipMode=3\r\nZipFileName=C:\\Old.cfg\\Fault.Cfg\r\nFileFilter=*.*\r\nSourceDir=Not used\r\n"
            "ExtractDir=C:\\Rec\r\nTempDir=C:\\Tqv\\Tmp\r\n");
  EXPECT_EQ(RunJob(env_), "OK");
  EXPECT_TRUE(calls_.empty());
  EXPECT_EQ(ReadFile(c_ / "Old.cfg" / "Fault.DAT"), bundlex_testing::AsciiDat());
  EXPECT_EQ(ReadFile(c_ / "Old.cfg" / "Fault.Cfg").find("BINARY\r\n1\r\n"), std::string::npos);
  EXPECT_EQ(Names(), std::set<std::string>{"Dist.zip"});
}

// A large BINARY data file replaced by its text is freed by a thread of the
// job's own process: no other process is made for it, and the program's
// end waits for it (tqv::fs::FinishBackgroundCloses).
TEST_F(JobDispatch, ALargeDataFileReplacedIsFreedByTheJobsOwnThread) {
  std::string binary, ascii;
  for (int i = 0; i < 60000; ++i) {  // 4.3 MB: freed after the job
    binary += bundlex_testing::BinaryDat();
    ascii += bundlex_testing::AsciiDat();
  }
  WriteFile(c_ / "Rec" / "Fault.CFG", bundlex_testing::BinaryCfg());
  WriteFile(c_ / "Rec" / "Fault.DAT", binary);
  WriteFile(c_ / "Tqv" / "ZIP" / "Bundlex.ini",
            "ZipMode=3\r\nZipFileName=C:\\Rec\\Fault.CFG\r\nFileFilter=*.*\r\nSourceDir=Not used\r\n"
            "ExtractDir=C:\\Rec\r\nTempDir=C:\\Tqv\\Tmp\r\n");
  const int handed = tqv::fs::BackgroundClosesStarted();
  EXPECT_EQ(RunJob(env_), "OK");
  EXPECT_GT(tqv::fs::BackgroundClosesStarted(), handed);
  siginfo_t child{};
  EXPECT_EQ(::waitid(P_ALL, 0, &child, WEXITED | WNOHANG | WNOWAIT), -1) << "a process of the job's: " << child.si_pid;
  tqv::fs::FinishBackgroundCloses();
  EXPECT_EQ(tqv::fs::BackgroundClosesRunning(), 0);
  EXPECT_TRUE(ReadFile(c_ / "Rec" / "Fault.DAT") == ascii);
}

// What main learns of a job before running it: whether it ends at once (no
// window thread then).
TEST_F(JobDispatch, TheOutlineOfAJobComesFromTheEvaluatorsJobFile) {
  const fsys::path program = c_ / "Zentrix";
  env_.programDir = "C:\\Zentrix";
  WriteFile(c_ / "Rec" / "Small.CFG", bundlex_testing::BinaryCfg());
  WriteFile(c_ / "Rec" / "Small.DAT", bundlex_testing::BinaryDat());
  WriteFile(c_ / "Rec" / "Large.CFG", bundlex_testing::BinaryCfg());
  {
    std::ofstream large(c_ / "Rec" / "Large.DAT", std::ios::binary);
  }
  fsys::resize_file(c_ / "Rec" / "Large.DAT", kAtOnceBytes);  // sparse: no bytes written
  const struct {
    const char* what;
    std::string word, job;
    bool endsAtOnce;
  } cases[] = {
      {"a small conversion", "ZTX", "ZipMode=3\r\nZipFileName=C:\\Rec\\Small.CFG\r\n", true},
      {"a large conversion", "ZTX", "ZipMode=3\r\nZipFileName=C:\\Rec\\Large.CFG\r\n", false},
      {"a conversion without its data", "ZTX", "ZipMode=3\r\nZipFileName=C:\\Rec\\None.CFG\r\n", true},
      {"a conversion without its file", "ZTX", "ZipMode=3\r\n", true},
      {"a job file without its kind", "ZTX", "ZipFileName=C:\\Rec\\Small.CFG\r\n", true},
      {"an unzip job", "ZTX", "ZipMode=1\r\nZipFileName=C:\\Rec\\Dist.zip\r\n", false},
      {"the upload program's conversion", "MVN", "ZipMode=3\r\nZipFileName=C:\\Rec\\Small.CFG\r\n", false},
      {"the evaluator's word in lower case", "ztx", "ZipMode=3\r\nZipFileName=C:\\Rec\\Small.CFG\r\n", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    env_.word = c.word;
    WriteFile(program / "Bundlex.ini", c.job);
    const JobOutline outline = OutlineJob(env_);
    EXPECT_EQ(outline.endsAtOnce, c.endsAtOnce);
  }
  // Without a job file the run ends with its status.
  fsys::remove(program / "Bundlex.ini");
  env_.word = "ZTX";
  EXPECT_TRUE(OutlineJob(env_).endsAtOnce);
}

TEST_F(JobDispatch, AControlThatCannotBeMadeEndsTheJob) {
  env_.makeZipClient = [](std::string& failure) -> std::unique_ptr<ZipClient> {
    failure = "no control";
    return nullptr;
  };
  Job("1");
  EXPECT_EQ(RunJob(env_), "Function 1: no control");
  EXPECT_NE(ReadFile(c_ / "Tqv" / "ZIP" / "Bundlex.log").find("  Function 1: no control\r\n"), std::string::npos);
}

}  // namespace
