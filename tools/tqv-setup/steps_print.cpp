// The print server's files: the page layout file at QmtBase PagelayoutPath
// and the environment file at QmtBase EnvironmentPath, each installed from
// the build's share folder when missing, and the logo the layout names
// (installed in the print folder).
#include <string>

#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/registry_defaults.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {
namespace {

// A QmtBase string value, or fallback when it cannot be read.
std::string QmtBaseValue(const char* name, const char* fallback) {
  return ReadText(std::string(layout::kTqvKey) + "\\Qmt\\QmtBase", name, fallback);
}

// Copies share\Print\<name> to target when target is missing; counts in
// *copied or *kept.
bool InstallFile(const std::string& name, const std::string& target, int* copied, int* kept, std::string* error) {
  if (tqv::fs::Exists(target)) {
    ++*kept;
    return true;
  }
  const std::string folder = fs::ParentOf(target);
  if (!tqv::fs::Exists(folder) && !CreateDirectoryA(folder.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) {
    *error = text::Format("cannot create %s (error %u)", folder.c_str(), unsigned(GetLastError()));
    return false;
  }
  const std::string source = fs::Join(fs::Join(BuiltShareDir(), "Print"), name);
  if (!CopyFileA(source.c_str(), target.c_str(), TRUE)) {
    *error = text::Format("cannot copy %s to %s (error %u)", source.c_str(), target.c_str(), unsigned(GetLastError()));
    return false;
  }
  ++*copied;
  return true;
}

}  // namespace

StepResult StepPrintFiles() {
  int copied = 0, kept = 0;
  std::string error;
  const bool ok =
      InstallFile("PageLayout.ini", QmtBaseValue("PagelayoutPath", layout::kPageLayoutFile), &copied, &kept, &error) &&
      InstallFile("QmtEnv.ini", QmtBaseValue("EnvironmentPath", layout::kEnvironmentFile), &copied, &kept, &error) &&
      InstallFile("Logo.bmp", fs::Join(layout::kPrintDir, "Logo.bmp"), &copied, &kept, &error);
  if (!ok) return {false, error};
  return {true, text::Format("%d files copied, %d kept", copied, kept)};
}

}  // namespace tqv::setup
