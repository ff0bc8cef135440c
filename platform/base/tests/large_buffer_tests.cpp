#include "platform/base/large_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <utility>

namespace {

using tqv::base::kLargeBufferHuge;
using tqv::base::LargeBuffer;

// Fills the room with a pattern and reads it back: every byte of the size
// asked for is there, and rooms do not overlap.
void ExpectWholeRoom(const LargeBuffer& b, unsigned char seed) {
  for (std::size_t i = 0; i < b.size(); ++i) b.data()[i] = static_cast<unsigned char>(seed + i * 7);
  for (std::size_t i = 0; i < b.size(); ++i) {
    ASSERT_EQ(b.data()[i], static_cast<unsigned char>(seed + i * 7)) << b.size() << " at " << i;
  }
}

TEST(LargeBuffer, EverySizeGivesWritableRoomOfThatSize) {
  for (std::size_t bytes : {std::size_t{1}, std::size_t{4096}, kLargeBufferHuge - 1, kLargeBufferHuge,
                            (std::size_t{2} << 20) + 1, (std::size_t{5} << 20) + 12345}) {
    LargeBuffer a(bytes), b(bytes);
    ASSERT_FALSE(a.empty()) << bytes;
    EXPECT_EQ(a.size(), bytes);
    ExpectWholeRoom(a, 1);
    ExpectWholeRoom(b, 2);
    ExpectWholeRoom(a, 1);  // b's filling did not reach into a
    // A huge room starts on a huge page.
    if (bytes >= kLargeBufferHuge) {
      EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a.data()) % (2u << 20), 0u) << bytes;
    }
  }
}

TEST(LargeBuffer, NothingAskedIsEmptyAndMovingHandsTheRoomOver) {
  LargeBuffer none(0);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(none.size(), 0u);
  for (std::size_t bytes : {std::size_t{100}, kLargeBufferHuge + 100}) {
    LargeBuffer a(bytes);
    unsigned char* room = a.data();
    LargeBuffer b(std::move(a));
    EXPECT_TRUE(a.empty());
    EXPECT_EQ(b.data(), room);
    EXPECT_EQ(b.size(), bytes);
    LargeBuffer c(10);
    c = std::move(b);
    EXPECT_EQ(c.data(), room);
    ExpectWholeRoom(c, 3);
  }
}

}  // namespace
