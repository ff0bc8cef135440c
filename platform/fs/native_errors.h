#pragma once
// Error reporting shared by the file functions: Win32 numbers for errno
// values, with "path not found" told apart from "file not found".
#include <sys/stat.h>

#include <filesystem>

#include "platform/base/win_types.h"

namespace tqv::fs {

// 3 when the folder that would hold path does not exist, else 2.
DWORD MissingError(const std::filesystem::path& path);
// Sets the last error for errno err met on path (ENOENT through MissingError).
void SetErrnoError(int err, const std::filesystem::path& path);

// FILE_ATTRIBUTE_* bits of a stat result.
DWORD AttributesOf(const struct stat& st);

}  // namespace tqv::fs
