// Bytes set aside in an unnamed file come back whole and in order, and a
// folder where no file can be made leaves them with the caller.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "platform/fs/set_aside_file.h"
#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"

namespace {

class SetAsideFileTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(Folder()); }
  std::filesystem::path Folder() { return machine_.root() / "aside"; }
};

TEST_F(SetAsideFileTest, BytesGoAfterThoseAlreadyInTheTargetInTheirOrder) {
  const auto target = machine_.root() / "target.bin";
  tqv::testing::WriteFile(target, "head:");
  std::FILE* out = std::fopen(target.c_str(), "ab");
  ASSERT_NE(out, nullptr);
  ASSERT_GE(std::fputs("more:", out), 0);  // buffered: goes before the bytes set aside
  tqv::fs::SetAsideFile spill(Folder().string());
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(spill.Add("first,"));
  ASSERT_TRUE(spill.Add(big));
  ASSERT_TRUE(spill.Add(""));
  EXPECT_EQ(spill.size(), static_cast<long long>(6 + big.size()));
  ASSERT_TRUE(spill.MoveTo(out));
  EXPECT_EQ(spill.size(), 0);
  ASSERT_TRUE(spill.MoveTo(out));  // nothing more to move
  ASSERT_GE(std::fputs(",tail", out), 0);
  std::fclose(out);
  EXPECT_EQ(tqv::testing::ReadFile(target), "head:more:first," + big + ",tail");
  // The file set aside had no name: nothing is left in its folder.
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(SetAsideFileTest, AFolderWithoutRoomForAFileLeavesTheBytesWithTheCaller) {
  tqv::fs::SetAsideFile spill((Folder() / "missing").string());
  EXPECT_FALSE(spill.Add("bytes"));
  EXPECT_FALSE(spill.Add("more"));  // every later Add too: the order stays
  EXPECT_EQ(spill.size(), 0);
  EXPECT_TRUE(spill.MoveTo(nullptr));  // nothing to move
}

}  // namespace
