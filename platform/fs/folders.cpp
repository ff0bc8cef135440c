// The machine's folders, the current folder, the running program and full
// path names.
#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/text/numbers.h"

namespace stdfs = std::filesystem;

namespace {

// Copies text and a zero when it fits: its length; else the size needed
// (with the zero) and the buffer untouched.
DWORD CopyOut(const std::string& text, DWORD size, char* buffer) {
  // When buffer is null or too small, nothing is written and the return is the size needed,
  // text.size()+1. For "C:\x" (4 chars), size 4 returns 5; size 5 writes five bytes and returns 4.
  // So a return below size means success.
  if (!buffer || size < text.size() + 1) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.data(), text.size());
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

// Only a letter followed by ':' is checked; the rest of the name can be anything, so "c:rel"
// counts as well.
bool IsDriveAbsolute(std::string_view p) {
  return p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'));
}

// Joins components with sep, taking "." and ".." out lexically.
std::string Normalize(std::string_view rest, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  // The loop runs one past the end so that the last component is flushed too. Empty components
  // from doubled separators are dropped, and so is ".." with nothing before it. Example:
  // "a/./b/../c" keeps a and c and, with sep '\\', gives "a\\c"; "../x" gives "x".
  for (size_t i = 0; i <= rest.size(); ++i) {
    if (i == rest.size() || tqv::fs::IsSeparator(rest[i])) {
      std::string_view part = rest.substr(start, i - start);
      start = i + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") {
        if (!parts.empty()) parts.pop_back();
        continue;
      }
      parts.push_back(part);
    }
  }
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += sep;
    out += parts[i];
  }
  return out;
}

// Shared by all calls and threads, so two searches started in the same microsecond still begin at
// different numbers.
std::atomic<unsigned> g_tempCounter{0};

}  // namespace

DWORD GetTempPathA(DWORD bufferLength, char* buffer) {
  // The parent is made first and then the folder itself with mode 0700. The chmod sets 0700
  // whether or not MakeFolders created it. Failures here are ignored, and the path is returned
  // anyway.
  std::string temp = tqv::machine::TempDir();
  if (auto native = tqv::fs::ToNative(temp)) {
    tqv::fs::MakeFolders(tqv::fs::ParentOf(*native));
    tqv::fs::MakeFolders(*native, 0700);
    ::chmod(native->c_str(), 0700);
  }
  return CopyOut(temp, bufferLength, buffer);
}

UINT GetTempFileNameA(const char* pathName, const char* prefixString, UINT unique, char* tempFileName) {
  if (!pathName || !tempFileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::string folder(pathName);
  // The separator added follows the folder's form: a leading '/' means a native path, anything
  // else gets a backslash.
  char sep = !folder.empty() && folder[0] == '/' ? '/' : '\\';
  if (!folder.empty() && !tqv::fs::IsSeparator(folder.back())) folder += sep;
  // At most the first three characters of the prefix are used.
  std::string prefix(prefixString ? std::string_view(prefixString).substr(0, 3) : std::string_view());
  // With folder "C:\\t\\", prefix "abc" and n = 0x1F, this gives "C:\\t\\abc1F.TMP".
  auto nameFor = [&](unsigned n) { return folder + prefix + tqv::text::Format("%X", n) + ".TMP"; };
  auto store = [&](const std::string& name) {
    // The name and its zero must fit in MAX_PATH bytes, the size tempFileName is written as
    // having.
    if (name.size() + 1 > MAX_PATH) {
      SetLastError(ERROR_BUFFER_OVERFLOW);
      return false;
    }
    std::memcpy(tempFileName, name.c_str(), name.size() + 1);
    return true;
  };
  // A nonzero unique only forms the name: no file is created or looked for. Only its low 16 bits
  // count, and 0x10000 becomes 1, since 0 selects the search below.
  if (unique != 0) {
    unique &= 0xFFFF;
    if (unique == 0) unique = 1;
    return store(nameFor(unique)) ? unique : 0;
  }
  // An empty folder is searched as the current folder.
  auto dir = tqv::fs::ToNative(folder.empty() ? "." : folder);
  if (!dir) return 0;
  struct stat st;
  if (::stat(dir->c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    SetLastError(ERROR_DIRECTORY);
    return 0;
  }
  struct timespec ts;
  ::clock_gettime(CLOCK_MONOTONIC, &ts);
  // Microseconds, the process id and the counter are mixed so that calls and processes start apart
  // in the 16-bit space; unsigned overflow just wraps.
  unsigned start = static_cast<unsigned>(ts.tv_nsec / 1000 + ::getpid() * 7919 + g_tempCounter.fetch_add(1) * 31);
  // The values (start+i)&0xFFFF are all distinct, so each number is tried at most once, and 0 is
  // skipped.
  for (unsigned i = 0; i < 0xFFFF; ++i) {
    unsigned n = (start + i) & 0xFFFF;
    if (n == 0) continue;
    std::string name = nameFor(n);
    // Only the file-name part of the formed name is joined to the native folder.
    stdfs::path native = stdfs::path(*dir) / tqv::fs::FileNameOf(name);
    // O_EXCL turns creation into the check: a taken name fails with EEXIST and the next number is
    // tried. The winner is left on disk, empty, with mode 0600.
    int fd = ::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      // If the name cannot be handed back, the file just made is removed so no stray file stays.
      if (!store(name)) {
        ::unlink(native.c_str());
        return 0;
      }
      return n;
    }
    // Any error other than EEXIST, such as no permission, ends the search at once.
    if (errno != EEXIST) {
      tqv::fs::SetErrnoError(errno, native);
      return 0;
    }
  }
  // Every number tried was taken.
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetCurrentDirectoryA(DWORD bufferLength, char* buffer) {
  std::error_code ec;
  stdfs::path cwd = stdfs::current_path(ec);
  if (ec) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return 0;
  }
  // The native current folder is handed out in Windows form.
  return CopyOut(tqv::fs::ToWindows(cwd), bufferLength, buffer);
}

BOOL SetCurrentDirectoryA(const char* pathName) {
  if (!pathName || !*pathName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  auto native = tqv::fs::ToNative(pathName);
  if (!native) return FALSE;
  if (::chdir(native->c_str()) != 0) {
    int err = errno;
    // ENOTDIR and ENOENT get their own Win32 numbers; ENOENT is split into file-not-found or
    // path-not-found by whether the parent folder exists.
    if (err == ENOTDIR) {
      SetLastError(ERROR_DIRECTORY);
    } else if (err == ENOENT) {
      SetLastError(tqv::fs::MissingError(*native));
    } else {
      tqv::fs::SetErrnoError(err, *native);
    }
    return FALSE;
  }
  return TRUE;
}

DWORD GetModuleFileNameA(const void* module, char* fileName, DWORD size) {
  // Only a null module, meaning the running program, is known.
  if (module != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return 0;
  }
  std::error_code ec;
  stdfs::path exe = stdfs::read_symlink("/proc/self/exe", ec);
  if (ec) {
    SetLastError(ERROR_GEN_FAILURE);
    return 0;
  }
  std::string s = exe.string();
  if (!fileName || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // Unlike CopyOut, a short buffer gets truncated text and the return is size, not the size
  // needed. A 10-char path with size 5 writes 4 chars and a zero, then returns 5.
  if (s.size() + 1 > size) {
    std::memcpy(fileName, s.data(), size - 1);
    fileName[size - 1] = 0;
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(fileName, s.c_str(), s.size() + 1);
  return static_cast<DWORD>(s.size());
}

DWORD GetWindowsDirectoryA(char* buffer, UINT size) {
  return CopyOut(tqv::machine::WindowsDir(), size, buffer);
}

DWORD GetFullPathNameA(const char* fileName, DWORD bufferLength, char* buffer, char** filePart) {
  if (!fileName || !*fileName) {
    SetLastError(ERROR_INVALID_NAME);
    return 0;
  }
  std::string_view name(fileName);
  std::string full;
  // The five forms handled are: a drive letter, "\\\\" network names, native '/' paths, a single
  // leading '\\' taken on drive C, and relative names taken from the current folder.
  if (IsDriveAbsolute(name)) {
    // "C:x" (relative to the drive's current folder) is taken from its root.
    full = std::string(1, name[0]) + ":\\" + Normalize(name.substr(2), '\\');
  } else if (name.size() >= 2 && name[0] == '\\' && name[1] == '\\') {
    full = "\\\\" + Normalize(name.substr(2), '\\');
  } else if (name[0] == '/') {
    full = "/" + Normalize(name, '/');
  } else if (name[0] == '\\') {
    full = "C:\\" + Normalize(name, '\\');
  } else {
    char cwd[4096];
    DWORD n = GetCurrentDirectoryA(sizeof cwd, cwd);
    // A return of sizeof cwd or more is the size needed, meaning the current folder is too long
    // for this buffer.
    if (n == 0 || n >= sizeof cwd) return 0;
    std::string base(cwd, n);
    if (base[0] == '/') {
      // With a current folder of "/home/u", "../x" gives "/home/x".
      full = "/" + Normalize(base + "/" + std::string(name), '/');
    } else {
      // With "C:\\a\\b", "..\\c" normalizes "\\a\\b\\..\\c" to "a\\c", giving "C:\\a\\c".
      full = base.substr(0, 2) + "\\" + Normalize(base.substr(2) + "\\" + std::string(name), '\\');
    }
  }
  // Normalize drops a trailing separator, so it is put back when the input had one: "dir\\" stays
  // "...\\dir\\".
  if (tqv::fs::IsSeparator(name.back()) && !tqv::fs::IsSeparator(full.back())) full += full[0] == '/' ? '/' : '\\';
  DWORD r = CopyOut(full, bufferLength, buffer);
  // filePart is set only when the whole path was copied. It points into buffer just past the last
  // separator, or is null when there is none or the path ends in one.
  if (filePart && r == full.size()) {
    size_t sep = tqv::fs::LastSeparator(full);
    *filePart = (sep == std::string::npos || sep + 1 == full.size()) ? nullptr : buffer + sep + 1;
  }
  return r;
}
