// What reading a block costs in memory: the lists made to read it are made
// at their size, not grown step by step (each step leaves the last list
// behind, and on the client a tree's first fetch touches those pages new).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "common/AxSimpleStorage.h"

namespace {

// Allocations through operator new while counting is on.
std::atomic<bool> g_counting{false};
std::atomic<long> g_allocations{0};

}  // namespace

void* operator new(std::size_t n) {
  if (g_counting.load(std::memory_order_relaxed)) g_allocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace block_memory {
namespace {

using Bytes = std::vector<unsigned char>;

// A storage that takes no element: what CopyBlockTo allocates is its own.
class RefusingStorage final : public IStorage {
 public:
  HRESULT QueryInterface(REFIID, void** out) override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT CreateStream(LPCOLESTR, DWORD, DWORD, DWORD, IStream** out) override {
    ++created;
    *out = nullptr;
    return STG_E_ACCESSDENIED;
  }
  HRESULT OpenStream(LPCOLESTR, void*, DWORD, DWORD, IStream**) override { return E_NOTIMPL; }
  HRESULT CreateStorage(LPCOLESTR, DWORD, DWORD, DWORD, IStorage** out) override {
    ++created;
    *out = nullptr;
    return STG_E_ACCESSDENIED;
  }
  HRESULT OpenStorage(LPCOLESTR, IStorage*, DWORD, SNB, DWORD, IStorage**) override { return E_NOTIMPL; }
  HRESULT CopyTo(DWORD, const IID*, SNB, IStorage*) override { return E_NOTIMPL; }
  HRESULT MoveElementTo(LPCOLESTR, IStorage*, LPCOLESTR, DWORD) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT EnumElements(DWORD, void*, DWORD, IEnumSTATSTG**) override { return E_NOTIMPL; }
  HRESULT DestroyElement(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT RenameElement(LPCOLESTR, LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT SetElementTimes(LPCOLESTR, const FILETIME*, const FILETIME*, const FILETIME*) override { return E_NOTIMPL; }
  HRESULT SetClass(REFCLSID) override { return E_NOTIMPL; }
  HRESULT SetStateBits(DWORD, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG*, DWORD) override { return E_NOTIMPL; }

  long created = 0;
};

void Add32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<unsigned char>(v >> (8 * i)));
}

// One level of `count` one-byte streams named in order ("e000000" on: short
// names, which take no memory of their own), or in the reverse order.
Bytes LevelOfStreams(std::uint32_t count, bool reversed = false) {
  Bytes b;
  Add32(b, count);
  for (std::uint32_t n = 0; n < count; ++n) {
    char name[16];
    std::snprintf(name, sizeof name, "e%06u", reversed ? count - 1 - n : n);
    for (const char* c = name; *c; ++c) b.insert(b.end(), {static_cast<unsigned char>(*c), 0});
    b.insert(b.end(), {0, 0, 1});
    Add32(b, 1);
    b.push_back('x');
  }
  return b;
}

// The allocations of one CopyBlockTo of the block into a storage that takes
// nothing; every element was offered to it.
long AllocationsOfCopy(const Bytes& block, std::uint32_t elements) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, block.size());
  std::memcpy(GlobalLock(h), block.data(), block.size());
  GlobalUnlock(h);
  RefusingStorage target;
  g_allocations = 0;
  g_counting = true;
  const HRESULT hr = CAxSimpleStorage::CopyBlockTo(h, &target);
  g_counting = false;
  GlobalFree(h);
  EXPECT_EQ(hr, S_OK);
  EXPECT_EQ(target.created, static_cast<long>(elements));
  return g_allocations;
}

TEST(AxSimpleStorageBlockMemory, CopyBlockToMakesItsListsAtTheirSize) {
  for (bool reversed : {false, true}) {
    SCOPED_TRACE(reversed ? "names in the reverse order" : "names in order");
    const long few = AllocationsOfCopy(LevelOfStreams(10, reversed), 10);
    const long many = AllocationsOfCopy(LevelOfStreams(20000, reversed), 20000);
    EXPECT_EQ(many, few) << "lists grown step by step for 20,000 elements";
  }
}

}  // namespace
}  // namespace block_memory
