#pragma once
// Developer log files: opened in either path form (the folder is created when
// missing), written whole lines at a time. Each line goes to the file in one
// append (O_APPEND), so several processes can share one log file without
// tearing each other's lines. Texts are bytes written as they are: a log
// never treats its data as a format.
#include <mutex>
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace tqv::log {

class LogFile {
 public:
  enum class Mode { Append, Truncate };

  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Opens (creating) the file named by a Windows-form or native path, making
  // its folder when missing. Truncate starts an empty file. False with
  // GetLastError set when it cannot; a file already open stays open then.
  bool Open(std::string_view path, Mode mode);
  void Close();
  bool IsOpen() const;

  // Appends the text and a CR LF; line feeds inside the text become CR LF
  // too, so one entry may span several lines. False when closed or failed.
  bool WriteLine(std::string_view text);
  // Appends the bytes exactly as given.
  bool Write(std::string_view bytes);

 private:
  mutable std::mutex mutex_;
  int fd_ = -1;
};

// Every lone LF as CR LF (a CR LF already there stays as it is).
std::string ToCrLf(std::string_view text);

// The local time now.
SYSTEMTIME LocalNow();
// "YYYY-MM-DD HH:MM:SS" and the same with ".mmm".
std::string Timestamp(const SYSTEMTIME& t);
std::string TimestampMs(const SYSTEMTIME& t);

}  // namespace tqv::log
