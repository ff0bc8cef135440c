#pragma once
// Reading a dialog file into the kit's objects (internal to the kit). The
// format is described in outside/dialogkit/README.md.
#include <string>
#include <string_view>

#include "outside/dialogkit/dm.h"

namespace dmkit {

// Parses the file's text into the (empty) kit and links every name it uses;
// the dialog's id, or 0 after the failures were kept (Fail) and the kit's
// objects were dropped again.
DM_ID ParseDialog(std::string_view source, const std::string& fileName);

}  // namespace dmkit
