// Native paths taken as they are.
#include "platform/fs/native_files.h"

#include <dirent.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"

namespace tqv::fs {
namespace {

// stat follows links; any failure, missing or unreadable alike, is false, with errno left from
// stat.
bool StatOf(std::string_view path, struct stat& st) { return ::stat(std::string(path).c_str(), &st) == 0; }

void SetErrno(int err) { SetLastError(Win32FromErrno(err)); }

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}


}  // namespace

std::string JoinNative(std::string_view folder, std::string_view name) {
  std::string out(folder);
  // No '/' is added when folder is empty or already ends in one: ("", "a") gives "a", ("/", "a")
  // gives "/a".
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

EntryKind KindOf(std::string_view nativePath) {
  struct stat st;
  // lstat reports a link as kLink rather than what it leads to; any failure gives kNone.
  if (::lstat(std::string(nativePath).c_str(), &st) != 0) return EntryKind::kNone;
  return KindOfMode(st.st_mode);
}

bool NativeExists(std::string_view nativePath) {
  struct stat st;
  return StatOf(nativePath, st);
}

bool IsNativeFile(std::string_view nativePath) {
  struct stat st;
  return StatOf(nativePath, st) && S_ISREG(st.st_mode);
}

bool IsNativeFolder(std::string_view nativePath) {
  struct stat st;
  return StatOf(nativePath, st) && S_ISDIR(st.st_mode);
}

bool IsSameFile(std::string_view nativeA, std::string_view nativeB) {
  struct stat a, b;
  // The same device and inode mean the same file, so a hard link matches its other name.
  return StatOf(nativeA, a) && StatOf(nativeB, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<std::string> CanonicalPath(std::string_view nativePath) {
  // With a null buffer, realpath allocates the result, which is freed below. It fails when any
  // part of the path is missing.
  char* real = ::realpath(std::string(nativePath).c_str(), nullptr);
  if (real == nullptr) {
    SetErrno(errno);
    return std::nullopt;
  }
  std::string out(real);
  std::free(real);
  return out;
}

std::string NativeParentOf(std::string_view nativePath) {
  while (nativePath.size() > 1 && nativePath.back() == '/') nativePath.remove_suffix(1);
  const size_t slash = nativePath.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? std::string("/") : std::string(nativePath.substr(0, slash));
}

std::optional<std::string> NativeRouteBelow(std::string_view path, std::string_view folder) {
  const std::filesystem::path p = std::filesystem::path(path).lexically_normal();
  const std::filesystem::path f = std::filesystem::path(folder).lexically_normal();
  if (p.is_relative() || f.is_relative()) return std::nullopt;
  // For "/a/b/c" below "/a" the route is "b/c". For "/a" below "/a/b" it is "..", which is
  // refused.
  const std::filesystem::path route = p.lexically_relative(f);
  if (route.empty() || *route.begin() == "..") return std::nullopt;
  if (route == ".") return std::string();
  std::string out = route.string();
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string AbsolutePath(std::string_view nativePath) {
  // Only a leading '/' counts as absolute, and ".." stays in the text.
  if (!nativePath.empty() && nativePath.front() == '/') return std::string(nativePath);
  // When the current folder cannot be read it is "", and the relative path comes back unchanged.
  return JoinNative(CurrentFolder(), nativePath);
}

std::string CurrentFolder() {
  // With a null buffer and size 0, getcwd allocates one of the size needed; it is freed after the
  // copy.
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string out(cwd);
  std::free(cwd);
  return out;
}

std::string TempFolder() {
  // The first of these variables that is set and not empty wins; it is not checked to name a
  // folder.
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

std::optional<std::int64_t> LastWriteTime(std::string_view nativePath) {
  struct stat st;
  if (!StatOf(nativePath, st)) return std::nullopt;
  // Seconds and nanoseconds become one count: 2 s and 5 ns give 2000000005.
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

std::optional<FileStamp> StampOf(std::string_view nativePath) {
  struct stat st;
  if (!StatOf(nativePath, st)) {
    SetErrno(errno);
    return std::nullopt;
  }
  FileStamp stamp;
  stamp.device = st.st_dev;
  stamp.inode = st.st_ino;
  stamp.size = static_cast<std::uint64_t>(st.st_size);
  stamp.writeNs = std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp.changeNs = std::int64_t(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  return stamp;
}

namespace {

// Lists folder (named `prefix` relative to the first folder listed) into
// entries; the errno of the first folder that could not be read, else 0.
int ListInto(const std::string& folder, const std::string& prefix, bool recurse, std::vector<FolderEntry>& entries) {
  DIR* d = ::opendir(folder.c_str());
  // The first folder's opendir error is returned as it is.
  if (d == nullptr) return errno;
  std::vector<size_t> folders;
  int readError = 0;
  for (;;) {
    // errno is cleared so that a null from readdir can tell the end of the folder (errno still 0)
    // from a read error.
    errno = 0;
    const dirent* e = ::readdir(d);
    if (e == nullptr) {
      readError = errno;
      break;
    }
    const std::string_view name = e->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry entry;
    entry.name = prefix.empty() ? std::string(name) : prefix + "/" + std::string(name);
    entry.path = JoinNative(folder, name);
    entry.kind = KindOf(entry.path);
    // Subfolders are kept as indexes, since entries moves as it grows. Links to folders are kLink
    // here, so they are not entered.
    if (entry.kind == EntryKind::kFolder) folders.push_back(entries.size());
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  if (readError != 0) return readError;
  if (!recurse) return 0;
  // Subfolders are listed after all of this folder's entries. The first error stops the walk and
  // leaves entries as far as it got.
  for (size_t i : folders) {
    // entries grows below: the strings are copied before the call.
    const std::string path = entries[i].path, name = entries[i].name;
    if (const int err = ListInto(path, name, true, entries)) return err;
  }
  return 0;
}

}  // namespace

bool ListFolder(std::string_view nativeFolder, bool recurse, std::vector<FolderEntry>& entries) {
  // Cleared first, so entries holds only this listing, even when the listing fails.
  entries.clear();
  if (const int err = ListInto(std::string(nativeFolder), "", recurse, entries)) {
    SetErrno(err);
    return false;
  }
  return true;
}

}  // namespace tqv::fs
