// The machine's drive map, folders and win.ini.

#include <cstring>
#include <optional>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/native_files.h"
#include "platform/fs/path.h"
#include "platform/machine/machine.h"
#include "platform/profile/profile.h"
#include "platform/text/codepage.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {
namespace {

// A drive map written before drives in the machine folder were named by
// their path there names C: in full, as "<machine>/c" of the folder the
// machine was made in. Moved or copied since, it would use that folder's
// drive (another machine's, or none): every drive in that folder is
// pointed at the same folder of this one. Returns the folder it lay in,
// "" when the map names this machine's own.
std::string RepointDrivesOfAnEarlierPlace() {
  const auto c = machine::DriveRoot('C');
  const std::string root = machine::Root();
  if (!c) return "";
  const std::string earlier = fs::NativeParentOf(*c);
  if (*c != fs::JoinNative(earlier, "c") || earlier == root || fs::NativeRouteBelow(*c, root) ||
      !fs::IsNativeFolder(fs::JoinNative(root, "c")))
    return "";
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    const auto folder = machine::DriveRoot(letter);
    const auto route = folder ? fs::NativeRouteBelow(*folder, earlier) : std::nullopt;
    if (route && !route->empty()) machine::SetDrive(letter, fs::JoinNative(root, *route));
  }
  return earlier;
}

}  // namespace

StepResult StepDriveMap() {
  // The machine and its drive map were made before the steps run.
  const std::string earlier = RepointDrivesOfAnEarlierPlace();
  machine::EnsureLayout();
  auto c = machine::DriveRoot('C');
  if (!c) return {false, "drive C: is not mapped in " + fs::JoinNative(machine::Root(), "drives.map")};
  if (!earlier.empty())
    return {true, "C: -> " + *c + " (the drive map named the folder the machine lay in before, " + earlier + ")"};
  return {true, "C: -> " + *c};
}

StepResult StepFolders() {
  // Parents before children.
  const std::string folders[] = {
      "C:\\",
      machine::WindowsDir(),
      machine::SystemDir(),
      machine::TempDir(),
      layout::kProgramFilesDir,
      layout::kInstallDir,
      layout::kQmtDir,
      layout::kInstancesDir,
      layout::kModulesDir,
      layout::kPrintDir,
      layout::kResourceDir,
      layout::kHexmireDir,
      layout::kKrt740Dir,
      layout::kOpcServerDir,
  };
  int created = 0, kept = 0;
  for (const auto& folder : folders) {
    if (tqv::fs::IsFolder(folder)) {
      ++kept;
      continue;
    }
    if (!CreateDirectoryA(folder.c_str(), nullptr)) {
      return {false, text::Format("cannot create %s (error %u)", folder.c_str(), GetLastError())};
    }
    ++created;
  }
  // The temporary folder is private to the user, also when it existed.
  char temp[MAX_PATH];
  GetTempPathA(sizeof temp, temp);
  return {true, text::Format("created %d, kept %d", created, kept)};
}

StepResult StepWinIni() {
  std::string winIni = fs::Join(machine::WindowsDir(), "win.ini");
  char names[4096];
  DWORD n = GetPrivateProfileSectionNamesA(names, sizeof names, winIni.c_str());
  int added = 0;
  for (const char* section : {"windows", "devices"}) {
    bool present = false;
    for (const char* p = names; p < names + n && *p; p += std::strlen(p) + 1) {
      present = present || text::EqualsNoCase(p, section);
    }
    if (present) continue;
    // An empty entry list adds the section header and nothing else.
    if (!WritePrivateProfileSectionA(section, "\0", winIni.c_str())) {
      return {false, text::Format("cannot write %s (error %u)", winIni.c_str(), GetLastError())};
    }
    ++added;
  }
  return {true, added ? text::Format("added %d sections to %s", added, winIni.c_str())
                      : "kept " + winIni};
}

}  // namespace tqv::setup
