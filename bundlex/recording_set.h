#pragma once
// The recording set of a converted relay recording: the work files get the
// name made of the trigger date and the recording number, the files are
// stamped with the current time, the archive is renamed the same way and,
// for the configuration tool, the set goes onto the upload list.
#include <string>
#include <string_view>

#include "bundlex/header_convert.h"
#include "platform/base/win_types.h"

namespace bundlex {

struct RecordingFiles {
  std::string relayHeader;      // "Dist.hdr"
  std::string configuration;    // "Dist.cfg"
  std::string data;             // "Dist.dat"
  std::string convertedHeader;  // "Dist.zth"
  std::string archive;          // ZipFileName
  std::string extractDir;       // where the set is named
};

struct RecordingContext {
  HeaderIdentity identity;
  std::string installedDir;  // for the upload list
  std::string logFile;
};

// The upload list below the installation folder.
std::string UploadListPath(std::string_view installedDir);

// Converts the header and names the set. Statuses met on the way are logged
// and the step goes on (a header whose conversion ended part-way is named
// with the set as written up to there); it ends early with the status when
// the relay header is missing or when the set name made of the header's
// values is not a plain file name.
// setName receives the set's path without extension. A work file whose
// rename fails stays where it is (logged "Operation failed"); named, when
// given, tells whether every work file got its set name (or went because
// the name was taken).
std::string ConvertRecording(const RecordingFiles& files, const RecordingContext& context, std::string& setName,
                             bool* named = nullptr);

// Sets the file's last-write time to the local time given (converted to
// universal time). "Path/File not found" CR LF path; "Operation failed"
// CR LF the failing call.
std::string SetFileTimes(std::string_view path, const SYSTEMTIME& localTime);

// Writes one line (CR LF); append adds to the file (made when missing; a
// regular file only: a link or a pipe under the name is refused),
// otherwise the file is replaced whole. With a pair the second text starts
// at column 30. "Function 368: ..." on failure.
std::string WriteTextFile(std::string_view path, std::string_view text, bool append);
std::string WriteTextFile(std::string_view path, std::string_view first, std::string_view second, bool append);

}  // namespace bundlex
