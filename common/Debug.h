#pragma once
// The developer log of a deliverable: a text file in the "QMT" folder of the
// temporary folder, switched for the whole tool family by the value
// DeveloperStatus ("Yes" in any letter case: on) of the QmtBase key. An open
// log starts with an opening banner, ends with a closing banner, and takes
// one entry per Log call, flushed at once. Entries are CR LF lines.
//
// Entries are never formatted from data: Log takes a format literal whose
// arguments are checked when the program is compiled; LogText takes a
// finished text and writes it as it is.
#include <string>
#include <string_view>
#include <type_traits>

#include "platform/log/checked_format.h"
#include "platform/log/log_file.h"

class CDebug {
 public:
  // Stores the full path of the log file, then reads the switch (opening the
  // log when it is on).
  explicit CDebug(std::string fileName);
  virtual ~CDebug();
  CDebug(const CDebug&) = delete;
  CDebug& operator=(const CDebug&) = delete;

  // The temporary folder + "QMT\" + fileName ("c:\" when the temporary folder
  // cannot be had); the "QMT" folder is made when missing.
  static std::string LogFilePath(std::string_view fileName);

  // Reads DeveloperStatus and opens or closes the log to match.
  void ReadStatus();
  // Starts a fresh file (truncated) with the opening banner; nothing when open.
  void OpenLog();
  // Writes the closing banner and closes; nothing when closed.
  void CloseLog();
  // The switch as last read from the registry (1 on, 0 off).
  int IsLogOn() const { return m_logOn; }
  bool IsOpen() const { return m_stream.IsOpen(); }
  // Writes "Yes" or "No" to DeveloperStatus, then ReadStatus. Returns the
  // registry's result (0 on success).
  long SetStatus(bool on);

  // One formatted entry; nothing is formatted while the log is closed.
  template <class... Args>
  void Log(tqv::log::CheckedFormat<std::type_identity_t<Args>...> format, const Args&... args) {
    if (!m_stream.IsOpen()) return;
    WriteEntry(tqv::log::FormatChecked<Args...>(format, args...));
  }
  // One entry of finished text, written as it is.
  void LogText(std::string_view text) {
    if (m_stream.IsOpen()) WriteEntry(text);
  }

  // The longest entry written; longer ones are cut.
  static constexpr size_t kMaxEntry = 25999;

 private:
  void WriteEntry(std::string_view text);

  tqv::log::LogFile m_stream;
  std::string m_fileName;
  int m_logOn = 0;
};
