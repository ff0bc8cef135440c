// Bytes set aside in an unnamed file come back whole and in order, and a
// folder where no file can be made leaves them with the caller.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "platform/testing/fresh_machine.h"
#include "platform/testing/test_files.h"
#include "zentrix/records/spill_file.h"

namespace {

class SpillFileTest : public tqv::testing::MachineTest {
 protected:
  void SetUp() override { std::filesystem::create_directories(Folder()); }
  std::filesystem::path Folder() { return machine_.root() / "aside"; }
};

TEST_F(SpillFileTest, BytesGoAfterThoseAlreadyInTheTargetInTheirOrder) {
  const auto target = machine_.root() / "target.bin";
  tqv::testing::WriteFile(target, "head:");
  const int out = ::open(target.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(out, 0);
  ZXspillFile spill(Folder().string());
  std::string big(200000, 'x');
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
  ASSERT_TRUE(spill.Add("first,"));
  ASSERT_TRUE(spill.Add(big));
  ASSERT_TRUE(spill.Add(""));
  EXPECT_EQ(spill.size(), static_cast<long long>(6 + big.size()));
  ASSERT_TRUE(spill.MoveTo(out));
  EXPECT_EQ(spill.size(), 0);
  ASSERT_TRUE(spill.MoveTo(out));  // nothing more to move
  ASSERT_EQ(::write(out, ",tail", 5), 5);
  ::close(out);
  EXPECT_EQ(tqv::testing::ReadFile(target), "head:first," + big + ",tail");
  // The file set aside had no name: nothing is left in its folder.
  EXPECT_TRUE(std::filesystem::is_empty(Folder()));
}

TEST_F(SpillFileTest, AFolderWithoutRoomForAFileLeavesTheBytesWithTheCaller) {
  ZXspillFile spill((Folder() / "missing").string());
  EXPECT_FALSE(spill.Add("bytes"));
  EXPECT_FALSE(spill.Add("more"));  // every later Add too: the order stays
  EXPECT_EQ(spill.size(), 0);
  EXPECT_TRUE(spill.MoveTo(1));  // nothing to move
}

}  // namespace
