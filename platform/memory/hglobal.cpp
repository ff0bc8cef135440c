// Global memory. Fixed blocks are handed out as their own address (as Windows
// does); movable blocks get a handle from a table, so a stale or foreign
// handle is recognised and refused instead of being dereferenced.
#include "platform/memory/hglobal.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>
#include <unordered_map>

#include "platform/base/win_errors.h"

namespace {

constexpr UINT kModify = 0x0080;         // GMEM_MODIFY
constexpr UINT kDiscarded = 0x4000;      // GMEM_DISCARDED
constexpr UINT kInvalidHandle = 0x8000;  // GMEM_INVALID_HANDLE
constexpr UINT kLockCountMask = 0x00FF;  // GMEM_LOCKCOUNT
constexpr DWORD kErrorNotLocked = 158;  // ERROR_NOT_LOCKED

struct Block {
  unsigned char* data = nullptr;  // null for a zero-sized movable block
  std::size_t size = 0;
  std::size_t capacity = 0;
  bool movable = false;
  UINT lockCount = 0;
  // The string whose bytes the block took over (GlobalFromBytes): data
  // points into it, and it goes with the block; else data is malloc'd.
  std::string* owner = nullptr;
};

// Lets a block's bytes go.
void FreeBytes(const Block& b) {
  if (b.owner != nullptr) delete b.owner;
  else std::free(b.data);
}

std::uintptr_t Key(HGLOBAL mem) { return reinterpret_cast<std::uintptr_t>(mem); }

// Handle values of movable blocks: never 16-byte aligned, so they cannot be
// mistaken for the address of a fixed block (malloc aligns to 16).
class Table {
 public:
  std::mutex mutex;
  std::unordered_map<std::uintptr_t, Block> blocks;
  std::uintptr_t nextHandle = 0x10004;

  std::uintptr_t NewHandle() {
    std::uintptr_t h;
    do {
      h = nextHandle;
      nextHandle += 16;
      if (nextHandle < 0x10004) nextHandle = 0x10004;
    } while (blocks.count(h) != 0);
    return h;
  }

  // The block of a handle; null, with ERROR_INVALID_HANDLE set, when the
  // handle is no block of this table. The caller holds mutex.
  Block* Find(HGLOBAL mem) {
    auto found = blocks.find(Key(mem));
    if (found == blocks.end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return nullptr;
    }
    return &found->second;
  }
};

Table& TheTable() {
  static Table* table = new Table;  // lives for the whole process
  return *table;
}

unsigned char* AllocBytes(std::size_t bytes, bool zero) {
  void* p = zero ? std::calloc(bytes == 0 ? 1 : bytes, 1) : std::malloc(bytes == 0 ? 1 : bytes);
  return static_cast<unsigned char*>(p);
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, std::size_t bytes) {
  const bool movable = (flags & GMEM_MOVEABLE) != 0;
  const bool zero = (flags & GMEM_ZEROINIT) != 0;
  Block block;
  block.movable = movable;
  if (!movable || bytes > 0) {
    block.data = AllocBytes(bytes, zero);
    if (block.data == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    block.size = bytes;
    block.capacity = bytes;
  }
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  std::uintptr_t key = movable ? t.NewHandle() : reinterpret_cast<std::uintptr_t>(block.data);
  t.blocks[key] = block;
  return reinterpret_cast<HGLOBAL>(key);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, std::size_t bytes, UINT flags) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  Block* found = t.Find(mem);
  if (found == nullptr) return nullptr;
  Block& b = *found;
  if ((flags & kModify) != 0) return mem;  // attributes only; nothing to change here
  const bool zero = (flags & GMEM_ZEROINIT) != 0;

  if (bytes <= b.capacity && b.data != nullptr) {
    if (zero && bytes > b.size) std::memset(b.data + b.size, 0, bytes - b.size);
    b.size = bytes;
    return mem;
  }
  if (!b.movable && (flags & GMEM_MOVEABLE) == 0) {
    // A fixed block may only change in place unless the caller lets it move.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (b.movable && b.lockCount > 0 && (flags & GMEM_MOVEABLE) == 0) {
    // A locked block keeps its address.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  // Growth keeps some room beyond the asked size, so that a block grown by
  // many small steps (a stream on global memory) is not copied every time.
  std::size_t capacity = bytes;
  if (b.data != nullptr && bytes > b.capacity) capacity = std::max(bytes, b.capacity + b.capacity / 2);
  unsigned char* fresh = nullptr;
  if (b.owner == nullptr) {
    fresh = static_cast<unsigned char*>(std::realloc(b.data, capacity == 0 ? 1 : capacity));
  } else if ((fresh = AllocBytes(capacity, false)) != nullptr) {
    // Bytes taken over from a string move into a block of their own.
    std::memcpy(fresh, b.data, b.size);
    delete b.owner;
    b.owner = nullptr;
  }
  if (fresh == nullptr) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (zero && bytes > b.size) std::memset(fresh + b.size, 0, bytes - b.size);
  const bool moved = fresh != b.data;
  b.data = fresh;
  b.size = bytes;
  b.capacity = capacity;
  if (b.movable || !moved) return mem;
  Block movedBlock = b;
  t.blocks.erase(Key(mem));
  t.blocks[reinterpret_cast<std::uintptr_t>(fresh)] = movedBlock;
  return reinterpret_cast<HGLOBAL>(fresh);
}

void* GlobalLock(HGLOBAL mem) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  Block* found = t.Find(mem);
  if (found == nullptr) return nullptr;
  Block& b = *found;
  if (b.data == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);  // a discarded (zero-sized) block
    return nullptr;
  }
  if (b.movable && (b.lockCount & kLockCountMask) != kLockCountMask) ++b.lockCount;
  return b.data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  Block* found = t.Find(mem);
  if (found == nullptr) return FALSE;
  Block& b = *found;
  if (!b.movable) return FALSE;  // fixed blocks carry no lock count
  if (b.lockCount == 0) {
    SetLastError(kErrorNotLocked);
    return FALSE;
  }
  --b.lockCount;
  if (b.lockCount == 0) {
    SetLastError(NO_ERROR);
    return FALSE;
  }
  return TRUE;
}

std::size_t GlobalSize(HGLOBAL mem) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  Block* found = t.Find(mem);
  if (found == nullptr) return 0;
  return found->size;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (mem == nullptr) return nullptr;
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  Block* found = t.Find(mem);
  if (found == nullptr) return mem;
  FreeBytes(*found);
  t.blocks.erase(Key(mem));
  return nullptr;
}

UINT GlobalFlags(HGLOBAL mem) {
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  Block* found = t.Find(mem);
  if (found == nullptr) return kInvalidHandle;
  const Block& b = *found;
  UINT flags = b.lockCount & kLockCountMask;
  if (b.movable && b.data == nullptr) flags |= kDiscarded;
  return flags;
}

namespace tqv::memory {

HGLOBAL GlobalFromBytes(std::string&& bytes, std::size_t offset) {
  if (offset > bytes.size()) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Block block;
  block.movable = true;
  block.size = block.capacity = bytes.size() - offset;
  if (block.size > 0) {
    block.owner = new (std::nothrow) std::string(std::move(bytes));
    if (block.owner == nullptr) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    block.data = reinterpret_cast<unsigned char*>(block.owner->data()) + offset;
  }
  Table& t = TheTable();
  std::lock_guard lock(t.mutex);
  const std::uintptr_t key = t.NewHandle();
  t.blocks[key] = block;
  return reinterpret_cast<HGLOBAL>(key);
}

}  // namespace tqv::memory

void* CoTaskMemAlloc(std::size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void* CoTaskMemRealloc(void* p, std::size_t bytes) {
  if (p != nullptr && bytes == 0) {
    std::free(p);
    return nullptr;
  }
  return std::realloc(p, bytes == 0 ? 1 : bytes);
}

void CoTaskMemFree(void* p) { std::free(p); }
