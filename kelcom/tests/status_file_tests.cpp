// kelcom2.ini is replaced, never deleted first: whoever looks at the unit
// folder while it is written, and whatever stops the writer, finds the old
// file or the new one whole.
#include "kelcom/StatusFile.h"

#include <signal.h>
#include <sys/inotify.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <random>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;

const std::string kWaiting = "[Kelcom]\r\nDownload status=X\r\n";
const std::string kDone = "[Kelcom]\r\nDeveloper=Yes\r\nDownload status=SUCCESS\r\n";

class StatusFileTest : public tqv::testing::MachineTest {
 protected:
  fs::path unit_ = machine_.driveC() / "Project" / "U1";
  std::string path() const { return kelcom::StatusFilePath(unit_.string()); }
  fs::path file() const { return unit_ / "kelcom2.ini"; }
};

// The folder is watched while the file is written over: the name is only
// ever given to the new file (a rename onto it), never taken away.
TEST_F(StatusFileTest, TheOldFileIsReplacedNotDeleted) {
  fs::create_directories(unit_);
  tqv::testing::WriteFile(file(), kWaiting);
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, unit_.c_str(), IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO), 0);
  ASSERT_TRUE(kelcom::WriteStatusFile(path(), true, true));
  EXPECT_EQ(tqv::testing::ReadFile(file()), kDone);
  alignas(inotify_event) char buffer[8192];
  std::string taken, given;
  ssize_t n;
  while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* e = reinterpret_cast<const inotify_event*>(p);
      const std::string name = e->len ? e->name : "";
      if (name == "kelcom2.ini" && (e->mask & (IN_DELETE | IN_MOVED_FROM))) taken += name + " ";
      if (name == "kelcom2.ini" && (e->mask & IN_MOVED_TO)) given += name + " ";
      p += sizeof(inotify_event) + e->len;
    }
  }
  ::close(watch);
  EXPECT_EQ(taken, "") << "the status file was gone while its replacement was written";
  EXPECT_EQ(given, "kelcom2.ini ");
}

// A writer killed at many moments while it writes the file over and over:
// each time the file is there, one of the two forms whole.
TEST_F(StatusFileTest, AKillAtAnyMomentLeavesTheOldOrTheNewFile) {
  fs::create_directories(unit_);
  tqv::testing::WriteFile(file(), kWaiting);
  const unsigned seed = std::random_device{}();
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> delayUs(0, 3000);
  for (int round = 0; round < 40; ++round) {
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
      for (bool success = true;; success = !success) kelcom::WriteStatusFile(path(), success, success);
    }
    std::this_thread::sleep_for(std::chrono::microseconds(500 + delayUs(random)));
    ::kill(writer, SIGKILL);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(fs::exists(file())) << "round " << round << ", seed " << seed;
    const std::string text = tqv::testing::ReadFile(file());
    ASSERT_TRUE(text == kWaiting || text == kDone) << text << "round " << round << ", seed " << seed;
  }
}

}  // namespace
