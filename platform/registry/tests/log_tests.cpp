// The store's write-ahead log over many program starts: a start that changes
// nothing adds nothing to it, and it stays small however the programs end.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/registry/registry.h"
#include "platform/registry/store.h"
#include "platform/registry/tests/writer_process.h"
#include "platform/testing/fresh_machine.h"

namespace {

using tqv::registry::testing::EndName;
using tqv::registry::testing::ExpectWritten;
using tqv::registry::testing::RunWriter;
using tqv::registry::testing::WriterEnd;

std::string LogFile() { return tqv::machine::RegistryFile() + "-wal"; }

std::uintmax_t LogBytes() {
  std::error_code ec;
  auto size = std::filesystem::file_size(LogFile(), ec);
  return ec ? 0 : size;
}

std::uint32_t BigEndian(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | p[3];
}

// Frames of the log's present round: those after the 32-byte header whose
// 24-byte frame header carries the header's two salts (frames of earlier
// rounds, left behind when the log started over, carry others).
int LogFrames() {
  std::ifstream in(LogFile(), std::ios::binary);
  unsigned char header[32];
  if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return 0;
  std::uint32_t pageSize = BigEndian(header + 8);
  std::vector<char> page(pageSize);
  int frames = 0;
  unsigned char frame[24];
  while (in.read(reinterpret_cast<char*>(frame), sizeof frame) && in.read(page.data(), pageSize)) {
    if (BigEndian(frame + 8) != BigEndian(header + 16) || BigEndian(frame + 12) != BigEndian(header + 20)) break;
    ++frames;
  }
  return frames;
}

class RegistryLogTest : public tqv::testing::MachineTest, public ::testing::WithParamInterface<WriterEnd> {};

TEST_P(RegistryLogTest, StartsThatOnlyReadAddNothingToTheLog) {
  // This process keeps the store open, so the log is neither checkpointed
  // nor removed between the starts.
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Shared", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k,
                            nullptr),
            0);
  DWORD one = 1;
  ASSERT_EQ(RegSetValueExA(k, "v", 0, REG_DWORD, reinterpret_cast<BYTE*>(&one), 4), 0);
  RegCloseKey(k);
  int before = LogFrames();
  ASSERT_GT(before, 0);

  for (int start = 0; start < 20; ++start) ASSERT_EQ(RunWriter(start, 0, GetParam()), 0) << "start " << start;
  EXPECT_EQ(LogFrames(), before);
}

TEST_P(RegistryLogTest, TheLogStaysSmallOverManyWritingStarts) {
  // No other process holds the store: each start is the only one, as the
  // programs of a machine usually are.
  constexpr int kStarts = 400, kEach = 1;
  for (int start = 0; start < kStarts; ++start) {
    ASSERT_EQ(RunWriter(start, kEach, GetParam()), 0) << "start " << start;
  }
  // The limit, and what one start adds beyond it before the next one sees it.
  constexpr std::uintmax_t kOneStart = 16 * (4096 + 24);
  EXPECT_LE(LogBytes(), static_cast<std::uintmax_t>(tqv::registry::detail::kLogSizeLimit) + kOneStart);
  // A program that ends normally closes the store; the last one out
  // checkpoints the log and removes it.
  if (GetParam() == WriterEnd::Return) {
    EXPECT_FALSE(std::filesystem::exists(LogFile()));
  }

  ExpectWritten(0, kStarts - 1, kEach);
}

INSTANTIATE_TEST_SUITE_P(Ends, RegistryLogTest, ::testing::Values(WriterEnd::Return, WriterEnd::Abrupt), EndName);

}  // namespace
