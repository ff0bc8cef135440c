// The check classes against published check values.
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "movan/transfer/checksum.h"

namespace movan {
namespace {

TEST(Checksum, PublishedCheckValues) {
  const char* text = "123456789";
  size_t n = std::strlen(text);
  CChecksum sum;
  CCrc16 crc16;
  CCrc32 crc32;
  EXPECT_EQ(sum.Width(), 8);
  EXPECT_EQ(crc16.Width(), 16);
  EXPECT_EQ(crc32.Width(), 32);
  // 0x31 + 0x32 + ... + 0x39 = 0x1DD: the 8-bit sum keeps 0xDD.
  EXPECT_EQ(sum.Compute(text, n, 0x55), 0xDDu);
  // CRC-16/XMODEM (start 0) and CRC-32 (start all ones, inverted by the caller).
  EXPECT_EQ(crc16.Compute(text, n, 0), 0x31C3u);
  // Seeding with all ones and complementing the result gives the standard CRC-32; the mask keeps
  // the comparison to 32 bits where unsigned long is wider.
  EXPECT_EQ(~crc32.Compute(text, n, 0xFFFFFFFFu) & 0xFFFFFFFFu, 0xCBF43926u);
  // An empty buffer gives the seed back unchanged.
  EXPECT_EQ(crc16.Compute("", 0, 0x1234), 0x1234u);
}

TEST(Checksum, StepsAndSeedsContinueAComputation) {
  std::string data;
  // 1000 bytes make 125 full eight-byte rounds in Update with no tail, so the whole-buffer
  // reference uses only the sliced loop.
  for (int i = 0; i < 1000; ++i) data.push_back(static_cast<char>(i * 7 + 3));
  CCrc16 crc16;
  CCrc32 crc32;
  // Cut 1 leaves 999 bytes, which is 124 rounds and a 7-byte tail; cut 511 leaves 489, which is 61
  // rounds and 1 byte. Both loops thus run from starts that are not multiples of 8.
  for (size_t cut : {size_t{0}, size_t{1}, size_t{511}, size_t{999}}) {
    unsigned long a16 = crc16.Compute(data.data(), cut, 0);
    EXPECT_EQ(crc16.Compute(data.data() + cut, data.size() - cut, a16), crc16.Compute(data.data(), data.size(), 0));
    unsigned long a32 = crc32.Compute(data.data(), cut, 0xFFFFFFFFu);
    EXPECT_EQ(crc32.Compute(data.data() + cut, data.size() - cut, a32),
              crc32.Compute(data.data(), data.size(), 0xFFFFFFFFu));
  }
  std::uint16_t s16 = 0;
  std::uint32_t s32 = 0xFFFFFFFFu;
  for (char c : data) {
    s16 = CCrc16::Step(s16, static_cast<std::uint8_t>(c));
    s32 = CCrc32::Step(s32, static_cast<std::uint8_t>(c));
  }
  // Step over every byte must match Compute, tying the sliced tables to the one-byte tables.
  EXPECT_EQ(s16, crc16.Compute(data.data(), data.size(), 0));
  EXPECT_EQ(s32, crc32.Compute(data.data(), data.size(), 0xFFFFFFFFu));
}

}  // namespace
}  // namespace movan
