// Work files under a fixed name: held by their writer while it writes; the
// hold ends with the writer's process however it ends, and only then does a
// later run remove the file or take it over.
#include "platform/fs/dead_writer_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

using namespace tqv::fs;

class DeadWriterFiles : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }
  std::filesystem::path folder_ = machine_.driveC() / "work";
  std::filesystem::path file_ = folder_ / "ASCIIFile.dat";
  static constexpr const char* kPath = "C:\\work\\ASCIIFile.dat";
};

TEST_F(DeadWriterFiles, ARunningWritersFileStaysAndAKilledWritersGoes) {
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t writer = ::fork();
  ASSERT_GE(writer, 0);
  if (writer == 0) {
    WorkFileHold hold;
    const char taken = hold.Take(kPath) ? 1 : 0;
    if (::write(ready[1], &taken, 1) != 1) ::_exit(2);
    for (;;) ::pause();
  }
  char taken = 0;
  ASSERT_EQ(::read(ready[0], &taken, 1), 1);
  ASSERT_EQ(taken, 1);
  tqv::testing::WriteFile(file_, "half written");

  // The writer runs: its file stays and is no one else's.
  EXPECT_FALSE(RemoveAbandonedWorkFile(kPath));
  WorkFileHold other;
  EXPECT_FALSE(other.Take(kPath));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(tqv::testing::ReadFile(file_), "half written");

  // Killed, it leaves the file to the next run.
  ::kill(writer, SIGKILL);
  ::waitpid(writer, nullptr, 0);
  EXPECT_TRUE(RemoveAbandonedWorkFile(kPath));
  EXPECT_FALSE(std::filesystem::exists(file_));
  EXPECT_TRUE(RemoveAbandonedWorkFile(kPath));  // nothing there
  ::close(ready[0]);
  ::close(ready[1]);
}

TEST_F(DeadWriterFiles, AWriterTakesOverALeftFileAndHoldsItUntilReleased) {
  tqv::testing::WriteFile(file_, "left by a killed writer");
  WorkFileHold hold;
  ASSERT_TRUE(hold.Take(kPath));
  EXPECT_TRUE(hold.held());
  EXPECT_EQ(tqv::testing::ReadFile(file_), "left by a killed writer");  // the writer writes it as it likes
  EXPECT_FALSE(RemoveAbandonedWorkFile(kPath));
  hold.Release();
  EXPECT_TRUE(RemoveAbandonedWorkFile(kPath));
  ASSERT_TRUE(hold.Take(kPath));  // a missing file is made
  EXPECT_TRUE(std::filesystem::exists(file_));
}

// Writers that share a file take turns: a second writer waits while the
// first holds it and takes it once it is let go; one whose wait runs out
// fails with a sharing violation and leaves the file to its holder.
TEST_F(DeadWriterFiles, WritersThatShareAFileTakeTurns) {
  WorkFileHold first;
  ASSERT_TRUE(first.Take(kPath, 0));
  ASSERT_TRUE(first.Replace("the first's"));
  WorkFileHold late;
  EXPECT_FALSE(late.Take(kPath, 50));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_FALSE(late.held());

  WorkFileHold second;
  std::atomic<bool> taken{false};
  std::thread waiting([&] { taken = second.Take(kPath, 60000); });
  // The first writes on while the second waits.
  ASSERT_TRUE(first.Replace("the first's, written again"));
  EXPECT_FALSE(taken.load());
  first.Release();
  waiting.join();
  ASSERT_TRUE(taken.load());
  EXPECT_EQ(tqv::testing::ReadFile(file_), "the first's, written again");
  ASSERT_TRUE(second.Replace("the second's"));
  EXPECT_EQ(tqv::testing::ReadFile(file_), "the second's");
}

// The held file is written in place (the file others wait on stays); a
// writer that removes it leaves the next a file made anew under the name.
TEST_F(DeadWriterFiles, AHeldFileIsWrittenInPlaceAndRemovedForTheNext) {
  WorkFileHold first;
  ASSERT_TRUE(first.Take(kPath, 0));
  const auto inode = [&] {
    struct stat st {};
    return ::stat(file_.c_str(), &st) == 0 ? st.st_ino : 0;
  };
  const auto before = inode();
  ASSERT_TRUE(first.Replace(std::string(5000, 'x')));
  ASSERT_TRUE(first.Replace("short"));
  EXPECT_EQ(tqv::testing::ReadFile(file_), "short");
  EXPECT_EQ(inode(), before);

  WorkFileHold second;
  std::atomic<bool> taken{false};
  std::thread waiting([&] { taken = second.Take(kPath, 60000); });
  first.Remove();
  waiting.join();
  ASSERT_TRUE(taken.load());
  EXPECT_FALSE(first.held());
  EXPECT_EQ(tqv::testing::ReadFile(file_), "");
  // The second holds the file that now bears the name: a third waits.
  WorkFileHold third;
  EXPECT_FALSE(third.Take(kPath, 20));
  second.Remove();
  EXPECT_FALSE(std::filesystem::exists(file_));
}

// What stands in the name's place and is no regular file is neither
// followed nor waited on, and stays as it is.
TEST_F(DeadWriterFiles, ATurnIsTakenOnlyAtARegularFile) {
  tqv::testing::WriteFile(folder_ / "target", "someone else's");
  std::filesystem::create_symlink(folder_ / "target", file_);
  WorkFileHold hold;
  EXPECT_FALSE(hold.Take(kPath, 20));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "target"), "someone else's");
  std::filesystem::remove(file_);
  ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0);
  EXPECT_FALSE(hold.Take(kPath, 20));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(std::filesystem::is_fifo(file_));
}

}  // namespace

namespace {

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Every file of a folder whose temporary a dead writer left goes; a live
// writer's, and names that only look alike, stay.
TEST_F(DeadWriterFiles, TheTemporariesOfDeadWritersInAFolderGo) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getpid());
  for (const std::string& name : {"a.zip.tmp-" + dead + "-x1", "b.dat.tmp-" + dead + "-y2", "c.cfg.tmp-" + live + "-z3",
                                  std::string("d.tmp-notes"), std::string("e.zip"), ".tmp-" + dead + "-w"})
    tqv::testing::WriteFile(folder_ / name, "x");
  // A folder being made under a temporary name goes with what it holds.
  tqv::testing::WriteFile(folder_ / ("f.tmp-" + dead + "-new") / "hold", "");
  tqv::testing::WriteFile(folder_ / ("g.tmp-" + live + "-new") / "hold", "");
  RemoveStaleTemporariesIn("C:\\work");
  EXPECT_EQ(tqv::testing::FileNames(folder_),
            (std::set<std::string>{"c.cfg.tmp-" + live + "-z3", "d.tmp-notes", "e.zip", ".tmp-" + dead + "-w",
                                   "g.tmp-" + live + "-new"}));
}

// The state letter of a process (/proc/<pid>/stat, after the name).
char StateOf(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::stringstream text;
  text << stat.rdbuf();
  const std::string s = text.str();
  const size_t close = s.rfind(')');
  return close == std::string::npos || close + 2 >= s.size() ? '?' : s[close + 2];
}

// A writer killed a moment ago may not have been reaped yet (its parent
// ended with it, and whoever takes in orphans has not come to it): it runs
// no more, and its temporaries go. A process whose first thread has ended
// while another of its threads still runs shows as a zombie too, but is
// still at work: its temporaries stay.
TEST_F(DeadWriterFiles, AKilledWriterNobodyHasReapedYetHasEnded) {
  const pid_t killed = ::fork();
  ASSERT_GE(killed, 0);
  if (killed == 0)
    for (;;) ::pause();
  const pid_t working = ::fork();
  ASSERT_GE(working, 0);
  if (working == 0) {
    std::thread([] {
      for (;;) ::pause();
    }).detach();
    ::syscall(SYS_exit, 0);  // this thread alone, at once
  }
  ::kill(killed, SIGKILL);
  siginfo_t ended{};
  ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(killed), &ended, WEXITED | WNOWAIT), 0);  // not reaped
  ASSERT_EQ(StateOf(killed), 'Z');
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return StateOf(working) == 'Z'; }, 10000));
  for (pid_t writer : {killed, working})
    tqv::testing::WriteFile(folder_ / ("run" + std::to_string(writer) + ".tmp-" + std::to_string(writer) + "-new") / "hold",
                            "");
  RemoveStaleTemporariesIn("C:\\work");
  EXPECT_EQ(tqv::testing::FileNames(folder_),
            (std::set<std::string>{"run" + std::to_string(working) + ".tmp-" + std::to_string(working) + "-new"}));
  ::kill(working, SIGKILL);
  ::waitpid(working, nullptr, 0);
  ::waitpid(killed, nullptr, 0);
}

// A work folder comes into place whole, its hold file in it and held: a
// writer killed while making it leaves at most a temporary of its own. A
// name already there is refused and left as it is.
TEST_F(DeadWriterFiles, AWorkFolderIsMadeWithItsHoldFileHeld) {
  WorkFileHold hold;
  ASSERT_TRUE(MakeHeldWorkFolder("C:\\work\\run1", "hold", hold));
  EXPECT_TRUE(hold.held());
  EXPECT_EQ(tqv::testing::FileNames(folder_), (std::set<std::string>{"run1"}));
  EXPECT_FALSE(RemoveAbandonedWorkFolder("C:\\work\\run1", "hold"));
  WorkFileHold other;
  EXPECT_FALSE(MakeHeldWorkFolder("C:\\work\\run1", "hold", other));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(other.held());
  EXPECT_EQ(tqv::testing::FileNames(folder_), (std::set<std::string>{"run1"}));
  hold.Release();
  EXPECT_TRUE(RemoveAbandonedWorkFolder("C:\\work\\run1", "hold"));
}

// The work folders of one prefix in a folder: those their writers left go
// with what they hold, with the temporaries of ended writers that made
// such folders; folders still held, without a hold file or of another
// prefix stay, as do other writers' temporaries.
TEST_F(DeadWriterFiles, TheWorkFoldersOfAPrefixThatTheirWritersLeftGo) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getpid());
  tqv::testing::WriteFile(folder_ / "ZXC1_0" / "hold", "");
  tqv::testing::WriteFile(folder_ / "ZXC1_0" / "RECORD.DAT", std::string(1000, 'x'));
  tqv::testing::WriteFile(folder_ / "ZXC2_0" / "hold", "");
  tqv::testing::WriteFile(folder_ / "ZXC3_0" / "for a person", "");
  tqv::testing::WriteFile(folder_ / "Other_0" / "hold", "");
  tqv::testing::WriteFile(folder_ / ("ZXC4_0.tmp-" + dead + "-new") / "hold", "");
  tqv::testing::WriteFile(folder_ / ("ZXC5_0.tmp-" + live + "-new") / "hold", "");
  tqv::testing::WriteFile(folder_ / ("notes.txt.tmp-" + dead + "-x"), "");
  WorkFileHold running;
  ASSERT_TRUE(running.Take("C:\\work\\ZXC2_0\\hold"));
  RemoveAbandonedWorkFolders("C:\\work", "ZXC", "hold");
  EXPECT_EQ(tqv::testing::FileNames(folder_),
            (std::set<std::string>{"ZXC2_0", "ZXC3_0", "Other_0", "ZXC5_0.tmp-" + live + "-new",
                                   "notes.txt.tmp-" + dead + "-x"}));
}

// A work folder with its hold file: removed whole once nobody holds the
// file, kept while a writer holds it; a folder without the file is kept.
TEST_F(DeadWriterFiles, AWorkFolderGoesWhenItsWriterHasEnded) {
  tqv::testing::WriteFile(folder_ / "run1" / "hold", "");
  tqv::testing::WriteFile(folder_ / "run1" / "sub" / "part", "unpacked");
  tqv::testing::WriteFile(folder_ / "run2" / "hold", "");
  tqv::testing::WriteFile(folder_ / "kept" / "part", "for a person");
  WorkFileHold running;
  ASSERT_TRUE(running.Take("C:\\work\\run2\\hold"));
  EXPECT_TRUE(RemoveAbandonedWorkFolder("C:\\work\\run1", "hold"));
  EXPECT_FALSE(RemoveAbandonedWorkFolder("C:\\work\\run2", "hold"));
  EXPECT_FALSE(RemoveAbandonedWorkFolder("C:\\work\\kept", "hold"));
  EXPECT_EQ(tqv::testing::FileNames(folder_), (std::set<std::string>{"run2", "kept"}));
  running.Release();
  EXPECT_TRUE(RemoveAbandonedWorkFolder("C:\\work\\run2", "hold"));
}

}  // namespace
