#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/testing/fresh_machine.h"

namespace fs = std::filesystem;
using tqv::process::Process;
using tqv::process::StartInfo;

namespace {

// Show commands (ShowWindow values).
constexpr int kHide = 0;
constexpr int kMinimized = 2;

// The helper program is built beside this test program.
fs::path Child() { return fs::read_symlink("/proc/self/exe").parent_path() / "process_child"; }

std::vector<std::string> ReadLines(const fs::path& p) {
  std::ifstream in(p);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

class ProcessTest : public tqv::testing::MachineTest {};

TEST_F(ProcessTest, ArgumentsFolderEnvironmentAndExitCodeReachTheChild) {
  fs::create_directories(machine_.driveC() / "Work Dir");
  fs::path out = machine_.root() / "out.txt";
  StartInfo info;
  info.program = Child().string();
  info.args = {"write", out.string(), "7", "a b", "say \"hi\"", "", "back\\slash\\", "  two  blanks "};
  info.currentDir = "C:\\work dir";
  info.showCommand = kHide;
  info.environment = {{"TQV_TEST_VAR", "x y=z"}};
  auto p = Process::Start(info);
  ASSERT_TRUE(p) << GetLastError();
  EXPECT_EQ(p->showCommand(), kHide);
  EXPECT_EQ(p->path(), Child().string());
  ASSERT_TRUE(p->Wait(10000));
  EXPECT_EQ(p->ExitCode(), 7u);
  auto lines = ReadLines(out);
  std::vector<std::string> expected = {"arg=" + Child().string(), "arg=write", "arg=" + out.string(), "arg=7",
                                       "arg=a b", "arg=say \"hi\"", "arg=", "arg=back\\slash\\",
                                       "arg=  two  blanks ", "cwd=" + (machine_.driveC() / "Work Dir").string(),
                                       "show=0", "var=x y=z"};
  EXPECT_EQ(lines, expected);
}

TEST_F(ProcessTest, PeakMemoryOfAnEndedChild) {
  StartInfo info;
  info.program = Child().string();
  info.args = {"touch", "64"};
  auto p = Process::Start(info);
  ASSERT_TRUE(p) << GetLastError();
  EXPECT_EQ(p->PeakResidentKb(), 0);  // not known while it runs
  ASSERT_TRUE(p->Wait(10000));
  EXPECT_EQ(p->ExitCode(), 0u);
  EXPECT_GE(p->PeakResidentKb(), 64 * 1024);
  EXPECT_LT(p->PeakResidentKb(), 96 * 1024);
  Process moved = std::move(*p);
  EXPECT_GE(moved.PeakResidentKb(), 64 * 1024);
}

TEST_F(ProcessTest, WindowsFormProgramAndListing) {
  fs::create_directories(machine_.driveC() / "Tools");
  fs::copy_file(Child(), machine_.driveC() / "Tools" / "Helper");
  fs::permissions(machine_.driveC() / "Tools" / "Helper", fs::perms::owner_all);
  StartInfo info;
  info.program = "C:\\TOOLS\\Helper.exe";
  info.args = {"sleep", "20000"};
  auto p = Process::Start(info);
  ASSERT_TRUE(p) << GetLastError();
  EXPECT_EQ(p->path(), (machine_.driveC() / "Tools" / "Helper").string());

  auto list = tqv::process::ListProcesses();
  auto it = std::find_if(list.begin(), list.end(), [&](const auto& e) { return e.pid == p->id(); });
  ASSERT_NE(it, list.end());
  EXPECT_EQ(it->nativePath, (machine_.driveC() / "Tools" / "Helper").string());
  EXPECT_EQ(it->path, "C:\\Tools\\Helper.exe");
  auto self = std::find_if(list.begin(), list.end(), [](const auto& e) { return e.pid == GetCurrentProcessId(); });
  ASSERT_NE(self, list.end());

  // Wait times out while it runs; Terminate ends it with the given code.
  EXPECT_FALSE(p->Wait(50));
  EXPECT_EQ(p->ExitCode(), STILL_ACTIVE);
  EXPECT_TRUE(p->Running());
  EXPECT_TRUE(p->Terminate(3));
  ASSERT_TRUE(p->Wait(INFINITE));
  EXPECT_EQ(p->ExitCode(), 3u);
  EXPECT_FALSE(p->Terminate(4));
}

TEST_F(ProcessTest, OpenedProcessCanBeWaitedForAndTerminated) {
  StartInfo info;
  info.program = Child().string();
  info.args = {"sleep", "20000"};
  auto child = Process::Start(info);
  ASSERT_TRUE(child);
  auto opened = Process::Open(child->id());
  ASSERT_TRUE(opened);
  EXPECT_FALSE(opened->Wait(20));
  EXPECT_TRUE(opened->Terminate(0));
  EXPECT_TRUE(opened->Wait(5000));
  EXPECT_TRUE(child->Wait(5000));
  EXPECT_FALSE(Process::Open(0));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}

TEST_F(ProcessTest, StartFailures) {
  StartInfo info;
  info.program = "C:\\no such dir\\Prog.exe";
  EXPECT_FALSE(Process::Start(info));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  info.program = "C:\\WINDOWS\\Prog.exe";
  EXPECT_FALSE(Process::Start(info));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  std::ofstream(machine_.driveC() / "WINDOWS" / "data.txt") << "not a program";
  info.program = "C:\\WINDOWS\\data.txt";
  EXPECT_FALSE(Process::Start(info));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  info.program = Child().string();
  info.currentDir = "C:\\missing";
  EXPECT_FALSE(Process::Start(info));
  EXPECT_EQ(GetLastError(), ERROR_DIRECTORY);
}

// A program named without a folder is looked for in the starter's own
// folder and on PATH, never in the current folder, which may be a folder
// of recordings or one others write in: a program of that name put there is
// not run (the help viewer "hh.exe", a text viewer, are started that way).
TEST_F(ProcessTest, AProgramNamedWithoutAFolderIsNotTakenFromTheCurrentFolder) {
  const fs::path folder = machine_.root() / "recordings";
  fs::create_directories(folder);
  const fs::path ran = machine_.root() / "ran";
  std::ofstream(folder / "planted") << "#!/bin/sh\ntouch '" << ran.string() << "'\n";
  fs::permissions(folder / "planted", fs::perms::owner_all);
  const fs::path before = fs::current_path();
  fs::current_path(folder);
  StartInfo info;
  for (const char* name : {"planted", "planted.exe", "PLANTED.EXE"}) {
    info.program = name;
    auto p = Process::Start(info);
    EXPECT_FALSE(p) << name;
    if (p) p->Wait(10000);
    else EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND) << name;
  }
  EXPECT_EQ(WinExec("planted.exe", kHide), ERROR_FILE_NOT_FOUND);
  fs::current_path(before);
  EXPECT_FALSE(fs::exists(ran));
  // Named with its folder it is the person's choice, and runs.
  info.program = (folder / "planted").string();
  auto p = Process::Start(info);
  ASSERT_TRUE(p) << GetLastError();
  EXPECT_TRUE(p->Wait(10000));
  EXPECT_TRUE(fs::exists(ran));
}

TEST_F(ProcessTest, WinExecSplitsWithoutShell) {
  fs::path out = machine_.root() / "win exec.txt";
  std::string line = "\"" + Child().string() + "\" write \"" + out.string() + "\" 0 \"a b\" $HOME;echo";
  EXPECT_GT(WinExec(line.c_str(), kMinimized), 31u);
  for (int i = 0; i < 500 && ReadLines(out).size() < 9; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto lines = ReadLines(out);
  ASSERT_EQ(lines.size(), 9u);
  EXPECT_EQ(lines[4], "arg=a b");
  EXPECT_EQ(lines[5], "arg=$HOME;echo");
  EXPECT_EQ(lines[7], "show=2");
  EXPECT_EQ(WinExec("C:\\nowhere\\x.exe a", kHide), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(WinExec("NoSuchProgramAnywhere.exe", kHide), ERROR_FILE_NOT_FOUND);
}

}  // namespace

namespace {

// A starter process (forked here) starts the helper to sleep and reports
// its id; then the starter is killed. The helper started to end with its
// starter is gone within moments; one started plainly sleeps on.
TEST_F(ProcessTest, AChildThatEndsWithItsStarterEndsWhenTheStarterIsKilled) {
  for (const bool endsWithStarter : {true, false}) {
    SCOPED_TRACE(endsWithStarter);
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    const pid_t starter = ::fork();
    ASSERT_GE(starter, 0);
    if (starter == 0) {
      StartInfo info;
      info.program = Child().string();
      info.args = {"sleep", "30000"};
      info.endsWithStarter = endsWithStarter;
      auto p = Process::Start(info);
      const pid_t child = p ? static_cast<pid_t>(p->id()) : 0;
      if (::write(report[1], &child, sizeof child) != sizeof child) ::_exit(1);
      for (;;) ::pause();
    }
    pid_t child = 0;
    ASSERT_EQ(::read(report[0], &child, sizeof child), static_cast<ssize_t>(sizeof child));
    ::close(report[0]);
    ::close(report[1]);
    ASSERT_GT(child, 0);
    ::kill(starter, SIGKILL);
    ::waitpid(starter, nullptr, 0);
    // Gone: no such process any more, or a zombie nobody has reaped yet.
    auto gone = [&] {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      if (!std::getline(stat, line)) return true;
      const size_t close = line.rfind(')');
      return close != std::string::npos && close + 2 < line.size() && line[close + 2] == 'Z';
    };
    bool ended = false;
    for (int i = 0; i < 500 && !ended; ++i) {
      ended = gone();
      if (!ended) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(ended, endsWithStarter);
    if (!ended) ::kill(child, SIGKILL);
  }
}

// Which processes run this very program file: this process and a copy of
// it made by fork do; another program, even one started under this
// program's name, a process that ended, and no process do not.
TEST_F(ProcessTest, OnlyAProcessOfThisProgramFileRunsThisProgram) {
  const pid_t forked = ::fork();
  if (forked == 0) {
    ::pause();
    ::_exit(0);
  }
  ASSERT_GT(forked, 0);
  fs::create_directories(machine_.driveC() / "Tools");
  const fs::path named = machine_.driveC() / "Tools" / fs::read_symlink("/proc/self/exe").filename();
  fs::copy_file(Child(), named);
  fs::permissions(named, fs::perms::owner_all);
  StartInfo info;
  info.program = named.string();
  info.args = {"sleep", "20000"};
  auto other = Process::Start(info);
  ASSERT_TRUE(other);
  info.program = Child().string();
  info.args = {"sleep", "0"};
  auto ended = Process::Start(info);
  ASSERT_TRUE(ended);
  ASSERT_TRUE(ended->Wait(5000));
  struct Case {
    const char* what;
    DWORD pid;
    bool runs;
  };
  const Case cases[] = {
      {"this process", GetCurrentProcessId(), true},
      {"a fork of it", static_cast<DWORD>(forked), true},
      {"another program under this program's name", other->id(), false},
      {"a process that ended", ended->id(), false},
      {"no process", 0, false},
  };
  for (const Case& c : cases) EXPECT_EQ(tqv::process::RunsThisProgram(c.pid), c.runs) << c.what;
  ::kill(forked, SIGKILL);
  ::waitpid(forked, nullptr, 0);
  other->Terminate(0);
}

}  // namespace
