/*
 * Writes log entries: each WriteLog call opens the file for appending, builds one line (timestamp
 * and two spaces first when dated) and writes it.
 */
#include "bundlex/log.h"

#include "bundlex/status.h"
#include "platform/log/log_file.h"

namespace bundlex {

std::string WriteLog(std::string_view logFile, std::string_view text, bool dated) {
  tqv::log::LogFile file;
  if (!file.Open(logFile, tqv::log::LogFile::Mode::Append)) return FunctionFailure(kProcWriteLog, kPathNotFound);
  std::string line;
  if (dated) {
    line = tqv::log::Timestamp(tqv::log::LocalNow());
    line += "  ";
  }
  line += text;
  if (!file.WriteLine(line)) return FunctionFailure(kProcWriteLog, kDeviceIOError);
  return kOk;
}

void ReportMessage(std::string_view text, std::string_view mode, std::string_view logFile, bool dated) {
  // Only these two modes log; WriteLog's status is not passed on.
  if (mode == "LOG" || mode == "ALL") WriteLog(logFile, text, dated);
}

}  // namespace bundlex
