// Native paths taken as they are.
#include "platform/fs/native_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <limits.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/base/win_errors.h"
#include "platform/fs/errno_map.h"

namespace tqv::fs {
namespace {

bool StatOf(std::string_view path, struct stat& st) { return ::stat(std::string(path).c_str(), &st) == 0; }

void SetErrno(int err) { SetLastError(Win32FromErrno(err)); }

EntryKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return EntryKind::kFile;
  if (S_ISDIR(mode)) return EntryKind::kFolder;
  if (S_ISLNK(mode)) return EntryKind::kLink;
  return EntryKind::kOther;
}

// Closes a descriptor when it goes.
struct Descriptor {
  int fd;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

std::string JoinNative(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() != '/') out += '/';
  out += name;
  return out;
}

EntryKind KindOf(std::string_view nativePath) {
  struct stat st;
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
  return StatOf(nativeA, a) && StatOf(nativeB, b) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::optional<std::string> CanonicalPath(std::string_view nativePath) {
  char* real = ::realpath(std::string(nativePath).c_str(), nullptr);
  if (real == nullptr) {
    SetErrno(errno);
    return std::nullopt;
  }
  std::string out(real);
  std::free(real);
  return out;
}

std::string AbsolutePath(std::string_view nativePath) {
  if (!nativePath.empty() && nativePath.front() == '/') return std::string(nativePath);
  return JoinNative(CurrentFolder(), nativePath);
}

std::string CurrentFolder() {
  char* cwd = ::getcwd(nullptr, 0);
  if (cwd == nullptr) return {};
  std::string out(cwd);
  std::free(cwd);
  return out;
}

std::string TempFolder() {
  for (const char* name : {"TMPDIR", "TMP", "TEMP", "TEMPDIR"}) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0') return value;
  }
  return "/tmp";
}

std::optional<std::int64_t> LastWriteTime(std::string_view nativePath) {
  struct stat st;
  if (!StatOf(nativePath, st)) return std::nullopt;
  return std::int64_t(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
}

bool MakeHardLink(std::string_view existing, std::string_view link) {
  if (::link(std::string(existing).c_str(), std::string(link).c_str()) == 0) return true;
  SetErrno(errno);
  return false;
}

bool CopyFileOver(std::string_view from, std::string_view to) {
  Descriptor in{::open(std::string(from).c_str(), O_RDONLY | O_CLOEXEC)};
  struct stat st;
  if (in.fd < 0 || ::fstat(in.fd, &st) != 0) {
    SetErrno(errno);
    return false;
  }
  if (!S_ISREG(st.st_mode)) {
    SetLastError(ERROR_ACCESS_DENIED);
    return false;
  }
  Descriptor out{::open(std::string(to).c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, st.st_mode & 07777)};
  if (out.fd < 0) {
    SetErrno(errno);
    return false;
  }
  char buffer[1 << 16];
  for (;;) {
    const ssize_t n = ::read(in.fd, buffer, sizeof buffer);
    if (n == 0) break;
    if (n < 0) {
      if (errno == EINTR) continue;
      SetErrno(errno);
      return false;
    }
    for (ssize_t done = 0; done < n;) {
      const ssize_t w = ::write(out.fd, buffer + done, size_t(n - done));
      if (w < 0) {
        if (errno == EINTR) continue;
        SetErrno(errno);
        return false;
      }
      done += w;
    }
  }
  if (::fchmod(out.fd, st.st_mode & 07777) != 0) {
    SetErrno(errno);
    return false;
  }
  return true;
}

namespace {

// Lists folder (named `prefix` relative to the first folder listed) into
// entries; the errno of the first folder that could not be read, else 0.
int ListInto(const std::string& folder, const std::string& prefix, bool recurse, std::vector<FolderEntry>& entries) {
  DIR* d = ::opendir(folder.c_str());
  if (d == nullptr) return errno;
  std::vector<size_t> folders;
  int readError = 0;
  for (;;) {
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
    if (entry.kind == EntryKind::kFolder) folders.push_back(entries.size());
    entries.push_back(std::move(entry));
  }
  ::closedir(d);
  if (readError != 0) return readError;
  if (!recurse) return 0;
  for (size_t i : folders) {
    // entries grows below: the strings are copied before the call.
    const std::string path = entries[i].path, name = entries[i].name;
    if (const int err = ListInto(path, name, true, entries)) return err;
  }
  return 0;
}

}  // namespace

bool ListFolder(std::string_view nativeFolder, bool recurse, std::vector<FolderEntry>& entries) {
  entries.clear();
  if (const int err = ListInto(std::string(nativeFolder), "", recurse, entries)) {
    SetErrno(err);
    return false;
  }
  return true;
}

}  // namespace tqv::fs
