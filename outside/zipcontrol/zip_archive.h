#pragma once
// Zip archives on libzip, the work of the zip control: packing the files of
// a folder that match a filter into an archive, and unpacking an archive
// into a folder. Unpacking refuses every archive with an entry that could
// land outside the target folder (absolute names, drive letters, "..",
// links) and stops at a size limit, so an archive from outside can never
// write anywhere but below the target folder.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tqv::zipcontrol {

struct ZipOptions {
  std::string sourceDir;  // folder whose files are packed (either path form)
  std::string filter = "*.*";  // Windows wildcards, several separated by ";"
  std::string archive;    // archive to write (either path form)
  bool replace = true;    // true: a new archive; false: add to an existing one
  bool recurse = false;   // true: files of subfolders too, with their relative names
};

struct UnzipLimits {
  std::uint64_t maxTotalBytes = 4ull << 30;  // all entries together
  std::uint64_t maxEntryBytes = 2ull << 30;  // one entry
  std::uint64_t maxEntries = 65536;
};

struct UnzipOptions {
  std::string archive;     // archive to read (either path form)
  std::string extractDir;  // existing folder that receives the files
  std::string filter = "*.*";  // entries whose file name matches are unpacked
  UnzipLimits limits;
};

// Outcome of a zip or unzip: ok, or the reason in words; the names written
// (as stored in the archive / as unpacked, relative to the folder).
struct ZipResult {
  bool ok = false;
  std::string error;
  std::vector<std::string> names;
};

// Packs the matching files into the archive, which libzip writes beside
// itself and renames into place. The archive itself is never packed.
ZipResult ZipFolder(const ZipOptions& options);

// Unpacks the matching entries. Every entry name, and every place an entry
// goes to in the folder (links leading out of it, files where folders must
// be and the reverse), is checked before anything is written; one hostile
// entry refuses the whole archive. Each file is written beside its target
// and renamed into place.
ZipResult UnzipArchive(const UnzipOptions& options);

// An entry name made safe to join below a folder: "/" separated components
// without "." entries; empty when the name is absolute, has a drive letter or
// a ".." component, or is empty.
std::string SafeEntryName(std::string_view name);

// True when the file name matches one of the ";"-separated wildcards.
bool MatchesFilter(std::string_view filter, std::string_view fileName);

}  // namespace tqv::zipcontrol
