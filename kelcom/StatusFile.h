#pragma once
// kelcom2.ini, the download status file in the unit folder. CR LF lines,
// written whole beside the file and renamed over it (never deleted first:
// whatever stops the program, the old file or the new one is there):
//   [Kelcom]
//   Developer=Yes                       (after a developer's successful DOWNLOAD)
//   Download status=X | SUCCESS
// X while a download runs or after it failed; SUCCESS after a successful
// DOWNLOAD or UPLOAD_ZIP.
#include <string>

namespace kelcom {

std::string StatusFilePath(const std::string& unitFolder);
// False when the file cannot be written (the old one stays then).
bool WriteStatusFile(const std::string& path, bool success, bool developer);
// The success form after a DOWNLOAD: Developer=Yes when the Krt Debug setting is "YES".
bool WriteDownloadSuccess(const std::string& path);
// The value of "Download status" (at most 19 characters; "" when none).
std::string ReadDownloadStatus(const std::string& path);

}  // namespace kelcom
