// Files that must be regular files of their folder: a link, a folder or a
// pipe under the name is never written through, read or waited on, and it
// can be set aside (a folder renamed with what it holds, anything else
// removed, a link's target left as it is).
#include "platform/fs/regular_file.h"
#include "platform/fs/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/base/win_errors.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace {

namespace fs = std::filesystem;
using namespace tqv::fs;

// A work file's name: a link there is never followed.
constexpr ReadRules kOwnName{kNoBound, false};

class RegularFiles : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { tqv::testing::WriteFile(target_, "a unit's own file"); }
  fs::path folder_ = machine_.driveC() / "unit";
  fs::path target_ = folder_ / "Tml.txt";
  fs::path part_ = folder_ / "~x.zpart";
  static constexpr const char* kPart = "C:\\unit\\~x.zpart";
};

TEST_F(RegularFiles, ARegularFileIsMadeKeptOrEmptiedAndRead) {
  std::FILE* f = OpenRegularFile(kPart, RegularOpen::kKeep);
  ASSERT_NE(f, nullptr);
  std::fputs("first", f);
  std::fclose(f);
  f = OpenRegularFile(kPart, RegularOpen::kKeep);
  ASSERT_NE(f, nullptr);
  std::fseek(f, 0, SEEK_END);
  std::fputs(" second", f);
  std::fclose(f);
  std::string bytes;
  ASSERT_TRUE(ReadFileBytes(kPart, bytes, kOwnName));
  EXPECT_EQ(bytes, "first second");
  f = OpenRegularFile(kPart, RegularOpen::kNew);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  ASSERT_TRUE(ReadFileBytes(kPart, bytes, kOwnName));
  EXPECT_EQ(bytes, "");
  EXPECT_EQ(SetAsideUnlessRegularFile(kPart), "");
  EXPECT_TRUE(fs::exists(part_));
}

// A file appended to (a log of lines that several writers share): every
// write goes to its end as it is then, so two writers that opened it at
// once lose none of each other's lines.
TEST_F(RegularFiles, TwoWritersAppendingAtOnceKeepEachOthersLines) {
  tqv::testing::WriteFile(part_, "start\n");
  std::FILE* first = OpenRegularFile(kPart, RegularOpen::kAppend);
  std::FILE* second = OpenRegularFile(kPart, RegularOpen::kAppend);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  for (const char* line : {"one\n", "two\n"}) {
    std::fputs(line, first);
    std::fflush(first);
    std::fputs(line, second);
    std::fflush(second);
  }
  std::fclose(first);
  std::fclose(second);
  EXPECT_EQ(tqv::testing::ReadFile(part_), "start\none\none\ntwo\ntwo\n");
}

TEST_F(RegularFiles, ALinkAFolderOrAPipeIsRefusedAndSetAside) {
  enum Kind { kLink, kFolder, kPipe };
  const struct {
    Kind kind;
    const char* said;
  } cases[] = {{kLink, " is a symbolic link: removed"}, {kFolder, " is a folder: renamed to "}, {kPipe, " is a pipe: removed"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.said);
    switch (c.kind) {
      case kLink: fs::create_symlink(target_, part_); break;
      case kFolder: tqv::testing::WriteFile(part_ / "inside", "a person's file"); break;
      case kPipe: ASSERT_EQ(::mkfifo(part_.c_str(), 0600), 0); break;
    }
    for (RegularOpen how : {RegularOpen::kKeep, RegularOpen::kNew}) {
      EXPECT_EQ(OpenRegularFile(kPart, how), nullptr);
      EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
    }
    std::string bytes = "unchanged";
    EXPECT_FALSE(ReadFileBytes(kPart, bytes, kOwnName));
    EXPECT_EQ(bytes, "unchanged");
    const std::string said = SetAsideUnlessRegularFile(kPart);
    EXPECT_EQ(said.rfind(std::string(kPart) + c.said, 0), 0u) << said;
    EXPECT_FALSE(fs::exists(fs::symlink_status(part_)));
    EXPECT_EQ(tqv::testing::ReadFile(target_), "a unit's own file");
    if (c.kind == kFolder) {
      const std::string aside = said.substr(said.find("renamed to ") + 11);
      EXPECT_EQ(aside, std::string(kPart) + ".aside-" + std::to_string(::getpid()) + "-0");
      const fs::path kept = folder_ / ("~x.zpart.aside-" + std::to_string(::getpid()) + "-0");
      EXPECT_EQ(tqv::testing::ReadFile(kept / "inside"), "a person's file");
    }
  }
}

}  // namespace
