// A descriptor given to CloseInBackground is no longer this caller's when
// the call returns; only large files without a name go to the closing
// thread, a thread of this process: no other process is ever made, and
// every close handed over is done before the program ends.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>

#include "platform/fs/background_close.h"
#include "platform/fs/read_only_file.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "platform/testing/wait_until.h"

namespace {

bool IsOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1 || errno != EBADF; }

// Every close handed over is done.
bool AllClosed() {
  tqv::fs::FinishBackgroundCloses();
  return tqv::fs::BackgroundClosesRunning() == 0;
}

// This process has no child at all, running or ended.
bool NoChildren() {
  siginfo_t info{};
  return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) < 0 && errno == ECHILD;
}

// Waits (at most `ms`) for the watched file's deletion for good.
bool DeletedWithin(int watch, int ms) {
  pollfd p{watch, POLLIN, 0};
  if (::poll(&p, 1, ms) != 1) return false;
  alignas(inotify_event) char buffer[4096];
  const ssize_t n = ::read(watch, buffer, sizeof buffer);
  return n >= static_cast<ssize_t>(sizeof(inotify_event)) &&
         (reinterpret_cast<const inotify_event*>(buffer)->mask & IN_DELETE_SELF) != 0;
}

class BackgroundCloseTest : public tqv::testing::MachineTest {
 protected:
  // Opens a new file of `bytes` bytes for reading.
  int OpenNew(const std::string& name, std::size_t bytes) {
    const auto path = machine_.root() / name;
    tqv::testing::WriteFile(path, std::string(bytes, 'r'));
    return ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  }
  std::filesystem::path Path(const std::string& name) { return machine_.root() / name; }
  // A new file of 1 MiB opened for reading (fd_), then removed, and an
  // inotify descriptor (watch_) told of its deletion for good.
  void OpenWatchedAndRemove(const std::string& name) {
    fd_ = OpenNew(name, 1 << 20);
    ASSERT_GE(fd_, 0);
    watch_ = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch_, 0);
    ASSERT_GE(::inotify_add_watch(watch_, Path(name).c_str(), IN_DELETE_SELF), 0);
    std::filesystem::remove(Path(name));
  }
  void TearDown() override {
    if (watch_ >= 0) ::close(watch_);
  }
  int fd_ = -1, watch_ = -1;
};

TEST_F(BackgroundCloseTest, OnlyLargeFilesWithoutANameAreHandedOver) {
  struct Case {
    const char* what;
    bool unlink;
    std::size_t bytes;
    std::uint64_t from;
    bool handed;
  } cases[] = {
      {"a file that keeps its name", false, 64 * 1024, 0, false},
      {"a file without a name below the size", true, 64 * 1024, 64 * 1024 + 1, false},
      {"a file without a name at the size", true, 64 * 1024, 64 * 1024, true},
      {"an empty file without a name", true, 0, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int fd = OpenNew("file.bin", c.bytes);
    ASSERT_GE(fd, 0);
    if (c.unlink) std::filesystem::remove(Path("file.bin"));
    EXPECT_EQ(tqv::fs::CloseInBackground(fd, c.from), c.handed);
    EXPECT_TRUE(AllClosed());
    EXPECT_FALSE(IsOpen(fd));
    EXPECT_TRUE(NoChildren());
  }
}

TEST_F(BackgroundCloseTest, WhatIsNotAFileIsClosedInPlace) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_FALSE(tqv::fs::CloseInBackground(fds[0], 0));
  EXPECT_FALSE(IsOpen(fds[0]));
  ::close(fds[1]);
  EXPECT_FALSE(tqv::fs::CloseInBackground(-1, 0));
}

// The file is freed by a thread of this process, and no other process is
// made for it, while the close is under way or after.
TEST_F(BackgroundCloseTest, TheFileIsFreedByAThreadOfThisProcess) {
  ASSERT_NO_FATAL_FAILURE(OpenWatchedAndRemove("freed.bin"));
  const int fd = fd_, watch = watch_;
  const int before = tqv::fs::BackgroundClosesStarted();
  EXPECT_TRUE(tqv::fs::CloseInBackground(fd, 0));
  EXPECT_TRUE(NoChildren());
  // The file's last reference has gone once it is deleted for good.
  EXPECT_TRUE(DeletedWithin(watch, 10000));
  EXPECT_EQ(tqv::fs::BackgroundClosesStarted(), before + 1);
  EXPECT_TRUE(AllClosed());
  EXPECT_TRUE(NoChildren());
}

TEST_F(BackgroundCloseTest, ManyClosesAreAllDone) {
  for (int i = 0; i < 32; ++i) {
    const int fd = OpenNew("many" + std::to_string(i), 1024);
    ASSERT_GE(fd, 0);
    std::filesystem::remove(Path("many" + std::to_string(i)));
    EXPECT_TRUE(tqv::fs::CloseInBackground(fd, 0));
    EXPECT_TRUE(NoChildren());
  }
  EXPECT_TRUE(AllClosed());
}

// Finishing waits until every file handed over is freed.
TEST_F(BackgroundCloseTest, FinishingWaitsUntilTheFilesAreFreed) {
  ASSERT_NO_FATAL_FAILURE(OpenWatchedAndRemove("last.bin"));
  EXPECT_TRUE(tqv::fs::CloseInBackground(fd_, 0));
  tqv::fs::FinishBackgroundCloses();
  EXPECT_TRUE(DeletedWithin(watch_, 0));
  EXPECT_EQ(tqv::fs::BackgroundClosesRunning(), 0);
}

// A process forked off while closes are handed over has no closing thread
// of its parent's: finishing there does not wait for one.
TEST_F(BackgroundCloseTest, AForkedChildDoesNotWaitForItsParentsClosingThread) {
  for (int i = 0; i < 8; ++i) {
    const int fd = OpenNew("forked" + std::to_string(i), 4 << 20);
    ASSERT_GE(fd, 0);
    std::filesystem::remove(Path("forked" + std::to_string(i)));
    tqv::fs::CloseInBackground(fd, 0);
  }
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    tqv::fs::FinishBackgroundCloses();
    ::_exit(tqv::fs::BackgroundClosesRunning() == 0 ? 0 : 1);
  }
  int status = -1;
  EXPECT_TRUE(tqv::testing::WaitUntil([&] { return ::waitpid(child, &status, WNOHANG) == child; }, 10000));
  EXPECT_EQ(status, 0);
  if (status == -1) {
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
  }
  EXPECT_TRUE(AllClosed());
}

TEST_F(BackgroundCloseTest, AReadOnlyFileRenamedOverIsClosed) {
  tqv::testing::WriteFile(Path("data.dat"), std::string(8 << 20, 'd'));
  tqv::testing::WriteFile(Path("text.dat"), "text");
  tqv::fs::ReadOnlyFile in;
  ASSERT_TRUE(in.Open(Path("data.dat").string()));
  std::filesystem::rename(Path("text.dat"), Path("data.dat"));
  in.CloseInBackground();
  EXPECT_EQ(in.size(), 0u);
  EXPECT_TRUE(AllClosed());
  EXPECT_EQ(tqv::testing::ReadFile(Path("data.dat")), "text");
  in.CloseInBackground();  // closed already: nothing happens
}

}  // namespace
