// The turn at a work file: writers that share it hold it one at a time, in
// the order they asked; a taker killed or giving up leaves the line at once;
// a held file with a second name is never written through that name.
#include "platform/fs/file_turn.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/path.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

using namespace tqv::fs;

class FileTurn : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(folder_); }
  ino_t InodeOf(const std::filesystem::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? st.st_ino : 0;
  }
  std::filesystem::path folder_ = machine_.driveC() / "work";
  std::filesystem::path file_ = folder_ / "Bundlex.ini";
  static constexpr const char* kPath = "C:\\work\\Bundlex.ini";
};

// Writers that share a file take turns: a second writer waits while the
// first holds it and takes it once it is let go; one whose wait runs out
// fails with a sharing violation and leaves the file to its holder.
TEST_F(FileTurn, WritersThatShareAFileTakeTurns) {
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
TEST_F(FileTurn, AHeldFileIsWrittenInPlaceAndRemovedForTheNext) {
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
TEST_F(FileTurn, ATurnIsTakenOnlyAtARegularFile) {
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

// A taker forked off that waits in line for the file: it takes its turn,
// writes its number into `order`, and lets the file go once it reads a
// byte from `release` (at once when release is -1): kLetGo lets it go as
// it is, kRemove removes it, kRelink gives it a second name and writes it
// (a fresh file takes the name) before letting it go. Forked before this
// process holds anything of the file: a child keeps what its parent held.
constexpr char kLetGo = 'x', kRemove = 'd', kRelink = 'n';
pid_t ForkTaker(const char* path, int number, int order, int release = -1) {
  const pid_t child = ::fork();
  if (child != 0) return child;
  WorkFileHold hold;
  const char mine = static_cast<char>(hold.Take(path, 60000) ? number : -1);
  if (::write(order, &mine, 1) != 1) ::_exit(2);
  char go = kLetGo;
  if (release >= 0 && ::read(release, &go, 1) != 1) ::_exit(3);
  if (go == kRemove) hold.Remove();
  if (go == kRelink) {
    const std::string native = *ToNative(path);
    if (::link(native.c_str(), (native + ".backup").c_str()) != 0 || !hold.Replace("a fresh file")) ::_exit(4);
  }
  ::_exit(0);
}

// Whether the process has stopped (on a signal); its parent waits for it.
bool Stopped(pid_t child) {
  int status = 0;
  return ::waitpid(child, &status, WUNTRACED) == child && WIFSTOPPED(status);
}

// Writers waiting for a held file take it, when it is let go, in the order
// they asked, each process after the one that asked before it; so too when
// the holder removes the file (the next makes it anew) or a fresh file
// takes its name.
TEST_F(FileTurn, TakersTakeTheTurnInTheOrderTheyAsked) {
  const struct {
    const char* name;
    char letGo;
  } cases[] = {{"let go", kLetGo}, {"removed", kRemove}, {"a fresh file in its place", kRelink}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(folder_ / "Bundlex.ini.backup");
    int order[2], release[2];
    ASSERT_EQ(::pipe(order), 0);
    ASSERT_EQ(::pipe(release), 0);
    std::vector<pid_t> takers{ForkTaker(kPath, 0, order[1], release[0])};
    char number = -1;
    ASSERT_EQ(::read(order[0], &number, 1), 1);
    ASSERT_EQ(number, 0);
    EXPECT_EQ(TakersInLine(kPath), 1);
    constexpr int kTakers = 7;
    for (int i = 1; i < kTakers; ++i) {
      takers.push_back(ForkTaker(kPath, i, order[1]));
      ASSERT_TRUE(tqv::testing::WaitUntil([&] { return TakersInLine(kPath) == i + 1; }, 20000)) << i;
    }
    ASSERT_EQ(::write(release[1], &c.letGo, 1), 1);
    std::string taken;
    for (int i = 1; i < kTakers; ++i) {
      ASSERT_EQ(::read(order[0], &number, 1), 1);
      taken += static_cast<char>('0' + number);
    }
    EXPECT_EQ(taken, "123456");
    int exits = 0;
    for (pid_t p : takers) {
      int status = 0;
      ::waitpid(p, &status, 0);
      exits += WIFEXITED(status) && WEXITSTATUS(status) == 0;
    }
    EXPECT_EQ(exits, kTakers);
    EXPECT_EQ(TakersInLine(kPath), 0);
    for (int fd : {order[0], order[1], release[0], release[1]}) ::close(fd);
  }
}

// A taker first in line that does not take its turn when the file is free
// (here stopped, as Ctrl+Z in a terminal or a debugger stops a program)
// holds up nobody for good: those behind it are passed over to the file in
// the order they asked while it stays stopped, and once it goes on it
// takes the next turn it finds free.
TEST_F(FileTurn, AStoppedTakerFirstInLineIsPassedOverAndTakesItsTurnWhenItGoesOn) {
  int order[2], release[2];
  ASSERT_EQ(::pipe(order), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t holder = ForkTaker(kPath, 0, order[1], release[0]);
  char number = -1;
  ASSERT_EQ(::read(order[0], &number, 1), 1);
  const pid_t stopped = ForkTaker(kPath, 1, order[1]);
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return TakersInLine(kPath) == 2; }, 20000));
  ASSERT_EQ(::kill(stopped, SIGSTOP), 0);
  ASSERT_TRUE(Stopped(stopped));
  std::vector<pid_t> behind;
  for (int i = 2; i < 5; ++i) {
    behind.push_back(ForkTaker(kPath, i, order[1]));
    ASSERT_TRUE(tqv::testing::WaitUntil([&] { return TakersInLine(kPath) == i + 1; }, 20000)) << i;
  }
  ASSERT_EQ(::write(release[1], &kLetGo, 1), 1);
  std::string taken;
  for (size_t i = 0; i < behind.size(); ++i) {
    ASSERT_EQ(::read(order[0], &number, 1), 1);
    taken += static_cast<char>('0' + number);
  }
  EXPECT_EQ(taken, "234");
  for (pid_t p : behind) ::waitpid(p, nullptr, 0);
  // Still stopped, still in line.
  EXPECT_EQ(TakersInLine(kPath), 1);
  ASSERT_EQ(::kill(stopped, SIGCONT), 0);
  ASSERT_EQ(::read(order[0], &number, 1), 1);
  EXPECT_EQ(number, 1);
  ::waitpid(stopped, nullptr, 0);
  ::waitpid(holder, nullptr, 0);
  EXPECT_EQ(TakersInLine(kPath), 0);
  for (int fd : {order[0], order[1], release[0], release[1]}) ::close(fd);
}

// Each file has a line of its own: a taker of a free file of the folder
// takes it at once while takers wait in line for another file of it, even
// one whose name shared their line when lines were told apart by a hash of
// the name (these two did).
TEST_F(FileTurn, EachFileOfAFolderHasALineOfItsOwn) {
  WorkFileHold holder;
  ASSERT_TRUE(holder.Take(kPath, 1000));
  WorkFileHold waiter;
  std::atomic<bool> taken{false};
  std::thread waiting([&] { taken = waiter.Take(kPath, 60000); });
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return TakersInLine(kPath) == 2; }, 20000));
  WorkFileHold other;
  EXPECT_TRUE(other.Take("C:\\work\\Job225.ini", 10000));
  EXPECT_EQ(TakersInLine("C:\\work\\Job225.ini"), 1);
  EXPECT_FALSE(taken.load());
  holder.Release();
  waiting.join();
  EXPECT_TRUE(taken.load());
}

// A taker killed while it waits in line, or one whose wait ends, leaves the
// line at once: the taker after it is not held up by it.
TEST_F(FileTurn, ATakerKilledOrGivingUpInLineLeavesIt) {
  int order[2], release[2];
  ASSERT_EQ(::pipe(order), 0);
  ASSERT_EQ(::pipe(release), 0);
  const pid_t first = ForkTaker(kPath, 0, order[1], release[0]);
  char number = -1;
  ASSERT_EQ(::read(order[0], &number, 1), 1);
  const pid_t killed = ForkTaker(kPath, 1, order[1]);
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return TakersInLine(kPath) == 2; }, 20000));
  WorkFileHold late;
  EXPECT_FALSE(late.Take(kPath, 30));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(TakersInLine(kPath), 2);
  WorkFileHold next;
  std::atomic<bool> taken{false};
  std::thread waiting([&] { taken = next.Take(kPath, 60000); });
  ASSERT_TRUE(tqv::testing::WaitUntil([&] { return TakersInLine(kPath) == 3; }, 20000));
  ::kill(killed, SIGKILL);
  ::waitpid(killed, nullptr, 0);
  EXPECT_EQ(TakersInLine(kPath), 2);
  ASSERT_EQ(::write(release[1], "x", 1), 1);
  waiting.join();
  EXPECT_TRUE(taken.load());
  ::waitpid(first, nullptr, 0);
  for (int fd : {order[0], order[1], release[0], release[1]}) ::close(fd);
}

// While a taker waits, its own work goes on between the looks; that work
// may give the wait up.
TEST_F(FileTurn, AWaitRunsTheTakersWorkMeanwhileWhichMayGiveItUp) {
  WorkFileHold first;
  ASSERT_TRUE(first.Take(kPath, 0));
  WorkFileHold second;
  int looks = 0;
  EXPECT_FALSE(second.Take(kPath, 60000, [&] { return ++looks < 3; }));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANCELLED));
  EXPECT_EQ(looks, 3);
  EXPECT_EQ(TakersInLine(kPath), 0);
  // Not called at all when the turn comes at once.
  first.Release();
  looks = 0;
  EXPECT_TRUE(second.Take(kPath, 60000, [&] { return ++looks > 0; }));
  EXPECT_EQ(looks, 0);
}

// What a write through a fresh file left when its writer was killed
// mid-way (the fresh file of the held file's name and the writer's process)
// goes with the next write, whether the held file still has a second name
// or not; a running writer's and anybody else's stay.
TEST_F(FileTurn, AFreshFileAKilledWriteLeftGoesWithTheNextWrite) {
  const pid_t ended = ::fork();
  if (ended == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(ended, nullptr, 0), ended);
  const std::string killed = "Bundlex.ini.tmp-" + std::to_string(ended) + "-Ab12Cd";
  const std::string running = "Bundlex.ini.tmp-" + std::to_string(::getppid()) + "-Xy34Zw";
  const std::string persons = "Bundlex.ini.tmp-2025-notes";
  for (bool secondName : {false, true}) {
    SCOPED_TRACE(secondName ? "a second name" : "one name");
    std::filesystem::remove(folder_ / "backup.ini");
    tqv::testing::WriteFile(file_, "the last run's job");
    if (secondName) std::filesystem::create_hard_link(file_, folder_ / "backup.ini");
    for (const std::string& name : {killed, running, persons}) tqv::testing::WriteFile(folder_ / name, "part");
    WorkFileHold hold;
    ASSERT_TRUE(hold.Take(kPath, 1000));
    ASSERT_TRUE(hold.Replace("this run's job"));
    EXPECT_FALSE(std::filesystem::exists(folder_ / killed));
    EXPECT_TRUE(std::filesystem::exists(folder_ / running));
    EXPECT_TRUE(std::filesystem::exists(folder_ / persons));
    EXPECT_EQ(tqv::testing::ReadFile(file_), "this run's job");
  }
}

// A held file that has a second name (a hard link, as a copy of the folder
// made with `cp -al` has): writing it leaves the other name's bytes as they
// were; a fresh file takes the name, and the turn is still this holder's.
TEST_F(FileTurn, AFileWithASecondNameIsNotWrittenThroughIt) {
  tqv::testing::WriteFile(file_, "the backup's job");
  const std::filesystem::path backup = machine_.driveC() / "backup.ini";
  std::filesystem::create_hard_link(file_, backup);
  WorkFileHold hold;
  ASSERT_TRUE(hold.Take(kPath, 1000));
  ASSERT_TRUE(hold.Replace("this run's job"));
  EXPECT_EQ(tqv::testing::ReadFile(backup), "the backup's job");
  EXPECT_EQ(tqv::testing::ReadFile(file_), "this run's job");
  EXPECT_NE(InodeOf(file_), InodeOf(backup));
  EXPECT_EQ(tqv::testing::FileNames(folder_), (std::set<std::string>{"Bundlex.ini"}));
  // Still held: another waits, and takes the fresh file once it is let go.
  WorkFileHold other;
  EXPECT_FALSE(other.Take(kPath, 20));
  std::atomic<bool> taken{false};
  std::thread waiting([&] { taken = other.Take(kPath, 60000); });
  ASSERT_TRUE(hold.Replace("this run's job, written again"));  // in place now: one name
  hold.Release();
  waiting.join();
  ASSERT_TRUE(taken.load());
  ASSERT_TRUE(other.Replace("the next run's job"));
  EXPECT_EQ(tqv::testing::ReadFile(file_), "the next run's job");
  EXPECT_EQ(tqv::testing::ReadFile(backup), "the backup's job");
}

}  // namespace
