// Packing and unpacking with libzip; the only code of the suite that reads or
// writes zip archives.
#include "outside/zipcontrol/zip_archive.h"

#include <zip.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <optional>
#include <set>

#include "platform/fs/dead_writer_files.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/text/codepage.h"

namespace tqv::zipcontrol {
namespace {

// Unix file type bits as the "made by Unix" external attributes carry them.
constexpr std::uint32_t kTypeMask = 0170000;
constexpr std::uint32_t kTypeLink = 0120000;

std::string LibzipError(int code) {
  zip_error_t e;
  zip_error_init_with_code(&e, code);
  std::string text = zip_error_strerror(&e);
  zip_error_fini(&e);
  return text;
}

std::string LibzipError(zip_t* za) { return zip_error_strerror(zip_get_error(za)); }

ZipResult Fail(std::string error) {
  ZipResult r;
  r.error = std::move(error);
  return r;
}

std::optional<std::string> Native(const std::string& path) {
  if (path.empty()) return std::nullopt;
  return tqv::fs::ToNative(path);
}

// The folder of an absolute native path ("/" for a name in the root).
std::string FolderOf(const std::string& native) {
  std::string folder = tqv::fs::ParentOf(native);
  return folder.empty() ? "/" : folder;
}

// True when inner is root or lies below it (both canonical).
bool IsInside(const std::string& root, const std::string& inner) {
  if (inner.compare(0, root.size(), root) != 0) return false;
  return inner.size() == root.size() || root.back() == '/' || inner[root.size()] == '/';
}

// The empty archive: an end of central directory record alone.
constexpr char kEmptyArchive[22] = {'P', 'K', 5, 6};

}  // namespace

std::string SafeEntryName(std::string_view name) {
  if (name.empty()) return {};
  if (tqv::fs::IsSeparator(name.front())) return {};
  if (name.size() >= 2 && name[1] == ':') return {};
  std::string out;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = start;
    while (end < name.size() && !tqv::fs::IsSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (part == "..") return {};
    if (part.find(':') != std::string_view::npos) return {};
    if (!part.empty() && part != ".") {
      if (!out.empty()) out += '/';
      out += part;
    }
    start = end + 1;
  }
  return out;
}

bool MatchesFilter(std::string_view filter, std::string_view fileName) {
  if (filter.empty()) return true;
  size_t start = 0;
  while (start <= filter.size()) {
    size_t end = filter.find(';', start);
    if (end == std::string_view::npos) end = filter.size();
    std::string_view pattern = filter.substr(start, end - start);
    while (!pattern.empty() && pattern.front() == ' ') pattern.remove_prefix(1);
    while (!pattern.empty() && pattern.back() == ' ') pattern.remove_suffix(1);
    if (!pattern.empty() && tqv::fs::MatchWildcard(pattern, fileName)) return true;
    start = end + 1;
  }
  return false;
}

ZipResult ZipFolder(const ZipOptions& options) {
  auto source = Native(options.sourceDir);
  if (!source || !tqv::fs::IsNativeFolder(*source)) return Fail("Source folder not found: " + options.sourceDir);
  auto archive = Native(options.archive);
  if (!archive) return Fail("Archive path not valid: " + options.archive);
  if (!tqv::fs::IsNativeFolder(FolderOf(*archive)))
    return Fail("Folder of the archive not found: " + options.archive);

  // The files to pack (links left out), by their names relative to the
  // source folder.
  std::vector<tqv::fs::FolderEntry> listed;
  if (!tqv::fs::ListFolder(*source, options.recurse, listed))
    return Fail("Source folder cannot be read: " + options.sourceDir);
  std::vector<std::pair<std::string, std::string>> files;
  for (tqv::fs::FolderEntry& e : listed) {
    if (e.kind != tqv::fs::EntryKind::kFile) continue;
    if (tqv::fs::IsSameFile(e.path, *archive)) continue;
    // The filter sees the file's own name (a "\" is part of a Linux name).
    if (!MatchesFilter(options.filter, std::string_view(e.name).substr(e.name.rfind('/') + 1))) continue;
    files.emplace_back(std::move(e.name), std::move(e.path));
  }
  std::sort(files.begin(), files.end());

  if (files.empty() && options.replace) {
    // libzip writes no file for an archive without entries.
    if (!tqv::fs::WriteFileAtomic(*archive, std::string_view(kEmptyArchive, sizeof kEmptyArchive)))
      return Fail("Archive cannot be written: " + options.archive);
    ZipResult r;
    r.ok = true;
    return r;
  }

  int err = 0;
  zip_t* za = zip_open(archive->c_str(), ZIP_CREATE | (options.replace ? ZIP_TRUNCATE : 0), &err);
  if (!za) return Fail("Archive cannot be opened: " + options.archive + ": " + LibzipError(err));
  ZipResult r;
  for (const auto& [name, path] : files) {
    zip_source_t* src = zip_source_file(za, path.c_str(), 0, -1);
    if (!src) {
      std::string e = LibzipError(za);
      zip_discard(za);
      return Fail("File cannot be packed: " + name + ": " + e);
    }
    const std::string stored = tqv::text::AnsiToUtf8(name);
    if (zip_file_add(za, stored.c_str(), src, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8) < 0) {
      std::string e = LibzipError(za);
      zip_source_free(src);
      zip_discard(za);
      return Fail("File cannot be packed: " + name + ": " + e);
    }
    r.names.push_back(name);
  }
  if (zip_close(za) != 0) {
    std::string e = LibzipError(za);
    zip_discard(za);
    return Fail("Archive cannot be written: " + options.archive + ": " + e);
  }
  r.ok = true;
  return r;
}

namespace {

struct Entry {
  zip_uint64_t index = 0;
  std::string name;  // safe relative name, "/" separated
  bool folder = false;
  std::uint64_t size = 0;
};

// Writes one entry whole or not at all (beside its target, then renamed
// into place).
bool ExtractEntry(zip_t* za, const Entry& e, const std::string& root, const UnzipLimits& limits,
                  std::uint64_t& total, std::string& error) {
  const std::string target = tqv::fs::JoinNative(root, e.name);
  if (!tqv::fs::MakeFolders(FolderOf(target))) {
    error = "Folder cannot be created for: " + e.name;
    return false;
  }
  // A folder inside the target that is a link to elsewhere must not carry
  // the file out.
  const std::optional<std::string> parent = tqv::fs::CanonicalPath(FolderOf(target));
  if (!parent || !IsInside(root, *parent)) {
    error = "Entry would land outside the folder: " + e.name;
    return false;
  }
  if (tqv::fs::KindOf(target) == tqv::fs::EntryKind::kFolder) {
    error = "A folder has the name of the entry: " + e.name;
    return false;
  }
  zip_file_t* zf = zip_fopen_index(za, e.index, 0);
  if (!zf) {
    error = "Entry cannot be read: " + e.name + ": " + LibzipError(za);
    return false;
  }
  tqv::fs::AtomicFile out(tqv::fs::AtomicFile::Native{tqv::fs::JoinNative(*parent, tqv::fs::FileNameOf(target))},
                         tqv::fs::AtomicFile::Sync::kNone);
  if (!out.ok()) {
    zip_fclose(zf);
    error = "File cannot be written: " + e.name;
    return false;
  }
  std::vector<char> buffer(1 << 16);
  std::uint64_t written = 0;
  bool ok = true;
  for (;;) {
    zip_int64_t n = zip_fread(zf, buffer.data(), buffer.size());
    if (n < 0) {
      error = "Entry cannot be read: " + e.name + ": " + zip_error_strerror(zip_file_get_error(zf));
      ok = false;
      break;
    }
    if (n == 0) break;
    written += std::uint64_t(n);
    total += std::uint64_t(n);
    if (written > limits.maxEntryBytes || total > limits.maxTotalBytes) {
      error = "Archive too large to unpack at: " + e.name;
      ok = false;
      break;
    }
    if (!out.Write(std::string_view(buffer.data(), size_t(n)))) {
      error = "File cannot be written: " + e.name;
      ok = false;
      break;
    }
  }
  zip_fclose(zf);
  if (ok && !out.Commit()) {
    error = "File cannot be written: " + e.name;
    ok = false;
  }
  return ok;  // a file not committed goes with its temporary
}

// Everything the entries to be written would meet in the folder, decided
// before the first byte is written: a link on the way that leads out of the
// folder, a file where a folder must be, a folder (or another entry's
// folder) where a file must go. Empty when every entry can be written.
std::string CheckTargets(const std::vector<const Entry*>& writes, const std::string& root) {
  // Folders the entries need, by their names in the archive.
  std::set<std::string> folders;
  for (const Entry* e : writes) {
    for (size_t slash = e->name.find('/'); slash != std::string::npos; slash = e->name.find('/', slash + 1))
      folders.insert(e->name.substr(0, slash));
    if (e->folder) folders.insert(e->name);
  }
  for (const Entry* e : writes)
    if (!e->folder && folders.count(e->name)) return "A folder has the name of the entry: " + e->name;

  for (const Entry* e : writes) {
    // Each folder on the way, then the entry itself (names are "/"
    // separated, without empty parts).
    for (size_t end = e->name.find('/');; end = e->name.find('/', end + 1)) {
      const bool last = end == std::string::npos;
      const std::string at = tqv::fs::JoinNative(root, std::string_view(e->name).substr(0, end));
      const tqv::fs::EntryKind kind = tqv::fs::KindOf(at);
      if (kind == tqv::fs::EntryKind::kNone) break;  // made below the folder when written
      if (last && !e->folder) {
        // A link in the file's place is replaced, never written through.
        if (kind == tqv::fs::EntryKind::kFolder) return "A folder has the name of the entry: " + e->name;
        break;
      }
      if (kind == tqv::fs::EntryKind::kLink) {
        const std::optional<std::string> real = tqv::fs::CanonicalPath(at);
        if (!real || !IsInside(root, *real)) return "Entry would land outside the folder: " + e->name;
        if (!tqv::fs::IsNativeFolder(*real)) return "Folder cannot be created for: " + e->name;
      } else if (kind != tqv::fs::EntryKind::kFolder) {
        return "Folder cannot be created for: " + e->name;
      }
      if (last) break;
    }
  }
  return {};
}

}  // namespace

ZipResult UnzipArchive(const UnzipOptions& options) {
  auto archive = Native(options.archive);
  if (!archive || !tqv::fs::IsNativeFile(*archive)) return Fail("Archive not found: " + options.archive);
  auto extract = Native(options.extractDir);
  if (!extract || !tqv::fs::IsNativeFolder(*extract)) return Fail("Folder not found: " + options.extractDir);
  const std::optional<std::string> canonicalRoot = tqv::fs::CanonicalPath(*extract);
  if (!canonicalRoot) return Fail("Folder not found: " + options.extractDir);
  const std::string& root = *canonicalRoot;

  int err = 0;
  zip_t* za = zip_open(archive->c_str(), ZIP_RDONLY, &err);
  if (!za) return Fail("Archive cannot be read: " + options.archive + ": " + LibzipError(err));
  struct Closer {
    zip_t* za;
    ~Closer() { zip_discard(za); }
  } closer{za};

  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0 || std::uint64_t(count) > options.limits.maxEntries)
    return Fail("Archive has too many entries: " + options.archive);

  // Every entry is checked before anything is written.
  std::vector<Entry> entries;
  std::uint64_t declared = 0;
  for (zip_uint64_t i = 0; i < zip_uint64_t(count); ++i) {
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    if (!raw) return Fail("Archive cannot be read: " + options.archive + ": " + LibzipError(za));
    const std::string name = tqv::text::Utf8ToAnsi(raw);
    Entry e;
    e.index = i;
    e.name = SafeEntryName(name);
    if (e.name.empty()) return Fail("Entry refused, it would land outside the folder: " + name);
    e.folder = tqv::fs::IsSeparator(name.back());
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
        ((attributes >> 16) & kTypeMask) == kTypeLink)
      return Fail("Entry refused, links are not unpacked: " + name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0) return Fail("Archive cannot be read: " + options.archive);
    if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE)
      return Fail("Entry refused, it is encrypted: " + name);
    if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
    if (e.size > options.limits.maxEntryBytes) return Fail("Archive too large to unpack at: " + name);
    declared += e.size;
    if (declared > options.limits.maxTotalBytes) return Fail("Archive too large to unpack at: " + name);
    entries.push_back(std::move(e));
  }

  // And every place they go to, before anything is written.
  std::vector<const Entry*> writes;
  for (const Entry& e : entries)
    if (e.folder || MatchesFilter(options.filter, tqv::fs::FileNameOf(e.name))) writes.push_back(&e);
  if (std::string refused = CheckTargets(writes, root); !refused.empty()) return Fail(refused);
  // What an unpack killed mid-way left beside these entries' files (their
  // temporaries, whose writer has ended) goes first; nothing else there.
  std::vector<std::string> targets;
  for (const Entry* e : writes)
    if (!e->folder) targets.push_back(tqv::fs::JoinNative(root, e->name));
  tqv::fs::RemoveStaleTemporaries(targets);

  ZipResult r;
  std::uint64_t total = 0;
  for (const Entry& e : entries) {
    if (e.folder) {
      const std::string dir = tqv::fs::JoinNative(root, e.name);
      tqv::fs::MakeFolders(dir);
      const std::optional<std::string> real = tqv::fs::CanonicalPath(dir);
      if (!real || !IsInside(root, *real)) return Fail("Entry would land outside the folder: " + e.name);
      continue;
    }
    const std::string fileName = tqv::fs::FileNameOf(e.name);
    if (!MatchesFilter(options.filter, fileName)) continue;
    std::string error;
    if (!ExtractEntry(za, e, root, options.limits, total, error)) {
      r.error = error;
      return r;
    }
    r.names.push_back(e.name);
  }
  r.ok = true;
  return r;
}

}  // namespace tqv::zipcontrol
