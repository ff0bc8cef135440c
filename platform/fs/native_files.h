#pragma once
// Native paths taken as they are: no drive map, no lookup of names that
// differ only in case, no "X.exe" for "X". For stand-ins and tools that keep
// their own files below the machine folder or beside the build, so that
// they need no path type of their own. Paths and names are bytes, as on
// the file system.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::fs {

// folder + "/" + name; no "/" is added when folder is empty or ends in one.
std::string JoinNative(std::string_view folder, std::string_view name);

// What a native path names, a link itself not followed (as lstat).
enum class EntryKind { kNone, kFile, kFolder, kLink, kOther };
EntryKind KindOf(std::string_view nativePath);

// Links followed (as stat): anything is there; a regular file is there; a
// folder is there.
bool NativeExists(std::string_view nativePath);
bool IsNativeFile(std::string_view nativePath);
bool IsNativeFolder(std::string_view nativePath);

// Both name the same file (one device and inode, links followed); false
// when either is missing.
bool IsSameFile(std::string_view nativeA, std::string_view nativeB);

// The absolute path with every link, "." and ".." resolved; the path must
// exist (nullopt with GetLastError set when it does not or cannot be read).
std::optional<std::string> CanonicalPath(std::string_view nativePath);

// The folder a native path lies in: all before its last "/" ("/" for a name
// in the root, "" for a bare name). Trailing "/" are not a name.
std::string NativeParentOf(std::string_view nativePath);

// The route of `path` below `folder` ("a/b"), both absolute and taken as
// written, "." and ".." resolved by their text (links not followed): ""
// when they name the same folder, nullopt when `path` is not below
// `folder`.
std::optional<std::string> NativeRouteBelow(std::string_view path, std::string_view folder);

// A relative path taken from the current folder, as it is otherwise ("."
// and ".." are kept); an absolute path is returned unchanged.
std::string AbsolutePath(std::string_view nativePath);

// The current folder of the process ("" when it cannot be read).
std::string CurrentFolder();

// The folder for temporary files: TMPDIR when it names a folder, else /tmp.
std::string TempFolder();

// The time of the last change of a file's bytes, in nanoseconds since
// 1970 (links followed); nullopt when it cannot be read.
std::optional<std::int64_t> LastWriteTime(std::string_view nativePath);

// What tells one state of a file from another without reading it: which
// file it is, its size, and when its bytes and its entry last changed (the
// entry's time follows every write and cannot be set back by a program).
struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t writeNs = 0;   // nanoseconds since 1970
  std::int64_t changeNs = 0;  // nanoseconds since 1970
  bool operator==(const FileStamp&) const = default;
};
// Links followed; nullopt with GetLastError set when it cannot be read.
std::optional<FileStamp> StampOf(std::string_view nativePath);

// A 64-bit digest of a file's bytes and length, to tell whether a file's
// content changed (made to tell files apart, not to withstand a forger: no
// cryptographic hash). nullopt with GetLastError set when it cannot be read.
std::optional<std::uint64_t> ContentDigest(std::string_view nativePath);

// Gives `to` a file of its own with the bytes, mode (less write rights for
// others) and times of the file `from` (links followed): a clone that shares
// the source's blocks copy-on-write where the file system offers one, else a
// copy made in the kernel; never a hard or symbolic link, so that a later
// write into either file leaves the other as it was. Written beside `to`
// ("<name>.tmp-<pid>-XXXXXX") and renamed over it: `to` is the old file or
// the new one whole, and a file or link there is replaced, never written
// through. Not flushed to disk. False with GetLastError set (`to` untouched).
bool PlacePrivateCopy(std::string_view from, std::string_view to);

// One entry of a folder listing.
struct FolderEntry {
  std::string name;  // relative to the listed folder, "/" between folders
  std::string path;  // the listed folder joined with name
  EntryKind kind;    // the link itself not followed
};

// The entries of a folder ("." and ".." left out), in no set order; with
// `recurse`, also those of the folders below it (links to folders are
// listed, not entered). False with GetLastError set when the folder or a
// folder below it cannot be read; entries is then what was read.
bool ListFolder(std::string_view nativeFolder, bool recurse, std::vector<FolderEntry>& entries);

}  // namespace tqv::fs
