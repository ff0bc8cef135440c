/*
 * Tests of the global memory handles and the task allocator, each driving a block through the
 * public calls and checking the handle, size, lock count in the low byte of GlobalFlags, and
 * contents it reports. Fixed blocks are their own address and keep no lock count, while movable
 * handles lock at a separate address and keep their value across GlobalReAlloc. Freed, foreign and
 * zero-sized handles are checked for their failure results and error codes. Blocks from
 * GlobalFromBytes are checked to use the string's own bytes until they grow past them.
 */
#include "platform/memory/hglobal.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/base/win_errors.h"

namespace {

TEST(GlobalMemory, FixedBlockIsItsOwnAddress) {
  HGLOBAL h = GlobalAlloc(GPTR, 32);
  ASSERT_NE(h, nullptr);
  void* p = GlobalLock(h);
  // A GMEM_FIXED block's handle is its memory, so locking it gives back the handle itself.
  EXPECT_EQ(p, static_cast<void*>(h));
  for (int i = 0; i < 32; ++i) EXPECT_EQ(static_cast<unsigned char*>(p)[i], 0);
  EXPECT_EQ(GlobalSize(h), 32u);
  EXPECT_EQ(GlobalFlags(h) & 0xFF, 0u);  // fixed blocks keep no lock count
  EXPECT_EQ(GlobalUnlock(h), FALSE);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, MovableHandleCountsLocks) {
  HGLOBAL h = GlobalAlloc(GHND, 10);
  ASSERT_NE(h, nullptr);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  ASSERT_NE(p, nullptr);
  EXPECT_NE(static_cast<void*>(p), static_cast<void*>(h));
  EXPECT_EQ(GlobalLock(h), p);
  EXPECT_EQ(GlobalFlags(h) & 0xFF, 2u);
  // Unlock reports TRUE while locks remain: after two locks the first unlock leaves one (TRUE) and
  // the second leaves none (FALSE).
  EXPECT_EQ(GlobalUnlock(h), TRUE);
  EXPECT_EQ(GlobalUnlock(h), FALSE);
  // FALSE with no error means the count reached zero; the FALSE below, on a block no longer
  // locked, sets an error, which is how a caller tells the two apart.
  EXPECT_EQ(GetLastError(), NO_ERROR);
  EXPECT_EQ(GlobalUnlock(h), FALSE);  // not locked any more
  EXPECT_NE(GetLastError(), NO_ERROR);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, ReAllocKeepsContentsAndZeroFillsGrowth) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 4);
  std::memcpy(GlobalLock(h), "abcd", 4);
  GlobalUnlock(h);
  HGLOBAL h2 = GlobalReAlloc(h, 4096, GMEM_MOVEABLE | GMEM_ZEROINIT);
  ASSERT_EQ(h2, h);  // a movable handle stays the same
  EXPECT_EQ(GlobalSize(h), 4096u);
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  EXPECT_EQ(std::memcmp(p, "abcd", 4), 0);
  // GMEM_ZEROINIT on the resize zeroes bytes 4 to 4095, every byte past the old 4-byte size.
  for (int i = 4; i < 4096; ++i) ASSERT_EQ(p[i], 0) << i;
  GlobalUnlock(h);
  // Shrinking keeps the head.
  ASSERT_EQ(GlobalReAlloc(h, 2, 0), h);
  EXPECT_EQ(GlobalSize(h), 2u);
  EXPECT_EQ(GlobalFree(h), nullptr);
}

TEST(GlobalMemory, FixedReAllocMovesOnlyWhenAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_FIXED, 8);
  std::memcpy(h, "12345678", 8);
  // Without GMEM_MOVEABLE the fixed block may not move, and this 1 MiB growth fails and leaves the
  // block at 8 bytes, as the next check shows.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalSize(h), 8u);
  HGLOBAL moved = GlobalReAlloc(h, 1 << 20, GMEM_MOVEABLE);
  ASSERT_NE(moved, nullptr);
  EXPECT_EQ(std::memcmp(moved, "12345678", 8), 0);
  EXPECT_EQ(GlobalSize(moved), size_t{1} << 20);
  // When the block did move, the old address is no longer a block, so its size reads 0.
  if (moved != h) {
    EXPECT_EQ(GlobalSize(h), 0u);
  }
  EXPECT_EQ(GlobalFree(moved), nullptr);
}

TEST(GlobalMemory, LockedMovableBlockDoesNotMoveUnlessAllowed) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  void* p = GlobalLock(h);
  // A locked movable block with flags 0 may not move: the resize fails and the next lock still
  // gives the same address.
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), nullptr);
  EXPECT_EQ(GlobalLock(h), p);
  // Two unlocks, because the GlobalLock just above added a second lock; once the count is zero the
  // same resize succeeds.
  GlobalUnlock(h);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalReAlloc(h, 1 << 20, 0), h);
  GlobalFree(h);
}

TEST(GlobalMemory, StaleAndForeignHandlesFailCleanly) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  ASSERT_EQ(GlobalFree(h), nullptr);
  // Cleared so that the error checked next can only come from this lock.
  SetLastError(0);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalFree(h), h);  // double free is refused, not a crash
  EXPECT_EQ(GlobalFlags(h), 0x8000u);
  EXPECT_EQ(GlobalReAlloc(h, 4, GMEM_MOVEABLE), nullptr);
  int local = 0;
  // The address of a stack int was never handed out by GlobalAlloc; lock fails and free returns it
  // as a refusal.
  HGLOBAL foreign = reinterpret_cast<HGLOBAL>(&local);
  EXPECT_EQ(GlobalLock(foreign), nullptr);
  EXPECT_EQ(GlobalFree(foreign), foreign);
  EXPECT_EQ(GlobalFree(nullptr), nullptr);
}

TEST(GlobalMemory, ZeroSizedMovableBlockIsDiscarded) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 0);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 0u);
  EXPECT_EQ(GlobalLock(h), nullptr);
  EXPECT_NE(GlobalFlags(h) & 0x4000u, 0u);
  // Resizing the zero-sized block gives it memory under the same handle, after which it locks.
  ASSERT_EQ(GlobalReAlloc(h, 16, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  EXPECT_NE(GlobalLock(h), nullptr);
  GlobalUnlock(h);
  GlobalFree(h);
}

// A block made from a buffer that arrived whole holds the buffer's bytes
// where they are (no copy), behaves as any movable block, and copies them
// once only when it must grow past them.
TEST(GlobalMemory, BlockTakesOverAStringsBytes) {
  // 4 + 100000 + 4 = 100008 bytes; offset 4 leaves 100004 for the block.
  std::string bytes = "head" + std::string(100000, 'x') + "tail";
  // Taken before the move; the block is expected at this address, so the test relies on the move
  // keeping the string's heap buffer.
  const char* at = bytes.data() + 4;
  HGLOBAL h = tqv::memory::GlobalFromBytes(std::move(bytes), 4);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), 100004u);
  auto* p = static_cast<char*>(GlobalLock(h));
  EXPECT_EQ(p, at);
  // The tail sits at string offset 100004, block offset 100000.
  EXPECT_EQ(std::string(p + 100000, 4), "tail");
  EXPECT_EQ(GlobalFlags(h) & 0xFF, 1u);
  GlobalUnlock(h);

  // Shrinking and growing back within the bytes keeps them in place.
  ASSERT_EQ(GlobalReAlloc(h, 10, GMEM_MOVEABLE), h);
  EXPECT_EQ(GlobalSize(h), 10u);
  // Growing back to 100004 stays within the bytes held, so even flags 0 keeps the block at `at`.
  ASSERT_EQ(GlobalReAlloc(h, 100004, 0), h);
  EXPECT_EQ(GlobalLock(h), at);
  GlobalUnlock(h);

  // Growing past them copies them into a block of its own.
  ASSERT_EQ(GlobalReAlloc(h, 200000, GMEM_MOVEABLE | GMEM_ZEROINIT), h);
  p = static_cast<char*>(GlobalLock(h));
  // After the copy, block offset 0 holds what was string offset 4, and bytes from 100004 to 199999
  // are zeroed by GMEM_ZEROINIT.
  EXPECT_EQ(std::string(p, 4), "xxxx");
  EXPECT_EQ(std::string(p + 100000, 4), "tail");
  EXPECT_EQ(p[199999], 0);
  GlobalUnlock(h);
  EXPECT_EQ(GlobalFree(h), nullptr);

  // Nothing after the offset: a zero-sized (discarded) block; an offset
  // past the end: no block.
  HGLOBAL empty = tqv::memory::GlobalFromBytes(std::string("abc"), 3);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(GlobalSize(empty), 0u);
  EXPECT_EQ(GlobalLock(empty), nullptr);
  EXPECT_EQ(GlobalFree(empty), nullptr);
  EXPECT_EQ(tqv::memory::GlobalFromBytes(std::string("abc"), 4), nullptr);
}

TEST(TaskMemory, AllocReallocFree) {
  auto* p = static_cast<char*>(CoTaskMemAlloc(4));
  ASSERT_NE(p, nullptr);
  std::memcpy(p, "abc", 4);
  p = static_cast<char*>(CoTaskMemRealloc(p, 1000));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  CoTaskMemFree(p);
  // Freeing nullptr is accepted, and a zero-byte allocation still returns a pointer that must be
  // freed.
  CoTaskMemFree(nullptr);
  void* empty = CoTaskMemAlloc(0);
  EXPECT_NE(empty, nullptr);
  CoTaskMemFree(empty);
}

}  // namespace
