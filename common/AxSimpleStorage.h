#pragma once
// A structured-storage tree held wholly in memory, and its block form: the
// whole tree as one contiguous block of global memory, which is how element
// trees travel between the module and its clients.
//
// Block form of one storage level (the whole tree is the root level's block),
// little-endian, no header, no padding:
//   element count      4 bytes (unsigned)
//   per element, in ascending byte order of the names:
//     name             UTF-16 units of the 8-bit name, then a NUL unit
//     kind             1 byte: 1 stream, 0 sub-storage
//     stream length    4 bytes (streams only)
//     stream bytes     that many bytes (streams only)
//     nested block     the sub-storage's own block (sub-storages only)
//
// The tree is shared by the objects on it: a sub-storage or stream object
// keeps its part of the tree alive after the root object is gone.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/memory/hglobal.h"
#include "platform/storage/storage_interfaces.h"

struct AxStreamData {
  std::uint32_t nAllocatedBytes = 0;
  std::uint32_t nUsedBytes = 0;
  unsigned char* pData = nullptr;  // malloc'd; null while nothing was written

  AxStreamData() = default;
  ~AxStreamData();
  AxStreamData(const AxStreamData&) = delete;
  AxStreamData& operator=(const AxStreamData&) = delete;
};

struct AxStorageData;

struct AxElement {
  bool bStream = false;
  std::shared_ptr<AxStreamData> stream;    // when bStream
  std::shared_ptr<AxStorageData> storage;  // when !bStream
};

// One storage level: elements by 8-bit (Windows-1252) name, ordered byte by
// byte as unsigned values (a prefix first), case-sensitive.
struct AxStorageData {
  std::map<std::string, AxElement> elements;
};

class CAxSimpleStorage final : public IStorage {
 public:
  // A new root storage with an empty tree, one reference for the caller.
  static HRESULT CreateInstance(CAxSimpleStorage** out);

  // The tree as a new movable block (the caller owns it); null when the
  // memory cannot be had.
  HGLOBAL GetHGlobal();
  // Replaces this object's tree by the tree of the block (the handle stays the
  // caller's). A block that is cut short or does not hold together is refused
  // with STG_E_DOCFILECORRUPT and the tree stays as it was; a handle that
  // cannot be locked changes nothing (S_OK).
  HRESULT SetHGlobal(HGLOBAL h);
  // Creates the elements of the block in target as SetHGlobal followed by
  // CopyTo would, without building the tree in between: E_POINTER for a null
  // target, STG_E_DOCFILECORRUPT (nothing created) for a block SetHGlobal
  // refuses, S_OK (nothing created) for a handle that cannot be locked.
  static HRESULT CopyBlockTo(HGLOBAL h, IStorage* target);

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // IStorage
  HRESULT CreateStream(LPCOLESTR name, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStream** ppstm) override;
  HRESULT OpenStream(LPCOLESTR name, void* reserved1, DWORD grfMode, DWORD reserved2, IStream** ppstm) override;
  HRESULT CreateStorage(LPCOLESTR name, DWORD grfMode, DWORD reserved1, DWORD reserved2, IStorage** ppstg) override;
  HRESULT OpenStorage(LPCOLESTR name, IStorage* priority, DWORD grfMode, SNB snbExclude, DWORD reserved,
                      IStorage** ppstg) override;
  HRESULT CopyTo(DWORD ciidExclude, const IID* rgiidExclude, SNB snbExclude, IStorage* pstgDest) override;
  HRESULT MoveElementTo(LPCOLESTR name, IStorage* pstgDest, LPCOLESTR newName, DWORD grfFlags) override;
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  HRESULT EnumElements(DWORD reserved1, void* reserved2, DWORD reserved3, IEnumSTATSTG** ppenum) override;
  HRESULT DestroyElement(LPCOLESTR name) override;
  HRESULT RenameElement(LPCOLESTR oldName, LPCOLESTR newName) override;
  HRESULT SetElementTimes(LPCOLESTR name, const FILETIME* pctime, const FILETIME* patime,
                          const FILETIME* pmtime) override;
  HRESULT SetClass(REFCLSID clsid) override;
  HRESULT SetStateBits(DWORD grfStateBits, DWORD grfMask) override;
  HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) override;

  // Block size of the tree (0 without a tree).
  std::size_t GetSize() const;

 private:
  CAxSimpleStorage() = default;
  ~CAxSimpleStorage() = default;

  static std::size_t LevelSize(const AxStorageData& level);
  // Writer.
  void Save(unsigned char* out) const;
  static unsigned char* WriteStorage(const AxStorageData& level, unsigned char* out);
  static unsigned char* WriteStream(const AxStreamData& stream, unsigned char* out);
  static unsigned char* WriteName(const std::string& name, unsigned char* out);
  // Reader: an element of a block as it is read.
  struct BlockEntry {
    std::string name;           // the 8-bit form
    std::uint32_t level = 0;    // 0: the root level; else the storage entry's index + 1
    bool stream = false;
    std::uint32_t length = 0;   // streams: the bytes in the block
    const unsigned char* bytes = nullptr;
  };
  // One pass over the block: false when it does not hold a tree. Each
  // element goes to visit as it is read, with its depth (0: the root level).
  // (visit: void(BlockEntry&, std::size_t depth); used in the library only.)
  template <class Visit>
  static bool ScanBlock(const unsigned char* block, std::size_t size, Visit&& visit);
  // The elements of a block in block order (false when the block does not
  // hold a tree), and the tree they make (null likewise).
  static bool ReadBlock(const unsigned char* block, std::size_t size, std::vector<BlockEntry>* entries);
  static std::shared_ptr<AxStorageData> Load(const unsigned char* block, std::size_t size);
  // Each level's elements in block order: first[level] and next[entry],
  // kEnd after the last.
  struct LevelChain {
    static constexpr std::uint32_t kEnd = 0xFFFFFFFFu;
    std::vector<std::uint32_t> first, next;
  };
  static LevelChain LevelChains(const std::vector<BlockEntry>& entries);
  static void CopyEntriesTo(const std::vector<BlockEntry>& entries, const LevelChain& chains, std::uint32_t level,
                            IStorage* target);
  // The elements of a checked block whose levels are in name order, created
  // in target in the block's order.
  static void CopyInBlockOrder(const unsigned char* block, std::size_t size, IStorage* target);
  // The element made in target (a stream with its bytes); the new storage for
  // a storage (the caller releases it), else null.
  static IStorage* CreateElementIn(IStorage* target, const BlockEntry& e);
  static void AddElement(AxStorageData& level, std::string name, AxElement element);
  static void FreeData(AxStorageData& level);
  static void CopyDataTo(const AxStorageData& level, IStorage* target);

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<AxStorageData> m_pStorage;
  bool m_bOwner = false;
};

class CAxSimpleStream final : public IStream {
 public:
  // A stream object on the data, position 0, one reference for the caller.
  static CAxSimpleStream* Attach(std::shared_ptr<AxStreamData> data);

  // IUnknown
  HRESULT QueryInterface(REFIID iid, void** out) override;
  ULONG AddRef() override;
  ULONG Release() override;

  // ISequentialStream / IStream
  HRESULT Read(void* pv, ULONG cb, ULONG* pcbRead) override;
  HRESULT Write(const void* pv, ULONG cb, ULONG* pcbWritten) override;
  HRESULT Seek(std::int64_t move, DWORD origin, std::uint64_t* newPosition) override;
  HRESULT SetSize(std::uint64_t newSize) override;
  HRESULT CopyTo(IStream* target, std::uint64_t cb, std::uint64_t* pcbRead, std::uint64_t* pcbWritten) override;
  HRESULT Commit(DWORD grfCommitFlags) override;
  HRESULT Revert() override;
  HRESULT LockRegion(std::uint64_t offset, std::uint64_t cb, DWORD lockType) override;
  HRESULT UnlockRegion(std::uint64_t offset, std::uint64_t cb, DWORD lockType) override;
  HRESULT Stat(STATSTG* statstg, DWORD grfStatFlag) override;
  HRESULT Clone(IStream** ppstm) override;

 private:
  CAxSimpleStream() = default;
  ~CAxSimpleStream() = default;

  std::atomic<ULONG> m_refs{1};
  std::shared_ptr<AxStreamData> m_pStream;
  std::int32_t m_nPos = -1;
};

// The library's creator of a root in-memory storage: E_POINTER for a null out
// pointer; the out pointer is cleared first and set on success.
HRESULT CreateAxSimpleStorage(CAxSimpleStorage** out);
