// Work files under a fixed name: held by their writer while it writes; the
// hold ends with the writer's process however it ends, and only then does a
// later run remove the file or take it over.
#include "platform/fs/dead_writer_files.h"
#include "platform/fs/file_turn.h"
#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <future>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

}  // namespace

namespace {

// The id of a process that has ended.
pid_t EndedProcess() {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(0);
  ::waitpid(child, nullptr, 0);
  return child;
}

// Of a folder, only the temporaries of the files about to be written go,
// in the exact form their writer gives them (a regular file
// "<name>.tmp-<pid>-XXXXXX" of a writer that has ended): a live writer's,
// other files' temporaries and a person's names that only look alike stay,
// files and folders alike, and a link of that form is not followed.
TEST_F(DeadWriterFiles, OnlyTheTemporariesOfTheFilesAboutToBeWrittenGo) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getpid());
  struct Entry {
    std::string name;
    enum { kFile, kFolder, kLink } kind;
    bool stays;
  } entries[] = {
      {"rec.dat.tmp-" + dead + "-Ab12Cd", Entry::kFile, false},
      {"a.zip.tmp-" + dead + "-x1y2z3", Entry::kFile, false},
      {"rec.dat.tmp-" + live + "-Zz9Yy8", Entry::kFile, true},      // its writer runs
      {"other.dat.tmp-" + dead + "-Ab12Cd", Entry::kFile, true},    // not about to be written
      {"rec.dat.tmp-" + dead + "-x1", Entry::kFile, true},          // not the writer's form
      {"rec.dat.tmp-" + dead + "-Ab12Cd.bak", Entry::kFile, true},
      {"rec.dat.tmp-0" + dead + "-Ab12Cd", Entry::kFile, true},
      {"rec.dat.tmp-" + dead + "-Fo1der", Entry::kFolder, true},     // never a folder
      {"rec.dat.tmp-" + dead + "-Link01", Entry::kLink, true},       // nor a link
      {"Budget.tmp-2025-Q3.xlsx", Entry::kFile, true},              // a person's
      {"Budget.tmp-" + dead + "-Q3.xlsx", Entry::kFile, true},
      {"photos.tmp-" + dead + "-summer", Entry::kFolder, true},
      {"rec.dat", Entry::kFile, true},
  };
  tqv::testing::WriteFile(machine_.driveC() / "elsewhere", "a person's");
  std::set<std::string> staying;
  for (const Entry& e : entries) {
    const std::filesystem::path path = folder_ / e.name;
    if (e.kind == Entry::kFile) tqv::testing::WriteFile(path, "x");
    if (e.kind == Entry::kFolder) tqv::testing::WriteFile(path / "photo.jpg", "a person's");
    if (e.kind == Entry::kLink) std::filesystem::create_symlink(machine_.driveC() / "elsewhere", path);
    if (e.stays) staying.insert(e.name);
  }
  RemoveStaleTemporaries(std::vector<std::string>{"C:\\work\\rec.dat", "C:\\work\\a.zip"});
  EXPECT_EQ(tqv::testing::FileNames(folder_), staying);
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / ("photos.tmp-" + dead + "-summer") / "photo.jpg"), "a person's");
  EXPECT_EQ(tqv::testing::ReadFile(machine_.driveC() / "elsewhere"), "a person's");
  // One target alone, named in either form.
  tqv::testing::WriteFile(folder_ / ("rec.dat.tmp-" + dead + "-Qq1Ww2"), "x");
  RemoveStaleTemporaries(std::string_view("C:\\work\\rec.dat"));
  EXPECT_EQ(tqv::testing::FileNames(folder_), staying);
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
    tqv::testing::WriteFile(folder_ / ("run.dat.tmp-" + std::to_string(writer) + "-Ab12Cd"), "");
  RemoveStaleTemporaries(std::string_view("C:\\work\\run.dat"));
  EXPECT_EQ(tqv::testing::FileNames(folder_),
            (std::set<std::string>{"run.dat.tmp-" + std::to_string(working) + "-Ab12Cd"}));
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
// with what they hold, and what writers that have ended left of such
// folders (the folder they were making, holding its hold file at most; a
// folder "<prefix><pid>_<n>" left empty while it was being removed).
// Folders still held, without a hold file or of another prefix stay, as
// do a folder being made by a live writer, look-alikes holding more, and
// other writers' temporaries.
TEST_F(DeadWriterFiles, TheWorkFoldersOfAPrefixThatTheirWritersLeftGo) {
  const std::string dead = std::to_string(EndedProcess());
  const std::string live = std::to_string(::getpid());
  tqv::testing::WriteFile(folder_ / "ZXC1_0" / "hold", "");
  tqv::testing::WriteFile(folder_ / "ZXC1_0" / "RECORD.DAT", std::string(1000, 'x'));
  tqv::testing::WriteFile(folder_ / "ZXC2_0" / "hold", "");
  tqv::testing::WriteFile(folder_ / "ZXC3_0" / "for a person", "");
  tqv::testing::WriteFile(folder_ / "Other_0" / "hold", "");
  tqv::testing::WriteFile(folder_ / ("ZXC4_0.tmp-" + dead + "-new") / "hold", "");
  std::filesystem::create_directories(folder_ / ("ZXC6_0.tmp-" + dead + "-new"));
  tqv::testing::WriteFile(folder_ / ("ZXC5_0.tmp-" + live + "-new") / "hold", "");
  tqv::testing::WriteFile(folder_ / ("ZXC7_0.tmp-" + dead + "-new") / "photo.jpg", "a person's");
  tqv::testing::WriteFile(folder_ / ("ZXC8_0.tmp-" + dead + "-newer") / "hold", "");
  tqv::testing::WriteFile(folder_ / ("notes.txt.tmp-" + dead + "-x"), "");
  std::filesystem::create_directories(folder_ / ("ZXC" + dead + "_3"));
  std::filesystem::create_directories(folder_ / ("ZXC" + live + "_4"));
  tqv::testing::WriteFile(folder_ / ("ZXC" + dead + "_5") / "kept", "for a person");
  WorkFileHold running;
  ASSERT_TRUE(running.Take("C:\\work\\ZXC2_0\\hold"));
  RemoveAbandonedWorkFolders("C:\\work", "ZXC", "hold");
  EXPECT_EQ(tqv::testing::FileNames(folder_),
            (std::set<std::string>{"ZXC2_0", "ZXC3_0", "Other_0", "ZXC5_0.tmp-" + live + "-new",
                                   "ZXC7_0.tmp-" + dead + "-new", "ZXC8_0.tmp-" + dead + "-newer",
                                   "notes.txt.tmp-" + dead + "-x", "ZXC" + live + "_4", "ZXC" + dead + "_5"}));
}

// A work folder goes with its hold file last, whether its own run removes
// it or a later run removes it as abandoned: a run killed at any moment of
// the removal leaves the folder with its hold file (abandoned, so the next
// run removes it) or empty.
TEST_F(DeadWriterFiles, AWorkFolderGoesWithItsHoldFileLast) {
  for (const bool own : {true, false}) {
    SCOPED_TRACE(own ? "its own run" : "a later run");
    WorkFileHold hold;
    ASSERT_TRUE(MakeHeldWorkFolder("C:\\work\\ZXC1_0", "hold", hold));
    for (int i = 0; i < 24; ++i) tqv::testing::WriteFile(folder_ / "ZXC1_0" / ("part" + std::to_string(i)), "x");
    tqv::testing::WriteFile(folder_ / "ZXC1_0" / "sub" / "deeper", "x");
    const int watch = ::inotify_init1(IN_CLOEXEC | IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, (folder_ / "ZXC1_0").c_str(), IN_DELETE | IN_DELETE_SELF), 0);
    if (own) {
      EXPECT_TRUE(RemoveHeldWorkFolder("C:\\work\\ZXC1_0", "hold", hold));
    } else {
      hold.Release();
      EXPECT_TRUE(RemoveAbandonedWorkFolder("C:\\work\\ZXC1_0", "hold"));
    }
    EXPECT_FALSE(hold.held());
    EXPECT_FALSE(std::filesystem::exists(folder_ / "ZXC1_0"));
    std::vector<std::string> removed;
    alignas(inotify_event) char buffer[16384];
    for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
      for (ssize_t at = 0; at < n;) {
        const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
        if ((e->mask & IN_DELETE) && e->len > 0) removed.emplace_back(e->name);
        at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
      }
    }
    ::close(watch);
    ASSERT_EQ(removed.size(), 26u);
    EXPECT_EQ(removed.back(), "hold");
  }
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


// Runs `look` in a process of a pid namespace of its own (its own process
// ids: none of this process's is seen there), as a program that shares the
// files but not the processes (a container) does. The exit code of that
// process: 0 when it ran, 77 when no such namespace could be made.
int InOwnPidNamespace(const std::function<void()>& look) {
  const pid_t outer = ::fork();
  if (outer < 0) return -1;
  if (outer == 0) {
    if (::unshare(::geteuid() == 0 ? CLONE_NEWPID : CLONE_NEWUSER | CLONE_NEWPID) != 0) ::_exit(77);
    const pid_t inner = ::fork();  // the first process of the namespace
    if (inner < 0) ::_exit(3);
    if (inner == 0) {
      look();
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(inner, &status, 0);
    ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 4);
  }
  int status = 0;
  ::waitpid(outer, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A writer at work whose process id the remover cannot see (it runs in
// another pid namespace, or the remover does) is still at work: what it is
// writing stays, and its save comes whole into place. Only its own hold on
// the file tells, not its process id. Both kinds: a file's temporary and a
// work folder being made (its hold file held, as MakeHeldWorkFolder holds
// it until the folder takes its name).
TEST_F(DeadWriterFiles, AWriterWhoseProcessIdIsNotSeenKeepsWhatItWrites) {
  AtomicFile saving(std::string_view("C:\\work\\rec.dat"));
  ASSERT_TRUE(saving.ok());
  ASSERT_TRUE(saving.Write("first half, "));
  const std::string making = "ZXC1_0.tmp-" + std::to_string(::getpid()) + "-new";
  std::filesystem::create_directories(folder_ / making);
  WorkFileHold hold;
  ASSERT_TRUE(hold.Take("C:\\work\\" + making + "\\hold"));

  const int ran = InOwnPidNamespace([] {
    RemoveStaleTemporaries(std::string_view("C:\\work\\rec.dat"));
    RemoveAbandonedWorkFolders("C:\\work", "ZXC", "hold");
  });
  if (ran == 77) GTEST_SKIP() << "no pid namespace of its own can be made here";
  ASSERT_EQ(ran, 0);

  EXPECT_TRUE(std::filesystem::exists(folder_ / making / "hold"));
  ASSERT_TRUE(saving.Write("second half"));
  EXPECT_TRUE(saving.Commit()) << GetLastError();
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "rec.dat"), "first half, second half");
  EXPECT_EQ(tqv::testing::FileNames(folder_), (std::set<std::string>{"rec.dat", making}));
}

// A hold file that is no regular file (a pipe, a link, a folder put in its
// place) is passed over at once, never waited on or followed: the folder
// and what it holds stay, and the caller is told once in the process.
TEST_F(DeadWriterFiles, AHoldFileThatIsNoFileIsPassedOverAndToldOnce) {
  tqv::testing::WriteFile(folder_ / "target", "a person's");
  const struct {
    const char* folder;
    std::function<void(const std::filesystem::path&)> make;
    const char* what;
  } cases[] = {
      {"ZXC1_0", [](const std::filesystem::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }, "a pipe"},
      {"ZXC1_1", [&](const std::filesystem::path& p) { std::filesystem::create_symlink(folder_ / "target", p); },
       "a symbolic link"},
      {"ZXC1_2", [](const std::filesystem::path& p) { std::filesystem::create_directories(p); }, "a folder"},
  };
  for (const auto& c : cases) {
    tqv::testing::WriteFile(folder_ / c.folder / "part", "unpacked");
    c.make(folder_ / c.folder / "hold");
  }
  std::vector<std::string> told;
  auto note = [&](const std::string& line) { told.push_back(line); };
  for (int round = 0; round < 2; ++round) {
    auto done = std::async(std::launch::async, [&] { RemoveAbandonedWorkFolders("C:\\work", "ZXC", "hold", note); });
    ASSERT_EQ(done.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "waited on a hold file";
  }
  std::vector<std::string> expected;
  for (const auto& c : cases) {
    EXPECT_EQ(tqv::testing::ReadFile(folder_ / c.folder / "part"), "unpacked") << c.folder;
    expected.push_back(std::string("C:\\work\\") + c.folder + "\\hold is " + c.what +
                       ", not a file: passed over, left as it is");
  }
  std::sort(told.begin(), told.end());
  EXPECT_EQ(told, expected);
  EXPECT_EQ(tqv::testing::ReadFile(folder_ / "target"), "a person's");
  EXPECT_FALSE(RemoveAbandonedWorkFile("C:\\work\\ZXC1_0\\hold"));
  EXPECT_TRUE(std::filesystem::is_fifo(folder_ / "ZXC1_0" / "hold"));
}
}  // namespace
