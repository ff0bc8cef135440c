// The zone plotter's files for the sample VKx700 module, as its installer
// puts them into the Hexmire folder: Hexmire.ini (the module's zone folder),
// the module's parameter definitions and the zone folder with the zone
// configuration, the default faults and the RIO export template.
#include "platform/fs/path.h"
#include "tools/tqv-setup/install_layout.h"
#include "tools/tqv-setup/setup_steps.h"

namespace tqv::setup {

StepResult StepHexmire() {
  return CopyMissingFiles(fs::Join(BuiltShareDir(), "Hexmire"), layout::kHexmireDir,
                          {"Hexmire.ini", "VKx700.ini", "VKx700\\Hexmirezones.ini", "VKx700\\Hexmirefault.ini",
                           "VKx700\\rio.ini"});
}

}  // namespace tqv::setup
