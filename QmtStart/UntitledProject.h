#pragma once
// The configuration tool's unsaved project: "KRT731_DIRECTORY" of section
// "KRT731" of win.ini followed by "\Untitled". Its tool instances are
// deleted when QmtStart is started for it and after it was saved under a
// new name.
#include <string>

namespace qmtstart {

// With "\" separators, as win.ini gives it.
std::string UntitledProjectPath();

}  // namespace qmtstart
