// The profile functions over IniDocument.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/profile/ini_document.h"
#include "platform/profile/profile.h"
#include "platform/text/numbers.h"

namespace {

using tqv::profile::IniDocument;

// A name holding a slash or backslash, or a drive letter and colon such as "C:x.ini", is used as
// given; any other name, such as "Mine.ini", is joined to the machine's Windows folder.
std::string ProfilePath(const char* fileName) {
  std::string_view name(fileName);
  bool hasFolder = name.find_first_of("\\/") != std::string_view::npos || (name.size() >= 2 && name[1] == ':');
  return hasFolder ? std::string(name) : tqv::fs::Join(tqv::machine::WindowsDir(), name);
}

// The most bytes of a profile file: sections of settings take some kB; a
// larger file (sparse, a link to /dev/zero) is refused unread
// (ERROR_FILE_TOO_LARGE), so a read gives the default and a write fails.
constexpr std::uint64_t kProfileFileBound = std::uint64_t{16} << 20;

// The file's lines; an empty document (and false) when it cannot be read.
bool Load(const std::string& path, IniDocument& doc) {
  std::string data;
  // The size bound is passed to the read, so a file above 16 << 20 bytes (16 MiB) fails here just
  // as a missing one does. The document is then reset, so callers never see lines left over from
  // before.
  if (!tqv::fs::ReadFileBytes(path, data, {kProfileFileBound})) {
    doc = IniDocument::Parse("");
    return false;
  }
  doc = IniDocument::Parse(data);
  return true;
}

// Holds an exclusive lock on the folder of a profile file while it is read,
// changed and replaced, so that writers in several processes lose nothing.
class FolderLock {
 public:
  // The lock is taken on the folder, not the file, because the file is replaced whole, and a lock
  // on the old file's descriptor would not hold back a writer that opens the new one. When the
  // path has no native form or the folder cannot be opened, fd_ stays -1.
  explicit FolderLock(const std::string& path) {
    if (auto native = tqv::fs::ToNative(path)) {
      fd_ = ::open(std::filesystem::path(*native).parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
      if (fd_ >= 0) {
        // flock waits until other holders close their descriptors; a wait cut short by a signal is
        // retried.
        while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
        }
      }
    }
  }
  // Closing the descriptor releases the flock lock, so the lock lasts exactly as long as this
  // object.
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Copies are deleted so that only one object ever closes the descriptor.
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

// Copies at most size - 1 characters and always ends with a zero: "Relay One" into 5 bytes gives
// "Rela" and returns 4. A null buffer or a size of 0 writes nothing and returns 0.
DWORD CopyValue(const std::string& value, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  size_t n = std::min<size_t>(value.size(), size - 1);
  std::memcpy(buffer, value.data(), n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// Joins the items, each followed by a zero, and writes the whole with one more zero when it fits.
// Example: section names General, Empty and Paths make 20 bytes; into 10 bytes go "General\0" and
// two zeros, and the call returns 8.
DWORD CopyList(const std::vector<std::string>& items, char* buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  std::string all;
  for (const auto& item : items) {
    all += item;
    all += '\0';
  }
  if (all.size() + 1 <= size) {
    std::memcpy(buffer, all.data(), all.size());
    buffer[all.size()] = 0;
    // An empty list still ends with two zeros when there is room, so a caller walking the names
    // stops at once.
    if (all.empty() && size > 1) buffer[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  // The cut may fall inside a name: General's keys into 8 bytes give "Name\0Q\0\0" and return 6.
  std::memcpy(buffer, all.data(), size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

// Quotes come off only when the same quote stands at both ends, so "\"open" keeps its lone quote.
// Blanks inside the quotes survive because Value has trimmed only those outside them.
std::string StripQuotes(std::string v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// A null string counts as having no line end, so an absent key or value passes this check.
bool HasLineEnd(const char* s) { return s && (std::strchr(s, '\r') || std::strchr(s, '\n')); }

bool Store(const std::string& path, const IniDocument& doc) {
  return tqv::fs::WriteFileAtomic(path, doc.Serialize());
}

}  // namespace

DWORD GetPrivateProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer,
                               DWORD size, const char* fileName) {
  // A null file name means win.ini, which ProfilePath places in the Windows folder.
  if (!fileName) fileName = "win.ini";
  IniDocument doc;
  bool loaded = Load(ProfilePath(fileName), doc);
  // A null section lists the section names and ignores key; a null key lists the keys of the
  // section.
  if (!section) return CopyList(doc.SectionNames(), buffer, size);
  if (!key) {
    auto keys = doc.Keys(section);
    return CopyList(keys ? *keys : std::vector<std::string>{}, buffer, size);
  }
  // A key that is present wins even when its value is empty; the default is used only for a
  // missing key.
  if (auto value = doc.Value(section, key)) return CopyValue(StripQuotes(*value), buffer, size);
  // A null default reads as ""; only trailing spaces are removed, so "default  " gives "default".
  std::string def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.pop_back();
  // Whenever the file could not be read, the last error is set to ERROR_FILE_NOT_FOUND, and the
  // default is still returned.
  if (!loaded) SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(def, buffer, size);
}

UINT GetPrivateProfileIntA(const char* section, const char* key, INT defaultValue, const char* fileName) {
  // A null section or key returns the default without opening the file.
  if (!section || !key) return static_cast<UINT>(defaultValue);
  IniDocument doc;
  Load(ProfilePath(fileName ? fileName : "win.ini"), doc);
  auto value = doc.Value(section, key);
  if (!value) return static_cast<UINT>(defaultValue);
  std::string v = StripQuotes(*value);
  size_t i = 0;
  bool negative = false;
  if (i < v.size() && (v[i] == '-' || v[i] == '+')) negative = v[i++] == '-';
  // The 0x prefix is recognised only after the optional sign. Arithmetic is on UINT, so "-3"
  // yields 0u - 3, and digits beyond 32 bits wrap modulo 2^32.
  if (i + 1 < v.size() && v[i] == '0' && (v[i + 1] == 'x' || v[i + 1] == 'X')) {
    UINT r = 0;
    for (i += 2; i < v.size() && std::isxdigit(static_cast<unsigned char>(v[i])); ++i) {
      // OR-ing 0x20 lowers a letter's case, so 'F' becomes 'f' and counts as 15; "0x1F" gives 1 *
      // 16 + 15 = 31.
      r = r * 16 + static_cast<UINT>(std::isdigit(static_cast<unsigned char>(v[i])) ? v[i] - '0'
                                                                                     : (v[i] | 0x20) - 'a' + 10);
    }
    return negative ? 0u - r : r;
  }
  UINT r = 0;
  // Decimal digits are read up to the first non-digit: "12abc" gives 12 and "abc" gives 0.
  for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) r = r * 10 + static_cast<UINT>(v[i] - '0');
  return negative ? 0u - r : r;
}

DWORD GetPrivateProfileSectionA(const char* section, char* buffer, DWORD size, const char* fileName) {
  // A null section is refused; there is no listing of every section's entries here.
  if (!section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  IniDocument doc;
  Load(ProfilePath(fileName ? fileName : "win.ini"), doc);
  return CopyList(doc.Entries(section), buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(char* buffer, DWORD size, const char* fileName) {
  // Same as a string read with a null section: the list of section names.
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

namespace {

// Loads the profile (a missing file reads as empty), changes it under its
// folder's lock and stores it; a change that answers false (nothing there
// to remove) leaves the file as it is and still succeeds.
template <class Change>
BOOL ChangeProfile(const char* fileName, Change change) {
  // The folder lock is taken before the load and held through the store, so two writers cannot
  // both load the old content and then have the second store drop the first one's key.
  std::string path = ProfilePath(fileName ? fileName : "win.ini");
  FolderLock lock(path);
  IniDocument doc;
  // A missing file, seen as ERROR_FILE_NOT_FOUND in the last error, starts from an empty document
  // and so creates the file. Any other load failure, such as the size bound, fails before anything
  // is stored.
  if (!Load(path, doc) && GetLastError() != ERROR_FILE_NOT_FOUND) return FALSE;
  // The change returns false when there was nothing to remove; the file is then left unwritten.
  if (!change(doc)) return TRUE;
  return Store(path, doc) ? TRUE : FALSE;
}

}  // namespace

BOOL WritePrivateProfileStringA(const char* section, const char* key, const char* value, const char* fileName) {
  if (!section) {
    // All null: flush the cache there is not.
    if (!key && !value) return TRUE;
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // Every check runs before the file or its lock is touched. An empty key is refused as well as
  // one holding "=".
  if (HasLineEnd(section) || HasLineEnd(key) || HasLineEnd(value) || std::strchr(section, ']') ||
      (key && (std::strchr(key, '=') || !*key))) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // A null key takes precedence over value, so a null key with a non-null value still deletes the
  // section.
  return ChangeProfile(fileName, [&](IniDocument& doc) {
    if (!key) return doc.RemoveSection(section);
    if (!value) return doc.RemoveKey(section, key);
    doc.Set(section, key, value);
    return true;
  });
}

BOOL WritePrivateProfileSectionA(const char* section, const char* entries, const char* fileName) {
  if (!section || HasLineEnd(section) || std::strchr(section, ']')) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<std::string> lines;
  if (entries) {
    // Steps over zero-terminated strings until an empty one: "x=1\0y=2\0" with the literal's own
    // zero gives x=1 and y=2. The entries are stored as given, without splitting at "=".
    for (const char* p = entries; *p; p += std::strlen(p) + 1) {
      if (HasLineEnd(p)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
      lines.emplace_back(p);
    }
  }
  // A non-null but empty list leaves the section with just its header.
  return ChangeProfile(fileName, [&](IniDocument& doc) {
    if (!entries) return doc.RemoveSection(section);
    doc.ReplaceSection(section, lines);
    return true;
  });
}

// The bare name "win.ini" is resolved to the Windows folder by ProfilePath.
DWORD GetProfileStringA(const char* section, const char* key, const char* defaultValue, char* buffer, DWORD size) {
  return GetPrivateProfileStringA(section, key, defaultValue, buffer, size, "win.ini");
}

UINT GetProfileIntA(const char* section, const char* key, INT defaultValue) {
  return GetPrivateProfileIntA(section, key, defaultValue, "win.ini");
}

BOOL WriteProfileStringA(const char* section, const char* key, const char* value) {
  return WritePrivateProfileStringA(section, key, value, "win.ini");
}
