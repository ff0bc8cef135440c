/*
 * Checks that storages and streams survive the trip to bytes and back. The cases are a storage
 * tree with class and state bits, a further round trip of the writable copy, a sub-storage on its
 * own, junk bytes that must fail, and a stream whose position is past its start. All inputs come
 * from memory-backed storages and global-memory streams built by the shared helpers.
 */
#include "platform/storage/value_form.h"

#include <gtest/gtest.h>

#include "platform/storage/tests/storage_test_util.h"

namespace tqv::storage {
namespace {

using namespace testutil;

TEST(ValueForm, StorageCrossesWithItsTreeAndClass) {
  ComPtr<IStorage> source = MemoryStorage();
  ASSERT_NE(source.Get(), nullptr);
  const CLSID clsid{0x01020304, 5, 6, {7, 8, 9, 10, 11, 12, 13, 14}};
  ASSERT_EQ(source->SetClass(clsid), S_OK);
  // A mask of all ones sets every bit, so the state bits become exactly 0x21.
  ASSERT_EQ(source->SetStateBits(0x21, 0xFFFFFFFF), S_OK);
  ASSERT_EQ(PutStream(source.Get(), u"Info", "x"), S_OK);
  auto sub = SubStorage(source.Get(), u"Sub", true);
  ASSERT_EQ(PutStream(sub.Get(), u"Data", Pattern(5000, 3)), S_OK);
  sub.Reset();

  std::vector<BYTE> wire;
  ASSERT_EQ(StorageToBytes(source.Get(), &wire), S_OK);
  ComPtr<IStorage> copy;
  ASSERT_EQ(BytesToStorage(wire.data(), wire.size(), copy.Put()), S_OK);
  std::vector<std::string> tree;
  ListTree(copy.Get(), "", tree);
  // The listing follows the copy's enumeration order, with each sub-storage's contents right after
  // it.
  EXPECT_EQ(tree, (std::vector<std::string>{"Sub/", "Sub/Data:5000", "Info:1"}));
  STATSTG st;
  ASSERT_EQ(copy->Stat(&st, STATFLAG_NONAME), S_OK);
  EXPECT_TRUE(st.clsid == clsid);
  EXPECT_EQ(st.grfStateBits, 0x21u);
  auto copiedSub = SubStorage(copy.Get(), u"Sub", false);
  EXPECT_EQ(GetStream(copiedSub.Get(), u"Data"), Pattern(5000, 3));
  // The received copy must accept new streams.
  ASSERT_EQ(PutStream(copy.Get(), u"More", "writable"), S_OK);

  // The copy crosses again with what was written to it, and a sub-storage
  // crosses as a storage of its own.
  std::vector<BYTE> again;
  ASSERT_EQ(StorageToBytes(copy.Get(), &again), S_OK);
  ComPtr<IStorage> second;
  ASSERT_EQ(BytesToStorage(again.data(), again.size(), second.Put()), S_OK);
  EXPECT_EQ(GetStream(second.Get(), u"More"), "writable");
  ASSERT_EQ(StorageToBytes(copiedSub.Get(), &again), S_OK);
  ASSERT_EQ(BytesToStorage(again.data(), again.size(), second.Put()), S_OK);
  tree.clear();
  ListTree(second.Get(), "", tree);
  EXPECT_EQ(tree, (std::vector<std::string>{"Data:5000"}));
  copiedSub.Reset();

  const BYTE junk[] = {1, 2, 3};
  // Three bytes are no compound file image, so opening them fails with a negative HRESULT.
  EXPECT_LT(BytesToStorage(junk, sizeof junk, copy.Put()), 0);
}

TEST(ValueForm, StreamCrossesWholeAndKeepsItsPosition) {
  ComPtr<IStream> source;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, source.Put()), S_OK);
  ASSERT_EQ(source->Write("0123456789", 10, nullptr), S_OK);
  ASSERT_EQ(source->Seek(4, STREAM_SEEK_SET, nullptr), S_OK);
  std::vector<BYTE> wire;
  ASSERT_EQ(StreamToBytes(source.Get(), &wire), S_OK);
  // The bytes start from offset 0 although the position was 4.
  EXPECT_EQ(std::string(wire.begin(), wire.end()), "0123456789");
  std::uint64_t pos = 0;
  ASSERT_EQ(source->Seek(0, STREAM_SEEK_CUR, &pos), S_OK);
  EXPECT_EQ(pos, 4u);
  ComPtr<IStream> copy;
  ASSERT_EQ(BytesToStream(wire.data(), wire.size(), copy.Put()), S_OK);
  char buf[16];
  ULONG got = 0;
  ASSERT_EQ(copy->Read(buf, sizeof buf, &got), S_OK);
  EXPECT_EQ(std::string(buf, got), "0123456789");
}

}  // namespace
}  // namespace tqv::storage
