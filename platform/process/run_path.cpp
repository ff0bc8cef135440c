#include "platform/process/run_path.h"

#include <elf.h>
#include <link.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <optional>
#include <vector>

#include "platform/base/win_errors.h"
#include "platform/fs/native_errors.h"

namespace tqv::process {
namespace {

// Where the run path's text lies in the file, and how long a text it can
// take: its own length and the zero bytes an earlier rewrite left after it,
// all but the last, which ends the string as the linker placed it (strings
// that share that end, an empty one, stay what they were).
struct RunPathPlace {
  off_t offset = 0;
  std::string text;
  size_t room = 0;
};

bool ReadAt(int fd, void* into, size_t size, off_t at) {
  auto* p = static_cast<char*>(into);
  while (size > 0) {
    const ssize_t n = ::pread(fd, p, size, at);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    p += n;
    size -= static_cast<size_t>(n);
    at += n;
  }
  return true;
}

// The file offset of a virtual address, through the loaded segments.
std::optional<off_t> FileOffset(const std::vector<Elf64_Phdr>& segments, Elf64_Addr address) {
  for (const Elf64_Phdr& s : segments)
    if (s.p_type == PT_LOAD && address >= s.p_vaddr && address < s.p_vaddr + s.p_filesz)
      return static_cast<off_t>(s.p_offset + (address - s.p_vaddr));
  return std::nullopt;
}

std::optional<RunPathPlace> FindRunPath(int fd) {
  Elf64_Ehdr header;
  if (!ReadAt(fd, &header, sizeof header, 0)) return std::nullopt;
  const bool little = std::endian::native == std::endian::little;
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_ident[EI_DATA] != (little ? ELFDATA2LSB : ELFDATA2MSB) || header.e_phentsize != sizeof(Elf64_Phdr) ||
      header.e_phnum == 0 || header.e_phnum > 256)
    return std::nullopt;
  std::vector<Elf64_Phdr> segments(header.e_phnum);
  if (!ReadAt(fd, segments.data(), segments.size() * sizeof(Elf64_Phdr), static_cast<off_t>(header.e_phoff)))
    return std::nullopt;
  const Elf64_Phdr* dynamic = nullptr;
  for (const Elf64_Phdr& s : segments)
    if (s.p_type == PT_DYNAMIC) dynamic = &s;
  if (!dynamic || dynamic->p_filesz > (1u << 20)) return std::nullopt;
  std::vector<Elf64_Dyn> entries(dynamic->p_filesz / sizeof(Elf64_Dyn));
  if (!ReadAt(fd, entries.data(), entries.size() * sizeof(Elf64_Dyn), static_cast<off_t>(dynamic->p_offset)))
    return std::nullopt;
  std::optional<Elf64_Addr> strings;
  std::optional<Elf64_Xword> stringsSize, runPath, rpath;
  for (const Elf64_Dyn& e : entries) {
    if (e.d_tag == DT_NULL) break;
    if (e.d_tag == DT_STRTAB) strings = e.d_un.d_ptr;
    if (e.d_tag == DT_STRSZ) stringsSize = e.d_un.d_val;
    if (e.d_tag == DT_RUNPATH) runPath = e.d_un.d_val;
    if (e.d_tag == DT_RPATH) rpath = e.d_un.d_val;
  }
  const auto at = runPath ? runPath : rpath;
  if (!strings || !stringsSize || !at || *at >= *stringsSize) return std::nullopt;
  const auto table = FileOffset(segments, *strings);
  if (!table) return std::nullopt;
  RunPathPlace place;
  place.offset = *table + static_cast<off_t>(*at);
  std::vector<char> text(*stringsSize - *at);
  if (!ReadAt(fd, text.data(), text.size(), place.offset)) return std::nullopt;
  const auto end = std::find(text.begin(), text.end(), '\0');
  if (end == text.end()) return std::nullopt;
  place.text.assign(text.begin(), end);
  const auto next = std::find_if(end, text.end(), [](char c) { return c != '\0'; });
  place.room = static_cast<size_t>(next - text.begin()) - 1;
  return place;
}

std::optional<RunPathPlace> ReadPlace(const std::string& nativeFile) {
  const int fd = ::open(nativeFile.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  auto place = FindRunPath(fd);
  ::close(fd);
  return place;
}

bool Usable(const std::string& path) { return path.find_first_of(":$") == std::string::npos; }

}  // namespace

std::optional<std::string> ReadRunPath(const std::string& nativeFile) {
  const auto place = ReadPlace(nativeFile);
  if (!place) return std::nullopt;
  return place->text;
}

std::optional<size_t> RunPathRoom(const std::string& nativeFile) {
  const auto place = ReadPlace(nativeFile);
  if (!place) return std::nullopt;
  return place->room;
}

bool SetRunPath(const std::string& nativeFile, const std::string& runPath) {
  const int fd = ::open(nativeFile.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    fs::SetErrnoError(errno, nativeFile);
    return false;
  }
  const auto place = FindRunPath(fd);
  bool ok = false;
  if (!place) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
  } else if (runPath.size() > place->room || runPath.find('\0') != std::string::npos) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
  } else {
    std::string bytes = runPath;
    bytes.resize(place->room, '\0');
    ok = ::pwrite(fd, bytes.data(), bytes.size(), place->offset) == static_cast<ssize_t>(bytes.size());
    if (!ok) fs::SetErrnoError(errno, nativeFile);
  }
  ::close(fd);
  return ok;
}

bool EnsureRunPath(const std::string& nativeFile, const std::string& runPath, bool* changed) {
  *changed = false;
  const auto now = ReadRunPath(nativeFile);
  if (!now) {
    SetLastError(ERROR_BAD_EXE_FORMAT);
    return false;
  }
  if (*now == runPath) return true;
  if (!SetRunPath(nativeFile, runPath)) return false;
  *changed = true;
  return true;
}

std::optional<std::string> WayThroughOwnRoute(const std::string& from, const std::string& target) {
  const auto parts = [](const std::string& route) -> std::optional<int> {
    if (!route.empty() && route.front() == '/') return std::nullopt;
    if (!Usable(route)) return std::nullopt;
    int count = 0;
    for (size_t at = 0; at <= route.size();) {
      const size_t end = std::min(route.find('/', at), route.size());
      const std::string_view part(route.data() + at, end - at);
      if (part == "..") return std::nullopt;
      if (!part.empty() && part != ".") ++count;
      at = end + 1;
    }
    return count;
  };
  const auto depth = parts(from);
  const auto targetDepth = parts(target);
  if (!depth || !targetDepth || *targetDepth == 0) return std::nullopt;
  std::string up;
  for (int i = 0; i < *depth; ++i) up += "../";
  if (*depth == 0) return "$ORIGIN/" + target;
  return "$ORIGIN/" + up + from + "/" + up + target;
}

std::vector<std::string> RuntimeLibraryFolders() {
  std::vector<std::string> folders;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* data) {
        auto& out = *static_cast<std::vector<std::string>*>(data);
        const std::filesystem::path file = info->dlpi_name ? info->dlpi_name : "";
        const std::string name = file.filename().string();
        if (file.is_absolute() && (name.rfind("libc.so", 0) == 0 || name.rfind("libstdc++.so", 0) == 0)) {
          const std::string folder = file.parent_path().string();
          if (std::find(out.begin(), out.end(), folder) == out.end()) out.push_back(folder);
        }
        return 0;
      },
      &folders);
  return folders;
}

}  // namespace tqv::process
