// Directory search with Windows wildcards.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/native_errors.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/text/codepage.h"

namespace stdfs = std::filesystem;

namespace tqv::fs {
namespace {

bool MatchPlain(std::string_view p, std::string_view n) {
  // Iterative match with backtracking to the last "*".
  size_t pi = 0, ni = 0, star = std::string_view::npos, mark = 0;
  while (ni < n.size()) {
    if (pi < p.size() && (p[pi] == '?' || text::ToUpperAnsi(p[pi]) == text::ToUpperAnsi(n[ni]))) {
      ++pi;
      ++ni;
    } else if (pi < p.size() && p[pi] == '*') {
      star = pi++;
      mark = ni;
    } else if (star != std::string_view::npos) {
      pi = star + 1;
      ni = ++mark;
    } else {
      return false;
    }
  }
  while (pi < p.size() && p[pi] == '*') ++pi;
  return pi == p.size();
}

struct Entry {
  std::string name;
  struct stat st;
  bool link = false;  // a symbolic link (st describes its target)
};

struct FindState {
  std::vector<Entry> entries;
  size_t next = 0;
};

void Fill(const Entry& e, WIN32_FIND_DATAA* fd) {
  *fd = WIN32_FIND_DATAA{};
  fd->dwFileAttributes = AttributesOf(e.st) | (e.link ? FILE_ATTRIBUTE_REPARSE_POINT : 0);
  fd->ftCreationTime = UnixToFileTime(e.st.st_mtim.tv_sec, e.st.st_mtim.tv_nsec);
  fd->ftLastAccessTime = UnixToFileTime(e.st.st_atim.tv_sec, e.st.st_atim.tv_nsec);
  fd->ftLastWriteTime = UnixToFileTime(e.st.st_mtim.tv_sec, e.st.st_mtim.tv_nsec);
  ULONGLONG size = S_ISDIR(e.st.st_mode) ? 0 : static_cast<ULONGLONG>(e.st.st_size);
  fd->nFileSizeHigh = static_cast<DWORD>(size >> 32);
  fd->nFileSizeLow = static_cast<DWORD>(size);
  size_t n = std::min(e.name.size(), sizeof fd->cFileName - 1);
  std::memcpy(fd->cFileName, e.name.data(), n);
  fd->cFileName[n] = 0;
}

}  // namespace

bool MatchWildcard(std::string_view pattern, std::string_view name) {
  if (MatchPlain(pattern, name)) return true;
  bool nameHasDot = name.find('.') != std::string_view::npos;
  // "x.*" also names "x"; "*.*" therefore names everything.
  if (pattern.size() >= 2 && pattern.substr(pattern.size() - 2) == ".*" &&
      MatchPlain(pattern.substr(0, pattern.size() - 2), name)) {
    return true;
  }
  // "x." names "x" only (a name without an extension).
  if (!pattern.empty() && pattern.back() == '.' && pattern != "." && pattern != ".." && !nameHasDot) {
    return MatchPlain(pattern.substr(0, pattern.size() - 1), name);
  }
  return false;
}

}  // namespace tqv::fs

HANDLE FindFirstFileA(const char* fileName, WIN32_FIND_DATAA* findData) {
  if (!fileName || !*fileName || !findData) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  std::string_view request(fileName);
  size_t sep = tqv::fs::LastSeparator(request);
  std::string pattern(sep == std::string_view::npos ? request : request.substr(sep + 1));
  std::string folder;
  if (sep != std::string_view::npos) {
    folder = std::string(request.substr(0, sep + 1));
  } else if (request.size() >= 2 && request[1] == ':') {
    // "C:*.txt": the drive's root stands for its current folder.
    folder = std::string(request.substr(0, 2)) + "\\";
    pattern = std::string(request.substr(2));
  } else {
    folder = ".";
  }
  if (pattern.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  auto native = tqv::fs::ToNative(folder);
  if (!native) return INVALID_HANDLE_VALUE;
  DIR* d = ::opendir(native->c_str());
  if (!d) {
    SetLastError(ERROR_PATH_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  // Drive roots have no "." and ".." entries on Windows.
  std::string windowsForm = tqv::fs::ToWindows(*native);
  bool isDriveRoot = windowsForm.size() == 3 && windowsForm[1] == ':';
  auto state = new tqv::fs::FindState;
  while (dirent* e = ::readdir(d)) {
    std::string name = e->d_name;
    if (isDriveRoot && (name == "." || name == "..")) continue;
    if (!tqv::fs::MatchWildcard(pattern, name)) continue;
    tqv::fs::Entry entry{name, {}, false};
    if (::stat(tqv::fs::JoinNative(*native, name).c_str(), &entry.st) != 0) continue;
    struct stat own;
    entry.link = ::lstat(tqv::fs::JoinNative(*native, name).c_str(), &own) == 0 && S_ISLNK(own.st_mode);
    state->entries.push_back(std::move(entry));
  }
  ::closedir(d);
  if (state->entries.empty()) {
    delete state;
    SetLastError(ERROR_FILE_NOT_FOUND);
    return INVALID_HANDLE_VALUE;
  }
  std::sort(state->entries.begin(), state->entries.end(), [](const auto& a, const auto& b) {
    int c = tqv::text::CompareNoCase(a.name, b.name);
    return c != 0 ? c < 0 : a.name < b.name;
  });
  tqv::fs::Fill(state->entries[0], findData);
  state->next = 1;
  return static_cast<HANDLE>(state);
}

BOOL FindNextFileA(HANDLE findFile, WIN32_FIND_DATAA* findData) {
  if (!findFile || findFile == INVALID_HANDLE_VALUE || !findData) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  auto* state = static_cast<tqv::fs::FindState*>(findFile);
  if (state->next >= state->entries.size()) {
    SetLastError(ERROR_NO_MORE_FILES);
    return FALSE;
  }
  tqv::fs::Fill(state->entries[state->next++], findData);
  return TRUE;
}

BOOL FindClose(HANDLE findFile) {
  if (!findFile || findFile == INVALID_HANDLE_VALUE) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  delete static_cast<tqv::fs::FindState*>(findFile);
  return TRUE;
}
