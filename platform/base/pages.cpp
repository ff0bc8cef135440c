/*
 * Rounds a range inward to whole small or large pages and hands that part to madvise, ignoring its
 * result.
 */
#include "platform/base/pages.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

#ifndef MADV_POPULATE_WRITE
// Lets the call build against headers without the flag; a kernel without it just fails the
// madvise.
#define MADV_POPULATE_WRITE 23
#endif

namespace tqv::base {

std::size_t PageSize() {
  // Computed once; a failing sysconf falls back to 4096.
  static const std::size_t page = [] {
    const long size = ::sysconf(_SC_PAGESIZE);
    return size > 0 ? static_cast<std::size_t>(size) : std::size_t{4096};
  }();
  return page;
}

void MakePagesPresent(void* begin, void* end) {
  const std::uintptr_t page = PageSize();
  // With 4096-byte pages, begin 0x1001 and end 0x3FFF give from 0x2000 and to 0x3000, which is one
  // whole page.
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + page - 1) & ~(page - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(page - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_POPULATE_WRITE);
}

void PreferLargePages(void* begin, void* end) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t large = kLargePageBytes;
  const std::uintptr_t from = (reinterpret_cast<std::uintptr_t>(begin) + large - 1) & ~(large - 1);
  const std::uintptr_t to = reinterpret_cast<std::uintptr_t>(end) & ~(large - 1);
  if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
  (void)begin;
  (void)end;
#endif
}

}  // namespace tqv::base
