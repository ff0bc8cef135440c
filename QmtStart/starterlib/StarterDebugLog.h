#pragma once
// CStarterDebugLog: the starters' trace, a plain text appender into a file
// of the temporary folder, on only when the Krt key's "Debug" value is "Yes"
// (ignoring case). It adds nothing to the callers' texts (they carry their
// own "\r\n"); files are never truncated, so the traces of all runs
// accumulate. Every write appends in one call, so the workers of a process
// (each with its own log object on the same file) never tear each other's
// texts. Making a log and writing to it makes the temporary folder the
// process's current directory, as the starters always did.
#include <string>
#include <string_view>

#include "platform/log/log_file.h"

namespace starter {

// Log files of QmtStart.
inline constexpr char kFrameLogName[] = "QMTStarterFrameDebug.txt";
inline constexpr char kHandlerLogName[] = "QMTClientHandler.txt";

class CStarterDebugLog {
 public:
  explicit CStarterDebugLog(std::string_view fileName);
  CStarterDebugLog(const CStarterDebugLog&) = delete;
  CStarterDebugLog& operator=(const CStarterDebugLog&) = delete;

  void Write(std::string_view text);
  bool IsOn() const { return m_on; }

 private:
  tqv::log::LogFile m_file;
  bool m_on = false;
  std::string m_folder;
};

// The Krt "Debug" setting: true for "Yes" in any letter case.
bool StarterDebugOn();

}  // namespace starter
