#pragma once
// Pages of this process's memory: their size, and a hint that a range is
// about to be written.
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

}  // namespace tqv::base
