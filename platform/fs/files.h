#pragma once
// Whole-file reading and atomic writing. Files that other programs read are
// replaced atomically: a unique temporary file beside the target is written,
// flushed and renamed over it, so readers see the old or the new file whole.
#include <string>
#include <string_view>

namespace tqv::fs {

// Reads the whole file named by a path of either form; false with
// GetLastError set when it cannot.
bool ReadFileBytes(std::string_view path, std::string& out);

// Writes data to the file atomically (mode 0644 for new files, the old mode
// for replaced ones); false with GetLastError set, and the target untouched,
// when it cannot.
bool WriteFileAtomic(std::string_view path, std::string_view data);

}  // namespace tqv::fs
