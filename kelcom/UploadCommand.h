#pragma once
// UPLOAD: reads the settings of a unit's functions out of its terminal and
// writes them, function by function, into Values.ins in each function's
// folder for the configuration tool to take over. Each function type of the
// module's ldtrm2.lst is one read request: the codes its command file marks
// readable ("R..."); the other codes are listed in Values.ins with the
// values the tool holds for them ("&" when its values.val has none). The
// reads are pipelined: request k+1 is built before the answer of request k
// is fetched and written, and is then sent.
#include <string>
#include <vector>

#include "kelcom/CommandBase.h"

namespace kelcom {

// One function of an upload: its read codes, and its other codes each with
// the value the tool holds.
struct UploadEntry {
  std::string functionName;
  std::vector<std::string> readCodes;
  std::vector<std::pair<std::string, std::string>> writeCodes;
};

class CUploadCommand : public CCommandBase {
 public:
  explicit CUploadCommand(const Arguments& args);

  // Builds the entries and the read total. False when the LST file cannot be opened.
  bool ParseUploadList(std::vector<UploadEntry>* entries, long* readTotal);
  void Run(HWND frame);
};


}  // namespace kelcom
