/*
 * Writes setup log lines to one file held from construction to destruction, between opening and
 * closing marker lines; if the open fails, every call does nothing.
 */
#include "Linkpn/SetupLog.h"

#include "platform/fs/regular_file.h"

namespace linkpane {

SetupLog::SetupLog() : file_(tqv::fs::OpenRegularFile(kSetupLogPath, tqv::fs::RegularOpen::kNew)) {
  Line("-+-+-+-+- Log file opened -+-+-+-+-");
}

SetupLog::~SetupLog() {
  if (!file_) return;
  Line("-+-+-+-+- Log file closes -+-+-+-+-");
  std::fclose(file_);
}

void SetupLog::Line(std::string_view text) {
  if (!file_) return;
  std::fwrite(text.data(), 1, text.size(), file_);
  std::fwrite("\r\n", 1, 2, file_);
  std::fflush(file_);
}

}  // namespace linkpane
