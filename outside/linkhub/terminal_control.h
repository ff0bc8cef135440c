#pragma once
// What a test tells a simulated terminal: the file control.txt in the
// terminal's folder (terminal_files.h), read again at every operation. One
// "key=value" a line; unknown keys and lines starting with ";" or "#" are
// ignored:
//   Refuse=1          the terminal refuses the connection (Connect fails with
//                     E_ACCESSDENIED, "The terminal refused the connection.")
//   Silent=1          the terminal answers nothing: Connect, Read and Write end
//                     after TimeoutMs with HRESULT_FROM_WIN32(ERROR_TIMEOUT),
//                     "Timeout."
//   TimeoutMs=n       how long the manager waits for an answer (default 3000)
//   CheckAnswer=n     the "Check" item answers setting group n whatever was asked
//   FailAfter=n       after n transfers (Read or Write) of a connection the line
//                     breaks: the next transfer fails with
//                     HRESULT_FROM_WIN32(ERROR_CONNECTION_ABORTED), "The
//                     connection to the terminal was lost."
//   Option.<address>=v  the terminal's option <address> now has the value v
//                     (kept in options.txt, as if the terminal were re-ordered)
//   GraphicsWrongDigit=n  the n-th packet (from 1) of a graphics file read
//                     carries a wrong sequence digit
//   GraphicsShortBy=n the graphics file read leaves out the file's last n bytes
//   GraphicsLength=t  the terminal announces the text t as its graphics
//                     file's length
//   AccessRight=n     the access right ShowSetup gives the setup dialog
//                     (default 1; 0 shows the settings only)
#include <string>
#include <utility>
#include <vector>

namespace tqv::linkhub {

struct TerminalControl {
  bool refuse = false;
  bool silent = false;
  unsigned timeoutMs = 3000;
  long accessRight = 1;
  int checkAnswer = -1;
  int failAfter = -1;
  int graphicsWrongDigit = -1;
  int graphicsShortBy = 0;
  bool graphicsLengthGiven = false;
  std::string graphicsLength;
  std::vector<std::pair<std::string, std::string>> options;

  // Reads the control file of a terminal folder (defaults when there is none).
  static TerminalControl Load(const std::string& folder);
};

}  // namespace tqv::linkhub
