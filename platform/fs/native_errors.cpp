/*
 * Tells a missing file from a missing folder by whether the path's parent is an existing folder,
 * and sets Win32 last errors from errno values.
 */
#include "platform/fs/native_errors.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"

namespace tqv::fs {

DWORD MissingError(const std::filesystem::path& path) {
  std::filesystem::path parent = path.parent_path();
  struct stat st;
  // A bare name, with no parent, counts as a missing file.
  if (parent.empty() || (::stat(parent.c_str(), &st) == 0 && S_ISDIR(st.st_mode))) {
    return ERROR_FILE_NOT_FOUND;
  }
  return ERROR_PATH_NOT_FOUND;
}

void SetErrnoError(int err, const std::filesystem::path& path) {
  if (err == ENOENT) {
    SetLastError(MissingError(path));
  } else {
    SetLastError(Win32FromErrno(err));
  }
}

}  // namespace tqv::fs
