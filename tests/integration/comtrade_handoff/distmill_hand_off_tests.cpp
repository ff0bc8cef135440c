// Distmill converting a BINARY recording with the real Bundlex beside it in
// its start folder, run as its callers run it: two runs of one job started
// together, and runs killed at every step of the hand-off followed by a
// clean run.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "common/bundlex_job_turn.h"
#include "distmill/tests/distmill_process.h"
#include "platform/fs/file_turn.h"
#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/machine_folder.h"
#include "platform/testing/machine_processes.h"
#include "platform/testing/scoped_environment.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"
#include "platform/text/textfile.h"
#include "zentrix/records/tests/comtrade_maker.h"

namespace fsys = std::filesystem;

namespace {

using tqv::testing::FileNames;
using tqv::testing::ReadFile;
using tqv::testing::WriteFile;

class DistmillHandOff : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    work_ = machine_.driveC() / "WORK";
    out_ = work_ / "Out";
    temp_ = machine_.driveC() / "Temp";
    fsys::create_directories(out_);
    fsys::copy_file(tqv::testing::BuildBin() / "Bundlex", work_ / "Bundlex");
    WriteFile(work_ / "KLF_CONV.INI",
              "[CONVERT]\r\nINPUT_FILE=rec.cfg\r\nINPUT_PATH=C:\\Work\r\nINPUT_TYPE=2\r\nOUTPUT_FILE=out.zth\r\n"
              "OUTPUT_PATH=C:\\Work\\Out\r\nOUTPUT_TYPE=1\r\n");
  }
  // A BINARY recording of that many samples as REC.CFG and REC.DAT.
  void WriteRecording(long samples) {
    zx_testing::ComtradeShape shape;
    shape.segments = {{4000, samples}};
    shape.binary = true;
    WriteFile(work_ / "REC.CFG", zx_testing::ComtradeCfg(shape));
    WriteFile(work_ / "REC.DAT", zx_testing::ComtradeDat(shape));
    binarySize_ = fsys::file_size(work_ / "REC.DAT");
  }
  std::optional<tqv::process::Process> Start() { return distmill_testing::StartDistmill(work_); }
  int Run() { return distmill_testing::RunDistmill(work_); }
  // The files of the output folder with their bytes.
  std::map<std::string, std::string> Output() { return tqv::testing::FileTree(out_); }
  void ClearOutput() {
    for (const auto& e : fsys::directory_iterator(out_)) fsys::remove_all(e.path());
    fsys::remove(work_ / "KLF_ERR.LOG");
  }
  // The private folders of conversions in the machine's temporary folder.
  std::vector<fsys::path> PrivateFolders() {
    std::vector<fsys::path> out;
    if (!fsys::exists(temp_)) return out;
    for (const auto& e : fsys::directory_iterator(temp_))
      if (e.path().filename().string().rfind("ZXC", 0) == 0) out.push_back(e.path());
    return out;
  }
  // The names in the folder.
  static std::set<std::string> Names(const fsys::path& folder) {
    return fsys::exists(folder) ? FileNames(folder) : std::set<std::string>{};
  }
  // A file whose name begins with prefix (or is name, when exact) in a
  // private folder that was not there before (one of `earlier`).
  std::optional<fsys::path> PrivateFile(const std::set<std::string>& earlier, const std::string& prefix,
                                        bool exact = false) {
    for (const fsys::path& folder : PrivateFolders()) {
      if (earlier.count(folder.filename().string())) continue;
      std::error_code ec;
      for (const auto& e : fsys::directory_iterator(folder, ec))
        if (exact ? e.path().filename() == prefix : e.path().filename().string().rfind(prefix, 0) == 0)
          return e.path();
    }
    return std::nullopt;
  }
  // Everything below the folder whose name holds a writer's temporary mark
  // or begins with "ZXC".
  static std::vector<std::string> Leftovers(const fsys::path& folder) {
    std::vector<std::string> out;
    if (!fsys::exists(folder)) return out;
    for (const auto& e : fsys::recursive_directory_iterator(folder)) {
      const std::string name = e.path().filename().string();
      if (name.find(".tmp-") != std::string::npos || name.rfind("ZXC", 0) == 0) out.push_back(e.path().string());
    }
    return out;
  }
  // The files that processes of the machine hold open and that no longer
  // have a name (whose disk space is not back).
  std::vector<std::string> RemovedFilesHeld() {
    std::vector<std::string> out;
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root())) {
      std::error_code ec;
      for (const auto& e : fsys::directory_iterator("/proc/" + std::to_string(p.pid) + "/fd", ec)) {
        std::error_code linkError;
        const std::string target = fsys::read_symlink(e.path(), linkError).string();
        if (!linkError && target.ends_with(" (deleted)")) out.push_back(p.nativePath + ": " + target);
      }
    }
    return out;
  }
  // Waits (with a limit) until the condition holds or the process has
  // ended; true when it holds. Looked at every tenth of a millisecond: the
  // steps of a hand-off last milliseconds.
  static bool SeenWhileRunning(const std::function<bool()>& condition, tqv::process::Process& p) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < end) {
      if (condition()) return true;
      if (!p.Running()) return false;
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return false;
  }
  // Bundlex processes of the machine still running.
  std::vector<DWORD> Bundlexes() {
    std::vector<DWORD> out;
    for (const auto& p : tqv::testing::AllMachineProcesses(machine_.root()))
      if (fsys::path(p.nativePath).filename() == "Bundlex") out.push_back(p.pid);
    return out;
  }

  fsys::path work_, out_, temp_;
  std::uintmax_t binarySize_ = 0;
};

// Two runs of one job started together in one start folder take turns at
// its Bundlex: each ends with its own recording written right (the output
// is byte for byte a single run's), never with a wrong one.
TEST_F(DistmillHandOff, TwoRunsOfOneJobStartedTogetherEachGetTheirOwnRight) {
  WriteRecording(70000);
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  const auto single = Output();
  ASSERT_EQ(single.size(), 2u);
  for (int pair = 0; pair < 30; ++pair) {
    ClearOutput();
    auto a = Start();
    auto b = Start();
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(a->Wait(60000) && b->Wait(60000));
    EXPECT_EQ(a->ExitCode(), 0u) << "pair " << pair << ": " << ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_EQ(b->ExitCode(), 0u) << "pair " << pair << ": " << ReadFile(work_ / "KLF_ERR.LOG");
    EXPECT_TRUE(Output() == single) << "pair " << pair;
    if (HasFailure()) break;
  }
  EXPECT_EQ(Leftovers(temp_), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(out_), std::vector<std::string>{});
}

// Runs of several jobs that share the start folder wait in line while
// another conversion has its turn there, and take their turns in the order
// they asked (their Bundlex converts their recordings in that order).
TEST_F(DistmillHandOff, RunsWaitingInLineTakeTheirTurnsInTheOrderTheyAsked) {
  WriteRecording(1000);
  fsys::copy_file(tqv::testing::TestProgramsDir() / "fake_bundlex", work_ / "Bundlex",
                  fsys::copy_options::overwrite_existing);
  const fsys::path jobs = machine_.root() / "jobs.txt";
  tqv::testing::ScopedEnvironment logged("FAKE_BUNDLEX_JOBS", jobs.string());
  const std::string jobFile = (work_ / "Bundlex.ini").string();
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(work_.string(), "another conversion's job\r\n", 1000));
  std::vector<tqv::process::Process> runs;
  for (int k = 0; k < 4; ++k) {
    auto p = Start();
    ASSERT_TRUE(p);
    runs.push_back(std::move(*p));
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::fs::TakersInLine(jobFile) == k + 2; }, 30000)) << k;
  }
  other.End();
  std::string expected;
  for (auto& p : runs) {
    ASSERT_TRUE(p.Wait(60000));
    EXPECT_EQ(p.ExitCode(), 0u) << ReadFile(work_ / "KLF_ERR.LOG");
    // The private copy the run hands to Bundlex lies in its own folder.
    expected += "ZXC" + std::to_string(p.id()) + "_\n";
  }
  std::string taken;
  for (const std::string& line : tqv::text::SplitLines(ReadFile(jobs))) {
    const size_t at = line.find("ZXC");
    taken += at == std::string::npos ? line + "\n" : line.substr(at, line.find('_', at) + 1 - at) + "\n";
  }
  EXPECT_EQ(taken, expected);
}

// A pipe as the mark of a private folder that a conversion which has ended
// left is passed over, never waited on: the conversion ends by itself and
// converts, and the pipe stays as it is.
TEST_F(DistmillHandOff, APipeAsTheMarkOfALeftPrivateFolderIsPassedOver) {
  WriteRecording(100);
  tqv::process::StartInfo quick;
  quick.program = "/bin/true";
  auto ended = tqv::process::Process::Start(quick);
  ASSERT_TRUE(ended && ended->Wait(10000));
  const fsys::path mark = temp_ / ("ZXC" + std::to_string(ended->id()) + "_0") / "~ZXC.run";
  fsys::create_directories(mark.parent_path());
  ASSERT_EQ(::mkfifo(mark.c_str(), 0600), 0);
  auto p = Start();
  ASSERT_TRUE(p);
  if (!p->Wait(60000)) {
    p->Terminate(1);
    p->Wait(5000);
    FAIL() << "the conversion waited at the pipe";
  }
  EXPECT_EQ(p->ExitCode(), 0u) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_TRUE(fsys::is_fifo(mark));
  EXPECT_EQ(Output().size(), 2u);
}

// A run first in line that is stopped (Ctrl+Z in a terminal, a debugger)
// when the conversion before it lets the start folder's job file go holds
// up nobody: the runs behind it convert, in the order they asked, while it
// stays stopped, and it converts once it goes on.
TEST_F(DistmillHandOff, ARunStoppedFirstInLineHoldsUpNobodyAndConvertsWhenItGoesOn) {
  WriteRecording(1000);
  fsys::copy_file(tqv::testing::TestProgramsDir() / "fake_bundlex", work_ / "Bundlex",
                  fsys::copy_options::overwrite_existing);
  const fsys::path jobs = machine_.root() / "jobs.txt";
  tqv::testing::ScopedEnvironment logged("FAKE_BUNDLEX_JOBS", jobs.string());
  const std::string jobFile = (work_ / "Bundlex.ini").string();
  // Whether the process is stopped (state "T" in /proc/<pid>/stat).
  const auto stoppedNow = [](DWORD pid) {
    const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
    const size_t close = stat.rfind(')');
    return close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'T';
  };
  std::optional<tqv::process::Process> stopped;
  std::vector<tqv::process::Process> behind;
  // However the test ends, no run of it is left stopped or waiting.
  struct EndRuns {
    std::function<void()> end;
    ~EndRuns() { end(); }
  } endRuns{[&] {
    std::vector<tqv::process::Process*> runs;
    if (stopped) runs.push_back(&*stopped);
    for (tqv::process::Process& p : behind) runs.push_back(&p);
    for (tqv::process::Process* p : runs) {
      if (!p->Running()) continue;
      ::kill(static_cast<pid_t>(p->id()), SIGCONT);
      p->Terminate(1);
      p->Wait(10000);
    }
  }};
  bundlex::JobFileTurn other;
  ASSERT_TRUE(other.Write(work_.string(), "another conversion's job\r\n", 1000));
  stopped = Start();
  ASSERT_TRUE(stopped);
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::fs::TakersInLine(jobFile) == 2; }, 30000));
  ASSERT_EQ(::kill(static_cast<pid_t>(stopped->id()), SIGSTOP), 0);
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return stoppedNow(stopped->id()); }, 30000));
  for (int k = 0; k < 2; ++k) {
    auto p = Start();
    ASSERT_TRUE(p);
    behind.push_back(std::move(*p));
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return tqv::fs::TakersInLine(jobFile) == k + 3; }, 30000)) << k;
  }
  other.End();
  std::string expected;
  for (auto& p : behind) {
    ASSERT_TRUE(p.Wait(60000));
    EXPECT_EQ(p.ExitCode(), 0u) << ReadFile(work_ / "KLF_ERR.LOG");
    expected += "ZXC" + std::to_string(p.id()) + "_\n";
  }
  EXPECT_TRUE(stopped->Running());
  EXPECT_TRUE(stoppedNow(stopped->id()));
  ASSERT_EQ(::kill(static_cast<pid_t>(stopped->id()), SIGCONT), 0);
  ASSERT_TRUE(stopped->Wait(60000));
  EXPECT_EQ(stopped->ExitCode(), 0u) << ReadFile(work_ / "KLF_ERR.LOG");
  expected += "ZXC" + std::to_string(stopped->id()) + "_\n";
  std::string taken;
  for (const std::string& line : tqv::text::SplitLines(ReadFile(jobs))) {
    const size_t at = line.find("ZXC");
    taken += at == std::string::npos ? line + "\n" : line.substr(at, line.find('_', at) + 1 - at) + "\n";
  }
  EXPECT_EQ(taken, expected);
}

// A job file that has a second name (the start folder's backup made with
// `cp -al` shares its files): the backup keeps its bytes, and the run
// converts with a job file of its own.
TEST_F(DistmillHandOff, AJobFileWithASecondNameIsNotWrittenThroughIt) {
  WriteRecording(1000);
  WriteFile(work_ / "Bundlex.ini", "a backup's job\r\n");
  const fsys::path backup = machine_.root() / "backup" / "Bundlex.ini";
  fsys::create_directories(backup.parent_path());
  fsys::create_hard_link(work_ / "Bundlex.ini", backup);
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_EQ(Output().size(), 2u);
  EXPECT_EQ(ReadFile(backup), "a backup's job\r\n");
  EXPECT_NE(ReadFile(work_ / "Bundlex.ini").find("ZipMode=3\r\n"), std::string::npos);
}

// A conversion killed at any step of the hand-off (its private copy made,
// Bundlex writing its text, the text written, the output being written)
// leaves nothing for good: its Bundlex ends with it, and the next run
// removes what it left, so after one clean run nothing of the killed ones
// is in the machine's temporary folder or the output folder and no process
// holds a file of theirs.
TEST_F(DistmillHandOff, AConversionKilledAtAnyStepOfTheHandOffLeavesNothingForGood) {
  WriteRecording(400000);
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  const auto single = Output();
  // What a run finds there when it starts: the names in the temporary and
  // the output folders.
  struct Before {
    std::set<std::string> temp, out;
  };
  struct Step {
    const char* name;
    std::function<bool(const Before&)> reached;
    int signal;
    bool bundlexWrites = false;  // killed while its Bundlex writes the text
  };
  const Step steps[] = {
      {"before Bundlex writes", [&](const Before& b) { return PrivateFile(b.temp, "RECORD.CFG").has_value(); },
       SIGKILL},
      {"while Bundlex writes", [&](const Before& b) { return PrivateFile(b.temp, "RECORD.DAT.tmp-").has_value(); },
       SIGKILL, true},
      {"while Bundlex writes (SIGTERM)",
       [&](const Before& b) { return PrivateFile(b.temp, "RECORD.DAT.tmp-").has_value(); }, SIGTERM, true},
      {"after Bundlex wrote",
       [&](const Before& b) {
         const auto text = PrivateFile(b.temp, "RECORD.DAT", true);
         std::error_code ec;
         return text && !PrivateFile(b.temp, "RECORD.DAT.tmp-") &&
                fsys::file_size(*text, ec) > binarySize_;
       },
       SIGKILL},
      {"while the output is written",
       [&](const Before& b) {
         for (const std::string& name : Names(out_))
           if (name.find(".tmp-") != std::string::npos && !b.out.count(name)) return true;
         return false;
       },
       SIGKILL},
  };
  for (const Step& step : steps) {
    // A step is looked for as the run goes; a run that passes it unseen is
    // run again, a few times at most. What earlier runs left stays for the
    // runs that follow.
    bool killed = false;
    for (int attempt = 0; attempt < 5 && !killed; ++attempt) {
      fsys::remove(work_ / "KLF_ERR.LOG");
      const Before before{Names(temp_), Names(out_)};
      auto p = Start();
      ASSERT_TRUE(p);
      if (SeenWhileRunning([&] { return step.reached(before); }, *p) && p->Running()) {
        ASSERT_EQ(::kill(static_cast<pid_t>(p->id()), step.signal), 0);
        killed = true;
      }
      EXPECT_TRUE(p->Wait(30000)) << step.name;
      if (killed && step.bundlexWrites) {
        // Its Bundlex ends with it and does not go on to finish a text
        // nobody reads: the copy of the data is still the binary one.
        const auto data = PrivateFile(before.temp, "RECORD.DAT", true);
        EXPECT_TRUE(tqv::testing::WaitUntil([&] { return Bundlexes().empty(); }, 10000)) << step.name;
        std::error_code ec;
        EXPECT_TRUE(data && fsys::file_size(*data, ec) == binarySize_) << step.name;
      }
    }
    EXPECT_TRUE(killed) << step.name << ": never seen";
  }
  // A killed conversion's Bundlex ends with it.
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return Bundlexes().empty(); }, 10000)) << Bundlexes().size();

  fsys::remove(work_ / "KLF_ERR.LOG");
  ASSERT_EQ(Run(), 0) << ReadFile(work_ / "KLF_ERR.LOG");
  EXPECT_TRUE(Output() == single);
  EXPECT_EQ(Leftovers(temp_), std::vector<std::string>{});
  EXPECT_EQ(Leftovers(out_), std::vector<std::string>{});
  EXPECT_EQ(FileNames(work_),
            (std::set<std::string>{"Bundlex", "Bundlex.ini", "KLF_CONV.INI", "Out", "REC.CFG", "REC.DAT"}));
  EXPECT_EQ(RemovedFilesHeld(), std::vector<std::string>{});
}

}  // namespace
