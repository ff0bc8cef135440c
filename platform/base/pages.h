#pragma once
// Pages of this process's memory: their size, a hint that a range is about
// to be written, and one that it is best held in large pages.
#include <cstddef>

namespace tqv::base {

// The system's page size (4 KiB when the system does not say).
std::size_t PageSize();

// Asks for the whole pages between begin and end to be made present and
// writable in one call (a fault for each page on its first store costs far
// more, most of all in a virtual machine); pages only partly in the range
// are left to their first store. Only a hint: a system without the call
// leaves every page to its first store.
void MakePagesPresent(void* begin, void* end);

// The size of the system's large pages that PreferLargePages asks for.
inline constexpr std::size_t kLargePageBytes = std::size_t{2} << 20;

// Asks for the memory between begin and end to be held in the system's
// large pages where whole ones fit (2 MiB on x86-64: a fault and a table
// entry for each instead of 512, which counts most in a virtual machine);
// the ends outside them keep small pages, so nothing more is made present
// than the range's own pages. Only a hint: the pages keep their bytes, and
// a system without large pages leaves them as they are. Call it before
// the range's pages are first written.
void PreferLargePages(void* begin, void* end);

}  // namespace tqv::base
