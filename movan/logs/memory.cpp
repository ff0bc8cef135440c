/*
 * Allocates zeroed blocks and keeps, in one process-wide map, a count per tag of blocks taken and
 * not yet freed. Freeing lowers that count and releases the block only while the count is
 * positive. A test hook counts allocations down to force one failure.
 */
#include "movan/logs/memory.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

#include "movan/logs/event_log.h"

namespace {

struct Memory {
  std::map<int, long> counts;
  int failAfter = -1;
};

Memory& State() {
  static Memory memory;
  return memory;
}

}  // namespace

void* MVMem_Alloc(std::size_t size, int tag) {
  Memory& m = State();
  bool fail = false;
  // With failAfter 2 the first call leaves 1, the second 0, and the third sees 0, fails and leaves
  // -1, so no later call fails.
  if (m.failAfter >= 0) fail = m.failAfter-- == 0;
  // A zero size asks for one byte, so a block is still returned.
  void* block = fail ? nullptr : std::calloc(1, size == 0 ? 1 : size);
  if (!block) {
    MVLog_EventNumber(995);
    MVLog_EventText(std::to_string(tag));
    return nullptr;
  }
  ++m.counts[tag];
  return block;
}

void MVMem_Free(void* block, int tag) {
  if (!block) return;
  long& count = State().counts[tag];
  if (count <= 0) return;
  --count;
  std::free(block);
}

long MVMem_Count(int tag) {
  auto it = State().counts.find(tag);
  return it == State().counts.end() ? 0 : it->second;
}

void MVMem_FailAfterForTest(int after) { State().failAfter = after; }

const char* MVStr_Copy(char* destination, std::size_t capacity, const char* source) {
  static const char kEmpty[] = "";
  static const char kNoDestination[] = "(null)";
  if (!destination || capacity == 0) return kNoDestination;
  if (!source || !*source) return kEmpty;
  std::size_t n = std::strlen(source);
  // Capacity 4 with "abcdef" copies "abc" and the terminator.
  if (n >= capacity) n = capacity - 1;
  std::memcpy(destination, source, n);
  destination[n] = '\0';
  return destination;
}
