/*
 * Tests the functions that put a stream or a byte array on a global memory block, and compound
 * files built on such byte arrays. BytesOf and BlockOf copy bytes between a block and a string,
 * and TreeOfImage reopens a copy of a block so that reading it never touches the block under test.
 * The tests check who owns the block: with fDeleteOnRelease FALSE it stays the caller's, and with
 * TRUE it is freed by the last release. They also check that grown bytes read as zero, that a
 * smaller save cuts the block, and that a final release writes the image.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/storage/storage_interfaces.h"
#include "platform/storage/tests/storage_test_util.h"

namespace tqv::storage {
namespace {

using namespace testutil;

// Copies all GlobalSize bytes of the block into a string; a zero-size block gives an empty string
// and the copy is skipped.
std::string BytesOf(HGLOBAL h) {
  std::string out(GlobalSize(h), '\0');
  void* p = GlobalLock(h);
  if (p && !out.empty()) std::memcpy(out.data(), p, out.size());
  GlobalUnlock(h);
  return out;
}

// Returns a new movable block holding exactly these bytes; whoever ends up owning it must free it.
HGLOBAL BlockOf(const std::string& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
  GlobalUnlock(h);
  return h;
}

// The tree of the compound file whose image a block holds (read from a copy).
std::vector<std::string> TreeOfImage(HGLOBAL h) {
  std::vector<std::string> tree;
  ComPtr<ILockBytes> copy;
  ComPtr<IStorage> reopened;
  // The copy block is handed over with TRUE, so it is freed with `copy`, and h cannot change even
  // though the image is opened. The tree stays empty if either call fails.
  if (CreateILockBytesOnHGlobal(BlockOf(BytesOf(h)), TRUE, copy.Put()) == S_OK &&
      StgOpenStorageOnILockBytes(copy.Get(), nullptr, kOpenR, nullptr, 0, reopened.Put()) == S_OK)
    ListTree(reopened.Get(), "", tree);
  return tree;
}

// With FALSE the stream writes into h itself. Seeking to the end of "abc" and writing 5 bytes
// gives the 8 bytes "abcdefgh", seen through the caller's handle.
TEST(StreamOnHGlobal, ReadsWritesAndSharesTheBlock) {
  HGLOBAL h = BlockOf("abc");
  ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(h, FALSE, s.Put()), S_OK);
  STATSTG st;
  ASSERT_EQ(s->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize, 3u);
  ASSERT_EQ(s->Seek(0, STREAM_SEEK_END, nullptr), S_OK);
  ASSERT_EQ(s->Write("defgh", 5, nullptr), S_OK);
  HGLOBAL back = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s.Get(), &back), S_OK);
  EXPECT_EQ(back, h);
  EXPECT_EQ(BytesOf(h), "abcdefgh");

  ComPtr<IStream> clone;
  // The clone has its own seek pointer over the same bytes: from offset 2, a read of up to 16
  // bytes returns the 6 bytes "cdefgh".
  ASSERT_EQ(s->Clone(clone.Put()), S_OK);
  ASSERT_EQ(clone->Seek(2, STREAM_SEEK_SET, nullptr), S_OK);
  char buf[16];
  ULONG got = 0;
  ASSERT_EQ(clone->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "cdefgh");
  ASSERT_EQ(s->SetSize(2), S_OK);
  EXPECT_EQ(BytesOf(h), "ab");
  // Releasing the stream and its clone must not free h, because it was passed with FALSE; the test
  // frees h itself.
  s.Reset();
  clone.Reset();
  EXPECT_EQ(GlobalSize(h), 2u) << "the block stays the caller's";
  GlobalFree(h);
}

TEST(StreamOnHGlobal, DeleteOnReleaseFreesTheBlockWithTheLastClone) {
  ComPtr<IStream> s;
  // A null handle with TRUE makes the stream allocate and own its block.
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Put()), S_OK);
  ASSERT_EQ(s->Write("data", 4, nullptr), S_OK);
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromStream(s.Get(), &h), S_OK);
  ComPtr<IStream> clone;
  ASSERT_EQ(s->Clone(clone.Put()), S_OK);
  // The block outlives this release because the clone still refers to it.
  s.Reset();
  EXPECT_EQ(BytesOf(h), "data");
  clone.Reset();
  // Releasing the clone, the last reference, frees the block.
  EXPECT_EQ(GlobalFlags(h), 0x8000u) << "freed";
}

TEST(LockBytesOnHGlobal, DocfileRoundTripThroughGlobalMemory) {
  // As the module builds its trees: a byte array on new global memory and a
  // compound file on it.
  ComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CONVERT | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0,
                                         root.Put()),
            S_OK);
  ASSERT_EQ(PutStream(root.Get(), u"Info", "instance"), S_OK);
  auto sub = SubStorage(root.Get(), u"Element", true);
  ASSERT_EQ(PutStream(sub.Get(), u"Big", Pattern(9000, 5)), S_OK);
  sub.Reset();

  // No Commit: the handle still holds the current file.
  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromILockBytes(bytes.Get(), &h), S_OK);
  const std::string image = BytesOf(h);
  ASSERT_GE(image.size(), 1536u);

  // The copy is owned by `other`, so reopening read-write edits the copy and never h.
  HGLOBAL copy = BlockOf(image);
  ComPtr<ILockBytes> other;
  ASSERT_EQ(CreateILockBytesOnHGlobal(copy, TRUE, other.Put()), S_OK);
  EXPECT_EQ(StgIsStorageILockBytes(other.Get()), S_OK);
  ComPtr<IStorage> reopened;
  ASSERT_EQ(StgOpenStorageOnILockBytes(other.Get(), nullptr, kOpenRW, nullptr, 0, reopened.Put()), S_OK);
  std::vector<std::string> tree;
  ListTree(reopened.Get(), "", tree);
  // Streams list as "name:size" and storages as "name/"; "instance" is 8 bytes.
  EXPECT_EQ(tree, (std::vector<std::string>{"Info:8", "Element/", "Element/Big:9000"}));
  auto element = SubStorage(reopened.Get(), u"Element", false);
  EXPECT_EQ(GetStream(element.Get(), u"Big"), Pattern(9000, 5));

  // Existing content: refused without STGM_CREATE, kept as CONTENTS with STGM_CONVERT.
  ComPtr<IStorage> again;
  // `other` already holds a compound file, and without STGM_CREATE or STGM_CONVERT the create is
  // refused.
  EXPECT_EQ(StgCreateDocfileOnILockBytes(other.Get(), kOpenRW, 0, again.Put()), STG_E_FILEALREADYEXISTS);
  ComPtr<ILockBytes> plain;
  ASSERT_EQ(CreateILockBytesOnHGlobal(BlockOf("not a docfile"), TRUE, plain.Put()), S_OK);
  EXPECT_EQ(StgOpenStorageOnILockBytes(plain.Get(), nullptr, kOpenR, nullptr, 0, again.Put()),
            STG_E_FILEALREADYEXISTS);
  // STGM_CONVERT keeps the old bytes as a CONTENTS stream and returns STG_S_CONVERTED, a success
  // code other than S_OK.
  ASSERT_EQ(StgCreateDocfileOnILockBytes(plain.Get(), STGM_CONVERT | kOpenRW, 0, again.Put()), STG_S_CONVERTED);
  EXPECT_EQ(GetStream(again.Get(), u"CONTENTS"), "not a docfile");
}

// Bytes a byte array gains read as zero, even where its block held other
// bytes before it was cut shorter: grown by SetSize, and the gap left by a
// write past the end.
TEST(LockBytesOnHGlobal, GrownBytesReadAsZero) {
  struct Case {
    const char* name;
    bool growBySetSize;
  };
  // Each case writes 4000 'o', cuts the array to 10 bytes, then grows it to 3000: either by
  // SetSize, or by writing 10 bytes at 2990 (2990 + 10 = 3000). Bytes 10 to 2989 held 'o' in the
  // block before the cut but must read as zero.
  for (const Case& c : {Case{"SetSize", true}, Case{"write past the end", false}}) {
    SCOPED_TRACE(c.name);
    ComPtr<ILockBytes> bytes;
    ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()), S_OK);
    const std::string old(4000, 'o');
    ULONG n = 0;
    ASSERT_EQ(bytes->WriteAt(0, old.data(), static_cast<ULONG>(old.size()), &n), S_OK);
    ASSERT_EQ(bytes->SetSize(10), S_OK);
    if (c.growBySetSize) {
      ASSERT_EQ(bytes->SetSize(3000), S_OK);
    } else {
      ASSERT_EQ(bytes->WriteAt(2990, "0123456789", 10, &n), S_OK);
    }
    HGLOBAL h = nullptr;
    ASSERT_EQ(GetHGlobalFromILockBytes(bytes.Get(), &h), S_OK);
    const std::string now = BytesOf(h);
    ASSERT_EQ(now.size(), 3000u);
    EXPECT_EQ(now.substr(0, 10), std::string(10, 'o'));
    EXPECT_EQ(now.substr(10, 2980), std::string(2980, '\0'));
    EXPECT_EQ(now.substr(2990), c.growBySetSize ? std::string(10, '\0') : "0123456789");
  }
}

// A compound file saved smaller than before leaves no tail of the old one.
TEST(LockBytesOnHGlobal, SmallerSaveCutsTheBlockToLength) {
  // The first Commit writes a 200000-byte stream. The second replaces it with a 4-byte one, and
  // the block must shrink with it.
  ComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()), S_OK);
  ComPtr<IStorage> root;
  ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kOpenRW, 0, root.Put()), S_OK);
  ASSERT_EQ(PutStream(root.Get(), u"Big", Pattern(200000, 3)), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  STATSTG big;
  ASSERT_EQ(bytes->Stat(&big, STATFLAG_NONAME), S_OK);
  ASSERT_EQ(root->DestroyElement(u"Big"), S_OK);
  ASSERT_EQ(PutStream(root.Get(), u"Small", "tail"), S_OK);
  ASSERT_EQ(root->Commit(STGC_DEFAULT), S_OK);
  STATSTG small;
  ASSERT_EQ(bytes->Stat(&small, STATFLAG_NONAME), S_OK);
  EXPECT_LT(small.cbSize, big.cbSize);
  EXPECT_LT(small.cbSize, 4096u);
  root.Reset();

  HGLOBAL h = nullptr;
  ASSERT_EQ(GetHGlobalFromILockBytes(bytes.Get(), &h), S_OK);
  // Equality with the byte array's reported size shows that the block itself was shrunk, not only
  // the size the array reports.
  EXPECT_EQ(GlobalSize(h), small.cbSize);
  EXPECT_EQ(TreeOfImage(h), (std::vector<std::string>{"Small:4"}));
}

// A direct compound file written without Commit: its last release writes the
// image wherever it can still be read (a block kept by its owner, a byte
// array still held); only a block freed with the byte array may be skipped.
TEST(LockBytesOnHGlobal, FinalReleaseWritesTheImageWhileItCanBeRead) {
  struct Case {
    const char* what;
    BOOL deleteOnRelease;
    bool keepByteArray;
  };
  for (const Case& c : {Case{"block kept, byte array gone", FALSE, false},
                        Case{"byte array still held", TRUE, true}}) {
    SCOPED_TRACE(c.what);
    // The test allocates the zero-size block itself, so TreeOfImage can read it after the byte
    // array has gone.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 0);
    ComPtr<ILockBytes> bytes;
    ASSERT_EQ(CreateILockBytesOnHGlobal(block, c.deleteOnRelease, bytes.Put()), S_OK);
    ComPtr<IStorage> root;
    ASSERT_EQ(StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | kOpenRW, 0, root.Put()), S_OK);
    ComPtr<IStorage> sub;
    ASSERT_EQ(root->CreateStorage(u"Sub", STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, 0, sub.Put()), S_OK);
    ASSERT_EQ(PutStream(sub.Get(), u"Data", "written"), S_OK);
    sub.Reset();
    // In the first case the byte array is released before root, so only root's final release can
    // write the image into the block.
    if (!c.keepByteArray) bytes.Reset();
    root.Reset();

    // "written" is 7 bytes.
    EXPECT_EQ(TreeOfImage(block), (std::vector<std::string>{"Sub/", "Sub/Data:7"}));
    // In the second case this release frees the block (TRUE); in the first, `bytes` is already
    // null and the test frees the block.
    bytes.Reset();
    if (!c.deleteOnRelease) GlobalFree(block);
  }
}

TEST(LockBytesOnHGlobal, ForeignObjectsHaveNoHandle) {
  ComPtr<IStream> s;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, s.Put()), S_OK);
  // A non-null value shows that the failing call clears the out handle.
  HGLOBAL h = reinterpret_cast<HGLOBAL>(1);
  EXPECT_EQ(GetHGlobalFromILockBytes(nullptr, &h), E_INVALIDARG);
  EXPECT_EQ(h, nullptr);
  ComPtr<ILockBytes> bytes;
  ASSERT_EQ(CreateILockBytesOnHGlobal(nullptr, TRUE, bytes.Put()), S_OK);
  EXPECT_EQ(GetHGlobalFromStream(reinterpret_cast<IStream*>(0), &h), E_INVALIDARG);
  ULONG n = 0;
  char buf[4];
  // A read that starts past the end succeeds and reports zero bytes.
  EXPECT_EQ(bytes->ReadAt(100, buf, 4, &n), S_OK);
  EXPECT_EQ(n, 0u);
  // Writing 2 bytes at offset 2 grows the empty array to 4 bytes.
  ASSERT_EQ(bytes->WriteAt(2, "xy", 2, &n), S_OK);
  STATSTG st;
  ASSERT_EQ(bytes->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_EQ(st.cbSize, 4u);
  EXPECT_EQ(st.type, STGTY_LOCKBYTES);
}

}  // namespace
}  // namespace tqv::storage
