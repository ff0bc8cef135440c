#pragma once
// Bundlex's log: one line per status other than "OK", dated with the
// current date and time ("YYYY-MM-DD HH:MM:SS  text"). A text with line
// breaks makes several physical lines; every line ends with CR LF.
#include <string>
#include <string_view>

namespace bundlex {

// Appends one entry; "OK", or "Function 212: ..." when the file cannot be
// written (the line is lost).
std::string WriteLog(std::string_view logFile, std::string_view text, bool dated);

// "LOG" writes a log entry (the program passes "LOG" everywhere); "SHOW" and
// "ALL" would show a message box, which a program without a user never does:
// "ALL" logs, "SHOW" does nothing.
void ReportMessage(std::string_view text, std::string_view mode, std::string_view logFile, bool dated);

}  // namespace bundlex
