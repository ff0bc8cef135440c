#pragma once
// The unit's terminal as identification left it; only the terminal area's
// files include this.
#include <cstdio>
#include <string>

namespace movan::terminal {

struct TerminalState {
  int state = -1;
  int family = 1;
  int layout[16] = {};  // layout numbers 1 to 15 (index 0 unused)
  bool filesWanted = true;
  std::string recorderType;  // the 3V11 value
  int recordCount = 0;
  std::FILE* partial = nullptr;  // the file a fetch is writing
  std::string partialName;
};

TerminalState& Terminal();

}  // namespace movan::terminal
