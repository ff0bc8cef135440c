#pragma once
// Opening a file to read it whole (internal to the file layer).
#include <cstddef>
#include <string_view>

namespace tqv::fs {

// Opens the file named by a path of either form for reading (close on
// exec) and gives its size; -1 with GetLastError set when it cannot be
// opened or is a folder.
int OpenForReading(std::string_view path, size_t* size);

}  // namespace tqv::fs
