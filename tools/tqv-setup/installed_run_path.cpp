#include "tools/tqv-setup/installed_run_path.h"

#include <optional>

#include "platform/base/win_errors.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/machine/machine.h"
#include "platform/process/run_path.h"
#include "tools/tqv-setup/program_places.h"

namespace tqv::setup {
namespace {

// The machine's drive C: and system folder by their real paths (as the
// loader's "$ORIGIN" gives a file's folder), and the system folder's route
// below the drive.
struct SystemFolder {
  std::string drive;
  std::string folder;
  std::string route;
};

std::optional<SystemFolder> TheSystemFolder(std::string* error) {
  const auto system = fs::ToNative(LibraryFolder());
  const auto drive = machine::DriveRoot('C');
  const auto systemReal = system ? fs::CanonicalPath(*system) : std::nullopt;
  const auto driveReal = drive ? fs::CanonicalPath(*drive) : std::nullopt;
  const auto route = systemReal && driveReal ? fs::NativeRouteBelow(*systemReal, *driveReal) : std::nullopt;
  if (!route || route->empty()) {
    *error = "the system folder " + LibraryFolder() + " is not a folder of drive C:";
    return std::nullopt;
  }
  return SystemFolder{*driveReal, *systemReal, *route};
}

// The first entry of a run path: the way to the system folder where set-up
// wrote it.
std::string FirstEntry(const std::string& runPath) { return runPath.substr(0, runPath.find(':')); }

// A run path a set-up writes: its first entry names the system folder, in
// full (set-ups before the relative way) or from "$ORIGIN".
bool IsSetUpsRunPath(const std::string& runPath, const std::string& systemRoute) {
  const std::string first = FirstEntry(runPath);
  return (first.starts_with("/") || first.starts_with("$ORIGIN/")) && first.ends_with("/" + systemRoute);
}

}  // namespace

bool InstalledRunPath(const std::string& nativeFolder, std::string* runPath, std::string* error) {
  const auto system = TheSystemFolder(error);
  if (!system) return false;
  const auto folder = fs::CanonicalPath(nativeFolder);
  // The system folder's own files (the libraries, the broker) find their
  // neighbours in their folder.
  if (folder == system->folder) {
    *runPath = "$ORIGIN";
    return true;
  }
  const auto route = folder ? fs::NativeRouteBelow(*folder, system->drive) : std::nullopt;
  if (!route) {
    *error = nativeFolder + " is not a folder of the machine's drive C:";
    return false;
  }
  const auto way = process::WayThroughOwnRoute(*route, system->route);
  if (!way) {
    *error = "the way from " + *folder + " to the system folder " + system->folder +
             " cannot be a run path (':' or '$' in it)";
    return false;
  }
  *runPath = *way;
  for (const std::string& runtime : process::RuntimeLibraryFolders())
    if (runtime.find_first_of(":$") == std::string::npos) *runPath += ":" + runtime;
  return true;
}

bool LoadFromTheMachine(const std::string& native, bool* changed, std::string* error) {
  *changed = false;
  if (!process::ReadRunPath(native)) return true;
  std::string runPath;
  if (!InstalledRunPath(fs::NativeParentOf(native), &runPath, error)) return false;
  if (process::EnsureRunPath(native, runPath, changed)) return true;
  *error = GetLastError() == ERROR_INSUFFICIENT_BUFFER
               ? "its run path has no room for the " + std::to_string(runPath.size()) +
                     " characters that find the machine's libraries (a file of an older build: build it again)"
               : "its run path cannot be written";
  return false;
}

bool PointCopiesAtTheMachine(std::vector<std::string>* notes, std::string* error) {
  const auto system = TheSystemFolder(error);
  if (!system) return false;
  std::vector<fs::FolderEntry> entries;
  // A folder that cannot be read keeps its files as they are.
  fs::ListFolder(system->drive, true, entries);
  for (const fs::FolderEntry& e : entries) {
    if (e.kind != fs::EntryKind::kFile) continue;
    const auto now = process::ReadRunPath(e.path);
    if (!now || !IsSetUpsRunPath(*now, system->route)) continue;
    const std::string folder = fs::NativeParentOf(e.path);
    std::string runPath, why;
    if (!InstalledRunPath(folder, &runPath, &why)) {
      notes->push_back("kept " + e.path + ": it names the libraries of " + FirstEntry(*now) + " and " + why);
      continue;
    }
    if (*now == runPath) continue;
    bool changed = false;
    if (!process::EnsureRunPath(e.path, runPath, &changed) && GetLastError() == ERROR_INSUFFICIENT_BUFFER)
      process::EnsureRunPath(e.path, FirstEntry(runPath), &changed);
    notes->push_back(changed ? "pointed " + e.path + " at this machine's libraries (it named " + FirstEntry(*now) + ")"
                             : "kept " + e.path + ": it names the libraries of " + FirstEntry(*now) +
                                   " and its run path cannot be written");
  }
  return true;
}

}  // namespace tqv::setup
