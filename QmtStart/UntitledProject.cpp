#include "QmtStart/UntitledProject.h"

#include "platform/profile/profile.h"

namespace qmtstart {

std::string UntitledProjectPath() {
  char folder[1025] = {};
  DWORD n = GetProfileStringA("KRT731", "KRT731_DIRECTORY", "", folder, sizeof folder);
  return std::string(folder, n) + "\\Untitled";
}

}  // namespace qmtstart
