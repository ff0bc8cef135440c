#include "tools/tqv-setup/installed_run_path.h"

#include <algorithm>
#include <filesystem>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/machine/machine.h"
#include "platform/process/run_path.h"
#include "tools/tqv-setup/program_places.h"

namespace tqv::setup {
namespace {

namespace stdfs = std::filesystem;

// A native folder by its real path (as the loader's "$ORIGIN" gives it).
stdfs::path Real(const std::string& native) {
  std::error_code ec;
  stdfs::path real = stdfs::weakly_canonical(native, ec);
  return ec ? stdfs::path(native).lexically_normal() : real;
}

// How many folders below `root` `folder` lies; -1 when not below it.
int DepthBelow(const stdfs::path& folder, const stdfs::path& root) {
  const stdfs::path rel = folder.lexically_relative(root);
  if (rel.empty() || *rel.begin() == "..") return -1;
  int depth = 0;
  for (const auto& part : rel)
    if (part != ".") ++depth;
  return depth;
}

}  // namespace

bool InstalledRunPath(const std::string& nativeFolder, std::string* runPath, std::string* error) {
  const auto system = fs::ToNative(LibraryFolder());
  const auto drive = machine::DriveRoot('C');
  if (!system || !drive) {
    *error = "no drive for " + LibraryFolder();
    return false;
  }
  const stdfs::path systemReal = Real(*system), driveReal = Real(*drive);
  // The system folder's own files (the libraries, the broker) find their
  // neighbours in their folder, which is never another machine's.
  const stdfs::path folder = Real(nativeFolder);
  if (folder == systemReal) {
    *runPath = "$ORIGIN";
    return true;
  }
  const auto way = process::OriginRelativeEntry(folder.string(), systemReal.string());
  const auto walk = DepthBelow(systemReal, driveReal) > 0
                        ? process::RunPathSearchingUp(systemReal.lexically_relative(driveReal).string(), kSearchedLevels)
                        : std::nullopt;
  if (!way || !walk) {
    *error = "the way from " + folder.string() + " to the system folder " + systemReal.string() +
             " cannot be a run path (':' or '$' in it)";
    return false;
  }
  *runPath = *way;
  for (const std::string& runtime : process::RuntimeLibraryFolders())
    if (runtime.find_first_of(":$") == std::string::npos) *runPath += ":" + runtime;
  for (size_t at = 0; at < walk->size();) {
    const size_t end = std::min(walk->find(':', at), walk->size());
    const std::string entry = walk->substr(at, end - at);
    if (entry != *way) *runPath += ":" + entry;
    at = end + 1;
  }
  return true;
}

bool LoadFromTheMachine(const std::string& native, bool* changed, std::string* error) {
  *changed = false;
  if (!process::ReadRunPath(native)) return true;
  std::string runPath;
  if (!InstalledRunPath(stdfs::path(native).parent_path().string(), &runPath, error)) return false;
  if (process::EnsureRunPath(native, runPath, changed)) return true;
  *error = GetLastError() == ERROR_INSUFFICIENT_BUFFER
               ? "its run path has no room for the " + std::to_string(runPath.size()) +
                     " characters that find the machine's libraries (a file of an older build: build it again)"
               : "its run path cannot be written";
  return false;
}

bool RepointEarlierRunPaths(std::vector<std::string>* notes, std::string* error) {
  const auto drive = machine::DriveRoot('C');
  if (!drive) {
    *error = "drive C: is not mapped";
    return false;
  }
  std::vector<fs::FolderEntry> entries;
  // A folder that cannot be read keeps its files as they are.
  fs::ListFolder(*drive, true, entries);
  for (const fs::FolderEntry& e : entries) {
    if (e.kind != fs::EntryKind::kFile) continue;
    const auto now = process::ReadRunPath(e.path);
    if (!now || now->empty() || now->front() != '/' || now->find(':') != std::string::npos ||
        !now->ends_with("/WINDOWS/SYSTEM32"))
      continue;
    const std::string folder = stdfs::path(e.path).parent_path().string();
    std::string runPath;
    if (!InstalledRunPath(folder, &runPath, error)) return false;
    bool changed = false;
    if (!process::EnsureRunPath(e.path, runPath, &changed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
      const auto system = fs::ToNative(LibraryFolder());
      const auto way = system ? process::OriginRelativeEntry(folder, *system) : std::nullopt;
      if (way) process::EnsureRunPath(e.path, *way, &changed);
    }
    notes->push_back(changed ? "pointed " + e.path + " at this machine's libraries (it named " + *now + ")"
                             : "kept " + e.path + ": it names the libraries of " + *now +
                                   " and its run path cannot be written");
  }
  return true;
}

}  // namespace tqv::setup
