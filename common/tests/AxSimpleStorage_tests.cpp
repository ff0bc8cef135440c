#include "common/AxSimpleStorage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/com/com_ptr.h"
#include "platform/testing/memory_storage.h"

namespace {

using tqv::com::ComPtr;
using Bytes = std::vector<unsigned char>;

Bytes BytesOf(HGLOBAL h) {
  Bytes out(GlobalSize(h));
  auto* p = static_cast<unsigned char*>(GlobalLock(h));
  if (p != nullptr && !out.empty()) std::memcpy(out.data(), p, out.size());
  GlobalUnlock(h);
  return out;
}

HGLOBAL BlockOf(const Bytes& bytes) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  if (!bytes.empty()) {
    std::memcpy(GlobalLock(h), bytes.data(), bytes.size());
    GlobalUnlock(h);
  }
  return h;
}

Bytes TreeBytes(CAxSimpleStorage* storage) {
  HGLOBAL h = storage->GetHGlobal();
  Bytes out = BytesOf(h);
  GlobalFree(h);
  return out;
}

ComPtr<CAxSimpleStorage> NewStorage() {
  CAxSimpleStorage* raw = nullptr;
  EXPECT_EQ(CreateAxSimpleStorage(&raw), S_OK);
  return ComPtr<CAxSimpleStorage>::Adopt(raw);
}

void WriteStream(IStorage* storage, const std::u16string& name, const std::string& text) {
  ComPtr<IStream> stream;
  ASSERT_EQ(storage->CreateStream(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                  stream.Put()),
            S_OK);
  ULONG written = 0;
  ASSERT_EQ(stream->Write(text.data(), static_cast<ULONG>(text.size()), &written), S_OK);
  EXPECT_EQ(written, text.size());
}

std::string ReadAll(IStorage* storage, const std::u16string& name) {
  ComPtr<IStream> stream;
  if (storage->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()) != S_OK)
    return "<missing>";
  std::string out;
  char buf[256];
  ULONG got = 0;
  while (stream->Read(buf, sizeof buf, &got) == S_OK && got > 0) out.append(buf, got);
  return out;
}

// A name as block bytes: UTF-16LE units and a NUL unit.
void AddName(Bytes& b, const std::string& ascii) {
  for (char c : ascii) {
    b.push_back(static_cast<unsigned char>(c));
    b.push_back(0);
  }
  b.push_back(0);
  b.push_back(0);
}
void Add32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

TEST(AxSimpleStorageBlock, EmptyTreeIsFourZeroBytes) {
  auto root = NewStorage();
  EXPECT_EQ(root->GetSize(), 4u);
  EXPECT_EQ(TreeBytes(root.Get()), (Bytes{0, 0, 0, 0}));

  auto again = NewStorage();
  WriteStream(again.Get(), u"x", "1");
  HGLOBAL h = BlockOf({0, 0, 0, 0});
  EXPECT_EQ(again->SetHGlobal(h), S_OK);
  GlobalFree(h);
  EXPECT_EQ(TreeBytes(again.Get()), (Bytes{0, 0, 0, 0}));
}

TEST(AxSimpleStorageBlock, NamesInByteOrderUpperCaseFirst) {
  auto root = NewStorage();
  WriteStream(root.Get(), u"b", "x");
  WriteStream(root.Get(), u"a", "");
  ComPtr<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"B", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()), S_OK);
  Bytes expected;
  Add32(expected, 3);
  AddName(expected, "B");
  expected.push_back(0);
  Add32(expected, 0);
  AddName(expected, "a");
  expected.push_back(1);
  Add32(expected, 0);
  AddName(expected, "b");
  expected.push_back(1);
  Add32(expected, 1);
  expected.push_back('x');
  EXPECT_EQ(TreeBytes(root.Get()), expected);
  EXPECT_EQ(root->GetSize(), expected.size());
}

TEST(AxSimpleStorageBlock, NestedStorageAndWindows1252Names) {
  auto root = NewStorage();
  ComPtr<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"S", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()), S_OK);
  WriteStream(sub.Get(), u"t", "hi");
  WriteStream(root.Get(), u"\u20AC", "e");  // Windows-1252 byte 0x80: after every ASCII name
  Bytes expected = {2, 0, 0, 0,                       // two elements
                    'S', 0, 0, 0, 0,                  // "S", sub-storage
                    1, 0, 0, 0,                       //   one element
                    't', 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i',
                    0xAC, 0x20, 0, 0, 1, 1, 0, 0, 0, 'e'};
  EXPECT_EQ(TreeBytes(root.Get()), expected);
}

TEST(AxSimpleStorageBlock, LongestNameKeptWhole) {
  const std::string name(1023, 'n');
  Bytes block;
  Add32(block, 1);
  AddName(block, name);
  block.push_back(1);
  Add32(block, 0);
  ASSERT_EQ(block.size(), 4u + 2 * 1023 + 3 + 4);

  auto root = NewStorage();
  HGLOBAL h = BlockOf(block);
  ASSERT_EQ(root->SetHGlobal(h), S_OK);
  GlobalFree(h);
  EXPECT_EQ(TreeBytes(root.Get()), block);
  std::u16string wide(1023, u'n');
  EXPECT_EQ(ReadAll(root.Get(), wide), "");

  // A longer name in a block keeps its first 1023 units.
  Bytes longer;
  Add32(longer, 1);
  AddName(longer, std::string(1500, 'n'));
  longer.push_back(1);
  Add32(longer, 1);
  longer.push_back('z');
  h = BlockOf(longer);
  ASSERT_EQ(root->SetHGlobal(h), S_OK);
  GlobalFree(h);
  EXPECT_EQ(ReadAll(root.Get(), wide), "z");
}

TEST(AxSimpleStorageBlock, RoundTripGivesTheSameTree) {
  auto root = NewStorage();
  WriteStream(root.Get(), u"Info", std::string(5000, 'i'));
  ComPtr<IStorage> a;
  ASSERT_EQ(root->CreateStorage(u"Elem", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, a.Put()), S_OK);
  WriteStream(a.Get(), u"Contains", "x\ny\n");
  ComPtr<IStorage> b;
  ASSERT_EQ(a->CreateStorage(u"Deeper", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, b.Put()), S_OK);
  WriteStream(b.Get(), u"p", std::string("\0\1\2", 3));
  ComPtr<IStorage> empty;
  ASSERT_EQ(a->CreateStorage(u"Empty", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, empty.Put()), S_OK);

  HGLOBAL h = root->GetHGlobal();
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(GlobalSize(h), root->GetSize());
  auto copy = NewStorage();
  ASSERT_EQ(copy->SetHGlobal(h), S_OK);
  EXPECT_EQ(TreeBytes(copy.Get()), BytesOf(h));
  GlobalFree(h);

  ComPtr<IStorage> a2;
  ASSERT_EQ(copy->OpenStorage(u"Elem", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, a2.Put()), S_OK);
  EXPECT_EQ(ReadAll(a2.Get(), u"Contains"), "x\ny\n");
  EXPECT_EQ(ReadAll(copy.Get(), u"Info"), std::string(5000, 'i'));
}

TEST(AxSimpleStorageBlock, ReaderRulesForCountsKindsAndDuplicates) {
  // A negative count reads as no element; any kind other than 1 is a
  // sub-storage; a repeated name leaves the later element.
  Bytes block;
  Add32(block, 3);
  AddName(block, "n");
  block.push_back(2);
  Add32(block, 0xFFFFFFFF);  // nested level with count -1
  AddName(block, "d");
  block.push_back(1);
  Add32(block, 1);
  block.push_back('1');
  AddName(block, "d");
  block.push_back(1);
  Add32(block, 1);
  block.push_back('2');
  block.push_back(0xEE);  // trailing bytes after the tree are not looked at
  auto root = NewStorage();
  HGLOBAL h = BlockOf(block);
  ASSERT_EQ(root->SetHGlobal(h), S_OK);
  GlobalFree(h);
  EXPECT_EQ(ReadAll(root.Get(), u"d"), "2");
  ComPtr<IStorage> n;
  EXPECT_EQ(root->OpenStorage(u"n", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, n.Put()), S_OK);
}

TEST(AxSimpleStorageBlock, ShortOrBrokenBlocksAreRefusedAndChangeNothing) {
  Bytes good = {2, 0, 0, 0, 'S', 0, 0, 0, 0, 1, 0, 0, 0, 't', 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i',
                'u', 0, 0, 0, 1, 1, 0, 0, 0, 'e'};
  struct Case {
    const char* what;
    Bytes block;
  };
  std::vector<Case> cases;
  // (An empty movable block cannot be locked at all: that case changes nothing
  // with success, see below.)
  for (std::size_t n = 1; n < good.size(); ++n)
    cases.push_back({"cut short", Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n))});
  Bytes longStream = good;
  longStream[31] = 0xF0;  // stream "u" claims far more bytes than there are
  longStream[32] = 0xFF;
  cases.push_back({"stream length beyond the block", longStream});
  Bytes manyElements = good;
  manyElements[0] = 0xFF;
  manyElements[1] = 0xFF;
  manyElements[2] = 0xFF;
  manyElements[3] = 0x7F;
  cases.push_back({"count beyond the block", manyElements});
  Bytes unterminated;
  Add32(unterminated, 1);
  for (int i = 0; i < 40; ++i) unterminated.push_back('a');
  cases.push_back({"name without terminator", unterminated});
  Bytes deep;
  for (int i = 0; i < 5000; ++i) {
    Add32(deep, 1);
    AddName(deep, "s");
    deep.push_back(0);
  }
  Add32(deep, 0);
  cases.push_back({"nesting without end", deep});

  auto root = NewStorage();
  WriteStream(root.Get(), u"keep", "me");
  const Bytes before = TreeBytes(root.Get());
  for (const Case& c : cases) {
    HGLOBAL h = BlockOf(c.block);
    EXPECT_EQ(root->SetHGlobal(h), STG_E_DOCFILECORRUPT) << c.what << " (" << c.block.size() << " bytes)";
    GlobalFree(h);
    EXPECT_EQ(TreeBytes(root.Get()), before) << c.what;
  }
  HGLOBAL h = BlockOf(good);
  EXPECT_EQ(root->SetHGlobal(h), S_OK);
  GlobalFree(h);
  EXPECT_EQ(TreeBytes(root.Get()), good);
}

TEST(AxSimpleStorageBlock, UnlockableHandleChangesNothing) {
  auto root = NewStorage();
  WriteStream(root.Get(), u"keep", "me");
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 8);
  GlobalFree(h);
  EXPECT_EQ(root->SetHGlobal(h), S_OK);
  EXPECT_EQ(ReadAll(root.Get(), u"keep"), "me");
}

// A compound file on global memory with one stream "keep", as the client's
// root storage is made.
ComPtr<IStorage> NewDocfile() {
  ComPtr<IStorage> root = tqv::testing::MemoryStorage();
  EXPECT_TRUE(root);
  WriteStream(root.Get(), u"keep", "me");
  return root;
}

// The block form of what a storage holds.
Bytes ContentOf(IStorage* storage) {
  auto copy = NewStorage();
  EXPECT_EQ(storage->CopyTo(0, nullptr, nullptr, copy.Get()), S_OK);
  return TreeBytes(copy.Get());
}

TEST(AxSimpleStorageBlock, CopyBlockToCreatesWhatSetHGlobalAndCopyToCreate) {
  auto stream = [](Bytes& b, const std::string& name, const std::string& text) {
    AddName(b, name);
    b.push_back(1);
    Add32(b, static_cast<std::uint32_t>(text.size()));
    b.insert(b.end(), text.begin(), text.end());
  };
  auto storage = [](Bytes& b, const std::string& name, std::uint32_t count) {
    AddName(b, name);
    b.push_back(0);
    Add32(b, count);
  };
  struct Case {
    const char* what;
    Bytes block;
  };
  std::vector<Case> cases;
  Bytes nested;
  Add32(nested, 2);
  storage(nested, "S", 2);
  stream(nested, "t", "hi");
  stream(nested, "", "");
  stream(nested, "u", "e");
  cases.push_back({"nested storage, empty stream", nested});
  Bytes repeated;
  Add32(repeated, 4);
  stream(repeated, "d", "1");
  storage(repeated, "d", 1);
  stream(repeated, "in", "x");
  storage(repeated, "e", 0);
  stream(repeated, "e", "2");
  cases.push_back({"a name repeated: the later element", repeated});
  Bytes cases2;
  Add32(cases2, 5);
  stream(cases2, "b", "lower");
  storage(cases2, "B", 1);
  stream(cases2, "x", "1");
  stream(cases2, "A", "upper");
  stream(cases2, "a", "lower");
  stream(cases2, "keep", "new");
  cases.push_back({"names differing in case only, an existing name", cases2});
  Bytes ordered;  // as blocks are written: every level in name order
  Add32(ordered, 5);
  stream(ordered, "A", "first");
  storage(ordered, "S", 2);
  stream(ordered, "a", "1");
  storage(ordered, "b", 1);
  stream(ordered, "c", "deep");
  storage(ordered, "T", 0);
  stream(ordered, "d", "then");
  storage(ordered, "d", 1);
  stream(ordered, "e", "the later d");
  cases.push_back({"every level in name order, a name repeated", ordered});
  Bytes ansi;
  Add32(ansi, 1);
  for (unsigned char c : {0xAC, 0x20, 0xE9, 0x00}) ansi.insert(ansi.end(), {c, 0});
  ansi.push_back(1);
  Add32(ansi, 0);
  cases.push_back({"a name beyond ASCII", ansi});

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    HGLOBAL h = BlockOf(c.block);
    auto viaTree = NewDocfile();
    auto memory = NewStorage();
    ASSERT_EQ(memory->SetHGlobal(h), S_OK);
    ASSERT_EQ(memory->CopyTo(0, nullptr, nullptr, viaTree.Get()), S_OK);
    auto direct = NewDocfile();
    ASSERT_EQ(CAxSimpleStorage::CopyBlockTo(h, direct.Get()), S_OK);
    GlobalFree(h);
    EXPECT_EQ(ContentOf(direct.Get()), ContentOf(viaTree.Get()));
  }
}

TEST(AxSimpleStorageBlock, CopyBlockToCreatesNothingFromABrokenBlock) {
  Bytes good = {2, 0, 0, 0, 'S', 0, 0, 0, 0, 1, 0, 0, 0, 't', 0, 0, 0, 1, 2, 0, 0, 0, 'h', 'i',
                'u', 0, 0, 0, 1, 1, 0, 0, 0, 'e'};
  auto target = NewDocfile();
  const Bytes before = ContentOf(target.Get());
  for (std::size_t n = 1; n < good.size(); ++n) {
    HGLOBAL h = BlockOf(Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)));
    EXPECT_EQ(CAxSimpleStorage::CopyBlockTo(h, target.Get()), STG_E_DOCFILECORRUPT) << n << " bytes";
    GlobalFree(h);
  }
  HGLOBAL gone = GlobalAlloc(GMEM_MOVEABLE, 8);
  GlobalFree(gone);
  EXPECT_EQ(CAxSimpleStorage::CopyBlockTo(gone, target.Get()), S_OK);  // cannot be locked: nothing
  EXPECT_EQ(ContentOf(target.Get()), before);
  HGLOBAL h = BlockOf(good);
  EXPECT_EQ(CAxSimpleStorage::CopyBlockTo(h, nullptr), E_POINTER);
  GlobalFree(h);
}

TEST(AxSimpleStream, WriteEndsTheContentAndReadStopsAtTheEnd) {
  auto root = NewStorage();
  WriteStream(root.Get(), u"s", "0123456789");
  ComPtr<IStream> again;
  ASSERT_EQ(root->OpenStream(u"s", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, again.Put()), S_OK);
  ASSERT_EQ(again->Write("abc", 3, nullptr), S_OK);
  EXPECT_EQ(ReadAll(root.Get(), u"s"), "abc");

  ComPtr<IStream> reader;
  ASSERT_EQ(root->OpenStream(u"s", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, reader.Put()), S_OK);
  char buf[8];
  ULONG got = 99;
  EXPECT_EQ(reader->Read(nullptr, 1, &got), STG_E_INVALIDPOINTER);
  EXPECT_EQ(reader->Read(buf, 0, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  EXPECT_EQ(reader->Read(buf, 2, &got), S_OK);
  EXPECT_EQ(got, 2u);
  EXPECT_EQ(reader->Read(buf, 8, &got), S_OK);
  EXPECT_EQ(got, 1u);
  EXPECT_EQ(reader->Read(buf, 8, &got), S_FALSE);
  EXPECT_EQ(got, 0u);
  std::uint64_t pos = 0;
  EXPECT_EQ(reader->Seek(0, STREAM_SEEK_SET, &pos), E_NOTIMPL);
}

TEST(AxSimpleStream, SetSizeCutsButNeverLengthens) {
  auto root = NewStorage();
  ComPtr<IStream> s;
  ASSERT_EQ(root->CreateStream(u"s", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put()), S_OK);
  ASSERT_EQ(s->Write("0123456789", 10, nullptr), S_OK);
  EXPECT_EQ(s->SetSize(100), S_OK);
  EXPECT_EQ(ReadAll(root.Get(), u"s"), "0123456789");
  EXPECT_EQ(s->SetSize(4), S_OK);
  EXPECT_EQ(ReadAll(root.Get(), u"s"), "0123");
  // The position stayed at 10: the gap reads as zeros.
  ASSERT_EQ(s->Write("x", 1, nullptr), S_OK);
  EXPECT_EQ(ReadAll(root.Get(), u"s"), std::string("0123\0\0\0\0\0\0x", 11));
}

TEST(AxSimpleStorage, ElementErrorsAndUnsupportedOperations) {
  auto root = NewStorage();
  WriteStream(root.Get(), u"s", "1");
  ComPtr<IStorage> sub;
  ASSERT_EQ(root->CreateStorage(u"g", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()), S_OK);
  ComPtr<IStream> stream;
  ComPtr<IStorage> storage;
  EXPECT_EQ(root->OpenStream(u"none", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStream(u"g", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), E_FAIL);
  EXPECT_EQ(root->OpenStorage(u"none", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage.Put()),
            STG_E_FILENOTFOUND);
  EXPECT_EQ(root->OpenStorage(u"s", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage.Put()), E_FAIL);
  EXPECT_EQ(root->OpenStream(u"S", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, stream.Put()), STG_E_FILENOTFOUND)
      << "names are case-sensitive";

  // Creating replaces an element of either kind.
  ASSERT_EQ(root->CreateStream(u"g", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()), S_OK);
  EXPECT_EQ(root->OpenStorage(u"g", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, storage.Put()), E_FAIL);

  EXPECT_EQ(root->SetClass(GUID_NULL), S_OK);
  EXPECT_EQ(root->SetClass(IID_IStorage), E_NOTIMPL);
  EXPECT_EQ(root->SetStateBits(0, 0xFF), S_OK);
  EXPECT_EQ(root->SetStateBits(1, 1), STG_E_INVALIDFLAG);
  IEnumSTATSTG* e = nullptr;
  STATSTG st;
  EXPECT_EQ(root->EnumElements(0, nullptr, 0, &e), E_NOTIMPL);
  EXPECT_EQ(root->Stat(&st, STATFLAG_NONAME), E_NOTIMPL);
  EXPECT_EQ(root->Commit(0), E_NOTIMPL);
  EXPECT_EQ(root->DestroyElement(u"s"), E_NOTIMPL);
  EXPECT_EQ(root->RenameElement(u"s", u"t"), E_NOTIMPL);
  EXPECT_EQ(root->MoveElementTo(u"s", sub.Get(), u"t", STGMOVE_COPY), E_NOTIMPL);
  EXPECT_EQ(CreateAxSimpleStorage(nullptr), E_POINTER);

  void* p = nullptr;
  EXPECT_EQ(stream->QueryInterface(IID_ISequentialStream, &p), S_OK);
  static_cast<IUnknown*>(p)->Release();
  EXPECT_EQ(root->QueryInterface(IID_IStream, &p), E_NOINTERFACE);
}

TEST(AxSimpleStorage, CopyToTakesNoExclusionsAndReplacesTargetElements) {
  auto source = NewStorage();
  WriteStream(source.Get(), u"a", "new");
  ComPtr<IStorage> sub;
  ASSERT_EQ(source->CreateStorage(u"sub", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()),
            S_OK);
  WriteStream(sub.Get(), u"inner", "deep");

  auto target = NewStorage();
  WriteStream(target.Get(), u"a", "old and long");
  WriteStream(target.Get(), u"other", "stays");

  OLECHAR excluded[] = u"a";
  OLECHAR* snb[] = {excluded, nullptr};
  EXPECT_EQ(source->CopyTo(0, nullptr, snb, target.Get()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(source->CopyTo(1, &IID_IStream, nullptr, target.Get()), STG_E_INVALIDPARAMETER);
  EXPECT_EQ(source->CopyTo(0, nullptr, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(ReadAll(target.Get(), u"a"), "old and long") << "a refused copy copies nothing";
  ASSERT_EQ(source->CopyTo(0, nullptr, nullptr, target.Get()), S_OK);

  EXPECT_EQ(ReadAll(target.Get(), u"a"), "new");
  EXPECT_EQ(ReadAll(target.Get(), u"other"), "stays");
  ComPtr<IStorage> copied;
  ASSERT_EQ(target->OpenStorage(u"sub", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, copied.Put()), S_OK);
  EXPECT_EQ(ReadAll(copied.Get(), u"inner"), "deep");
}

TEST(AxSimpleStorage, PartsOfTheTreeOutliveTheRoot) {
  ComPtr<IStorage> sub;
  ComPtr<IStream> stream;
  {
    auto root = NewStorage();
    ASSERT_EQ(root->CreateStorage(u"sub", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, sub.Put()),
              S_OK);
    ASSERT_EQ(sub->CreateStream(u"s", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, stream.Put()), S_OK);
  }
  ASSERT_EQ(stream->Write("still here", 10, nullptr), S_OK);
  EXPECT_EQ(ReadAll(sub.Get(), u"s"), "still here");

  // Replacing the root's tree leaves objects on the old tree working on it.
  auto root = NewStorage();
  ComPtr<IStream> old;
  ASSERT_EQ(root->CreateStream(u"s", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, old.Put()), S_OK);
  HGLOBAL h = BlockOf({0, 0, 0, 0});
  ASSERT_EQ(root->SetHGlobal(h), S_OK);
  GlobalFree(h);
  EXPECT_EQ(old->Write("x", 1, nullptr), S_OK);
  EXPECT_EQ(TreeBytes(root.Get()), (Bytes{0, 0, 0, 0}));
}

}  // namespace
