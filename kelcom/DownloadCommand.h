#pragma once
// DOWNLOAD: writes a unit's settings into its terminal. Each non-empty line
// of the module's ldtrm2.lst becomes one write request, in LST order:
// "KRT-SAVE" the terminal's save commands (10V1 "\n190\n0" and, unless the
// unit is a MORIN unit, 57S2 "\n45\n0"), "KRT-MODE" its mode command (57S2
// "\n45\n1"), a function type the lines of the function's values.val less
// the codes its command file marks as not writable. A missing value or
// command file is reported and the rest is still sent; the verb then ends
// as failed.
#include <string>
#include <vector>

#include "kelcom/CommandBase.h"

namespace kelcom {

// One write request of a download.
struct DownloadEntry {
  std::string functionName;  // empty for the save and mode commands
  std::vector<std::string> codes;
  std::vector<std::string> packets;
};

class CDownloadCommand : public CCommandBase {
 public:
  explicit CDownloadCommand(const Arguments& args);

  // Builds the entries and the packet total (the number of all codes).
  // False when the LST file cannot be opened.
  bool ParseDownloadList(std::vector<DownloadEntry>* entries, long* packetTotal);
  void Run(HWND frame);
};

}  // namespace kelcom
