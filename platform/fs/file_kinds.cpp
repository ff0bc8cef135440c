// What a path names, removing trees and renaming over.
#include <dirent.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/path.h"

namespace tqv::fs {
namespace {

// Goes through GetFileAttributesA, which follows links, so a link whose target is missing counts
// as absent for the three tests below.
DWORD AttributesOf(std::string_view path) { return GetFileAttributesA(std::string(path).c_str()); }

// Removes what native names and, for a folder, everything below it first;
// the errno of the first entry that stayed, else 0.
int RemoveNative(const std::string& native) {
  struct stat st;
  // A name already gone, or a path through something that is not a folder, counts as removed.
  if (::lstat(native.c_str(), &st) != 0) return errno == ENOENT || errno == ENOTDIR ? 0 : errno;
  // lstat does not follow links, so a link to a folder is unlinked itself and its target is left
  // alone.
  if (!S_ISDIR(st.st_mode)) return ::unlink(native.c_str()) == 0 || errno == ENOENT ? 0 : errno;
  int first = 0;
  std::vector<std::string> names;
  if (DIR* d = ::opendir(native.c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string_view name = e->d_name;
      if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(d);
  } else {
    // An unreadable folder keeps its errno, yet the rmdir below is still tried.
    first = errno;
  }
  for (const std::string& name : names) {
    const int err = RemoveNative(native + "/" + name);
    // Only the first failure is kept; the later entries are still removed.
    if (first == 0) first = err;
  }
  if (::rmdir(native.c_str()) != 0 && errno != ENOENT && first == 0) first = errno;
  return first;
}

}  // namespace

bool Exists(std::string_view path) { return AttributesOf(path) != INVALID_FILE_ATTRIBUTES; }

bool IsFile(std::string_view path) {
  const DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool IsFolder(std::string_view path) {
  const DWORD a = AttributesOf(path);
  return a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_DIRECTORY);
}

bool RemoveTree(std::string_view path) {
  auto native = ToNative(path);
  if (!native) return false;
  // A nonzero errno from any entry fails the call, even though the other entries were still
  // removed.
  if (const int err = RemoveNative(*native)) {
    SetErrnoError(err, *native);
    return false;
  }
  return true;
}

bool RenameOver(std::string_view from, std::string_view to) {
  auto src = ToNative(from);
  if (!src) return false;
  auto dst = ToNative(to);
  if (!dst) return false;
  if (::rename(src->c_str(), dst->c_str()) == 0) return true;
  const int err = errno;
  struct stat st;
  // ENOENT is blamed on the source when it cannot be found, else on the destination's path.
  SetErrnoError(err, err == ENOENT && ::lstat(src->c_str(), &st) != 0 ? *src : *dst);
  return false;
}

}  // namespace tqv::fs
