// Code named by the registry is taken only from a file no other user can
// change: what is refused and why, what is taken and by which path.
#include "platform/fs/code_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace {

namespace stdfs = std::filesystem;

class CodeFiles : public tqv::testing::MachineTest {
 protected:
  void SetUp() override {
    stdfs::create_directories(folder_);
    ::chmod(folder_.c_str(), 0755);
    tqv::testing::WriteFile(program_, "#!/bin/sh\n");
    ::chmod(program_.c_str(), 0755);
  }
  stdfs::path folder_ = machine_.root() / "code";
  stdfs::path program_ = folder_ / "Server";
};

TEST_F(CodeFiles, ALinkOthersMayRePointIsTakenAsTheFileItNamesNow) {
  const stdfs::path open = machine_.root() / "open";
  stdfs::create_directories(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  stdfs::create_symlink(program_, open / "Server");
  const tqv::fs::CodeFile code = tqv::fs::CheckCodeFile((open / "Server").string());
  EXPECT_EQ(code.refusal, "");
  EXPECT_EQ(code.path, stdfs::canonical(program_).string());
}

TEST_F(CodeFiles, WhatIsNotThereOrNotAFileIsTold) {
  const tqv::fs::CodeFile missing = tqv::fs::CheckCodeFile((folder_ / "Nothing").string());
  EXPECT_TRUE(missing.missing);
  EXPECT_EQ(missing.path, "");
  const tqv::fs::CodeFile folder = tqv::fs::CheckCodeFile(folder_.string());
  EXPECT_FALSE(folder.missing);
  EXPECT_EQ(folder.refusal, stdfs::canonical(folder_).string() + " is not a regular file");
}

// Group write: the process's own group (the private group of a user whose
// umask is 002) may write; another group's members are other users.
TEST_F(CodeFiles, GroupWriteOnlyForTheProcesssOwnGroup) {
  ASSERT_EQ(::chmod(program_.c_str(), 0775), 0);
  EXPECT_EQ(tqv::fs::CheckCodeFile(program_.string()).refusal, "");
  const gid_t other = ::getegid() == 65534 ? 65533 : 65534;
  if (::chown(program_.c_str(), static_cast<uid_t>(-1), other) != 0) {
    ASSERT_EQ(errno, EPERM);
    GTEST_SKIP() << "giving the file to another group takes root";
  }
  ::chmod(program_.c_str(), 0775);  // chown takes set-id bits, not these; set again all the same
  EXPECT_EQ(tqv::fs::CheckCodeFile(program_.string()).refusal,
            stdfs::canonical(program_).string() + " may be written by the users of group " + std::to_string(other) +
                " (mode 0775)");
}

}  // namespace
