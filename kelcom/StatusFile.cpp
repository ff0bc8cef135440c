#include "kelcom/StatusFile.h"

#include "kelcom/KrtSettings.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/profile/profile.h"

namespace kelcom {

std::string StatusFilePath(const std::string& unitFolder) { return unitFolder + "\\kelcom2.ini"; }

bool WriteStatusFile(const std::string& path, bool success, bool developer) {
  // Written beside the file and renamed over it: the old file stays until
  // the new one takes its name, whatever stops the program meanwhile.
  std::string text = "[Kelcom]\r\n";
  if (developer) text += "Developer=Yes\r\n";
  text += success ? "Download status=SUCCESS\r\n" : "Download status=X\r\n";
  return tqv::fs::WriteFileAtomic(path, text);
}

bool WriteDownloadSuccess(const std::string& path) { return WriteStatusFile(path, true, ReadKrtSettings().Developer()); }

std::string ReadDownloadStatus(const std::string& path) {
  char value[20] = {};
  GetPrivateProfileStringA("Kelcom", "Download status", "", value, sizeof value, path.c_str());
  return value;
}

}  // namespace kelcom
