// The door of named files: only a regular file is opened, and within the
// reader's bound; a pipe, a socket, a device or a folder is refused at once
// with why, through every reader built on the door.
#include "platform/fs/open_for_reading.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/mapped_file.h"
#include "platform/fs/read_only_file.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;
using tqv::fs::ReadRefusal;
using tqv::fs::ReadRules;

class NamedFiles : public tqv::testing::MachineTest {
 protected:
  fs::path dir_ = machine_.driveC() / "Data";
  static constexpr const char* kName = "C:\\Data\\FAULT.CFG";
  fs::path named_ = dir_ / "FAULT.CFG";

  void SetUp() override { fs::create_directories(dir_); }
  void TearDown() override {
    if (socket_ >= 0) ::close(socket_);
  }

  // A listening socket bound at the name.
  void MakeSocket() {
    socket_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(socket_, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(named_.string().size(), sizeof address.sun_path);
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", named_.c_str());
    ASSERT_EQ(::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(socket_, 1), 0);
  }

  // Runs a reading on a thread of its own and gives its result, failing the
  // test when it waits: a pipe's writer is then opened, so that the thread
  // ends and the test with it.
  // The reading's last error (of its thread) goes to lastError_.
  bool EndsAtOnce(std::function<bool()> read) {
    auto result = std::make_shared<std::promise<bool>>();
    std::future<bool> done = result->get_future();
    DWORD* lastError = &lastError_;
    std::thread([read, result, lastError] {
      const bool ok = read();
      *lastError = GetLastError();
      result->set_value(ok);
    }).detach();
    if (done.wait_for(std::chrono::seconds(10)) == std::future_status::ready) return done.get();
    ADD_FAILURE() << "the reading waits on what is named";
    const int writer = ::open(named_.c_str(), O_WRONLY | O_NONBLOCK);
    if (writer >= 0) ::close(writer);
    done.wait();
    return done.get();
  }

  int socket_ = -1;
  DWORD lastError_ = 0;
};

// Whatever stands at the name that is no regular file: each reader built on
// the door refuses it at once, with 5 and words that say what it is.
TEST_F(NamedFiles, WhatIsNoRegularFileIsRefusedAtOnceByEveryReader) {
  const struct {
    const char* what;
    std::function<void()> make;
    std::string name;  // the name the readers are given
  } cases[] = {
      {"a pipe", [&] { ASSERT_EQ(::mkfifo(named_.c_str(), 0600), 0); }, kName},
      {"a folder", [&] { fs::create_directories(named_); }, kName},
      {"a socket", [&] { MakeSocket(); }, kName},
      {"a device", [] {}, "/dev/zero"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(named_);
    c.make();
    const std::string name = c.name;
    ReadRefusal why;
    std::string bytes = "unchanged";
    EXPECT_FALSE(EndsAtOnce([&] { return tqv::fs::ReadFileBytes(name, bytes, {}, &why); }));
    EXPECT_EQ(lastError_, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(why.error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_EQ(bytes, "unchanged");
    EXPECT_EQ(why.kind, ReadRefusal::Kind::kNotAFile);
    EXPECT_EQ(why.Text(), std::string("is ") + c.what + ", not a file");

    tqv::fs::MappedFile mapped;
    EXPECT_FALSE(EndsAtOnce([&] { return mapped.Open(name, &why); }));
    EXPECT_EQ(why.Text(), std::string("is ") + c.what + ", not a file");
    tqv::fs::ReadOnlyFile file;
    EXPECT_FALSE(EndsAtOnce([&] { return file.Open(name); }));
    EXPECT_FALSE(EndsAtOnce([&] {
      std::FILE* f = tqv::fs::OpenFile(name, "rb");
      if (f) std::fclose(f);
      return f != nullptr;
    }));
    EXPECT_EQ(lastError_, static_cast<DWORD>(ERROR_ACCESS_DENIED));
    EXPECT_FALSE(tqv::fs::IsReadableFile(name, &why));
    EXPECT_EQ(why.kind, ReadRefusal::Kind::kNotAFile);
  }
}

// A file read whole is refused past its reader's bound before a byte is
// read: a sparse file of a gigabyte costs nothing. Within the bound it is
// read whole; without one any size is.
TEST_F(NamedFiles, AFileReadWholeIsRefusedPastItsBound) {
  {
    std::FILE* f = std::fopen(named_.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    ASSERT_EQ(::ftruncate(::fileno(f), off_t{1} << 30), 0);
    std::fclose(f);
  }
  ReadRefusal why;
  std::string bytes;
  EXPECT_FALSE(tqv::fs::ReadFileBytes(kName, bytes, ReadRules{4 << 20}, &why));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_TOO_LARGE));
  EXPECT_EQ(why.kind, ReadRefusal::Kind::kTooLarge);
  EXPECT_EQ(why.Text(), "holds 1073741824 bytes, more than such a file can (4194304)");
  EXPECT_TRUE(bytes.empty());

  tqv::testing::WriteFile(named_, std::string(4 << 20, 'x'));
  EXPECT_TRUE(tqv::fs::ReadFileBytes(kName, bytes, ReadRules{4 << 20}));
  EXPECT_EQ(bytes.size(), size_t{4} << 20);
  tqv::testing::WriteFile(named_, std::string((4 << 20) + 1, 'x'));
  EXPECT_FALSE(tqv::fs::ReadFileBytes(kName, bytes, ReadRules{4 << 20}));
  EXPECT_TRUE(tqv::fs::ReadFileBytes(kName, bytes));
  EXPECT_EQ(bytes.size(), (size_t{4} << 20) + 1);
}

// A link is followed to the file it names unless the reader refuses links
// (a program's work files); nothing there is said as not found.
TEST_F(NamedFiles, LinksAreFollowedUnlessRefusedAndNothingThereIsNotFound) {
  tqv::testing::WriteFile(dir_ / "real.cfg", "station,1\r\n");
  fs::create_symlink(dir_ / "real.cfg", named_);
  std::string bytes;
  ReadRefusal why;
  EXPECT_TRUE(tqv::fs::ReadFileBytes(kName, bytes, {}, &why));
  EXPECT_EQ(bytes, "station,1\r\n");
  EXPECT_FALSE(tqv::fs::ReadFileBytes(kName, bytes, ReadRules{tqv::fs::kNoBound, false}, &why));
  EXPECT_EQ(why.Text(), "is a symbolic link, not a file");

  EXPECT_FALSE(tqv::fs::ReadFileBytes("C:\\Data\\none.cfg", bytes, {}, &why));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  EXPECT_EQ(why.kind, ReadRefusal::Kind::kMissing);
  EXPECT_EQ(why.Text(), "was not found");
  EXPECT_FALSE(tqv::fs::IsReadableFile("C:\\Data\\none\\x.cfg", &why));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PATH_NOT_FOUND));
  EXPECT_EQ(why.kind, ReadRefusal::Kind::kMissing);
}

// The door opens only the very file it looked at. With the name swapped
// again and again, between the reads, for a link to a pipe (standing for a
// device, whose open may do something; a watch sees every open of the pipe,
// which a path's mere look is not), each read gives the file's bytes or is
// refused as a pipe, and the pipe is never opened.
TEST_F(NamedFiles, ANameSwappedBetweenTheLookAndTheOpenNeverOpensWhatItThenNames) {
  const fs::path device = dir_ / "device";
  const fs::path link = dir_ / "link";
  ASSERT_EQ(::mkfifo(device.c_str(), 0600), 0);
  fs::create_symlink(device, link);
  tqv::testing::WriteFile(named_, "station,1\r\n");
  const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, device.c_str(), IN_OPEN), 0);
  char events[4096];
  {
    // The premise: on this system a path descriptor is no open to the watch.
    const int path = ::open(device.c_str(), O_PATH | O_CLOEXEC);
    ASSERT_GE(path, 0);
    ::close(path);
    ASSERT_EQ(::read(watch, events, sizeof events), -1) << "the watch counts a path descriptor as an open";
  }
  std::atomic<bool> stop{false};
  std::thread swapper([&] {
    while (!stop) ::renameat2(AT_FDCWD, named_.c_str(), AT_FDCWD, link.c_str(), RENAME_EXCHANGE);
  });
  int files = 0, refused = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  for (int round = 0; (round < 20000 || files == 0 || refused == 0) && std::chrono::steady_clock::now() < end;
       ++round) {
    std::string bytes;
    ReadRefusal why;
    const bool read = tqv::fs::ReadFileBytes(kName, bytes, {}, &why);
    (read ? files : refused) += 1;
    if (read ? bytes != "station,1\r\n" : why.Text() != "is a pipe, not a file") {
      ADD_FAILURE() << "read " << bytes.size() << " bytes; refused: " << why.Text();
      break;
    }
  }
  stop = true;
  swapper.join();
  EXPECT_GT(files, 0);
  EXPECT_GT(refused, 0);
  EXPECT_EQ(::read(watch, events, sizeof events), -1) << "the pipe was opened";
  ::close(watch);
}
}  // namespace
