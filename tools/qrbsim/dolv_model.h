#pragma once
// DOLV recorders of the simulator: the older disturbance recorders that list
// their recordings, give each one's time stamp and the sample interval, and
// dump a recording's memory as S-record lines, one line per answer of the
// reader (ACK: the next line, NAK: the same line again).
//
// Requests (to the recorder's slave, read form):
//   "1M29"   the number of recordings
//   "2M<n>"  recording n's time stamp and kind fields:
//            "d.cc.ss.mm.hh.DD.MM.YY/ffff/gggg"
//   "1S64"   the sample interval in seconds
//   "3M<n>"  starts the dump of recording n: its data lines (addresses 1,
//            2, ...; ten channel values and two status bytes each), then
//            the end line "S9030000FC"
// ACK and NAK arrive as single bytes without CR (Simulator passes them to
// Control).
//
// Faults of a dump: a line whose first sending carries a wrong checksum, a
// line that is never sent (a gap), a line sent twice, silence after a line,
// and a recording whose time stamp changes once its dump is complete. A
// recorder that never stops: after a line, valid lines of addresses 1 and
// 65535 in turn without end ("endless"), or that line again for every ACK
// ("stuck").
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "tools/qrbsim/slave_model.h"

namespace qrbsim {

struct DolvRecording {
  std::string stamp = "0.00.00.00.00.01.01.00";
  std::string first = "0003", second = "0000";  // the kind fields
  int lines = 10;
  std::string changeTo;  // the stamp after its dump, empty: unchanged
};

struct DolvRecorder {
  std::string interval = "0.001";
  std::map<int, DolvRecording> recordings;  // by number 1..n
  std::set<int> badChecksum, gap, repeat;
  int silentAfter = -1;
  int endlessAfter = -1, stuckAfter = -1;
  // The dump under way.
  int dumping = 0;  // recording number; 0: none
  std::vector<std::pair<int, bool>> sequence;  // line number (0: end line), bad checksum
  size_t at = 0;
  bool silent = false;
  long runaway = 0;  // lines sent since the dump stopped ending (0: it still ends)
  int runawayLine = 0;  // the line sent last
};

class DolvBank {
 public:
  DolvRecorder& Add(int address) { return recorders_[address]; }
  DolvRecorder* Find(int address);

  std::optional<std::optional<SimReply>> Answer(Slave& slave, const SimRequest& request);
  // The bytes that answer an ACK or NAK, nullopt: nothing.
  std::optional<std::string> Control(char answer);

  // Data line `line` of any dump (its checksum wrong when asked).
  static std::string DataLine(int line, bool badChecksum = false);

 private:
  std::optional<std::string> Current();
  std::map<int, DolvRecorder> recorders_;
  int active_ = 0;  // address of the recorder that dumps
};

struct SimState;
DolvBank& Dolvs(SimState& state);
// Script lines (sim_script.h):
//   dolv ADDR interval SECONDS          a DOLV recorder (the slave is made too)
//   dolv ADDR recording N STAMP LINES [FFFF GGGG]
//   dolv ADDR fault badchecksum|gap|repeat|silent|endless|stuck LINE
//   dolv ADDR fault change N STAMP      recording N's stamp after its dump
bool RunDolvLine(SimState& state, std::string_view line, std::string& why);

}  // namespace qrbsim
