// The upload program's folders under the Krt740 "InstalledDir": its home
// folder with the English message catalog, and the data folder.
#include "platform/base/win_errors.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/text/numbers.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepMovan() {
  const std::string home = layout::kMovanHomeDir;
  for (const std::string& folder : {fs::ParentOf(home), home, std::string(layout::kMovanDataDir)}) {
    if (tqv::fs::Exists(folder)) continue;
    if (!CreateDirectoryA(folder.c_str(), nullptr))
      return {false, text::Format("cannot create %s (error %u)", folder.c_str(), unsigned(GetLastError()))};
  }
  return CopyMissingFiles(fs::Join(BuiltShareDir(), "Movan"), home, {"MESSAGE.044"});
}

}  // namespace tqv::setup
