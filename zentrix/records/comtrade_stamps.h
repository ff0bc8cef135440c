#pragma once
// The time stamps of a COMTRADE ASCII data text. The reader does not read
// them: the rate lines place every sample (a segment's first sample lies
// one period of the rate before it after that rate's last sample, on the
// time axis of the highest rate). Where a file's stamps say otherwise, the
// open says so once, so that a person knows the samples are where the
// rates put them.
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/comtrade_cfg.h"

// The stamps of the first and the last data line of every rate segment,
// taken by the reading as it passes those lines (the sample numbers say
// nothing sure of where a line lies). Lines are counted from 0 over the
// whole text. Take may be called from several threads (the pieces of a
// reading side by side; a piece whose first line was guessed wrong may take
// another's line until the reading is done again).
class ZXcomStampWatch {
 public:
  explicit ZXcomStampWatch(const ZXcomConfig& cfg);

  // The first line looked at from `index` on; INT64_MAX when none.
  std::int64_t NextWanted(std::int64_t index) const;
  // The stamp of line `index`, whose text starts at `line` (up to its line
  // end or further): its second field, a number or left out.
  void Take(std::int64_t index, std::string_view line);

  // What the open says where a stamp, times the configuration's time
  // multiplier, lies more than half a sample of the highest rate away from
  // the time the rates give its sample ("the time stamps of the .DAT are
  // not read: data line 5 is stamped 5000 microseconds, where the rates
  // place it at 4000 (...)"); empty when none does (stamps left out or no
  // numbers say nothing).
  std::string Disagreement(const ZXcomConfig& cfg) const;

 private:
  struct Check {
    std::int64_t index;
    double expected;   // microseconds from the first sample
    double stamp = 0;  // as the line gives it
    bool taken = false;
  };
  std::vector<Check> checks_;  // by line, ascending; stamps under mutex_
  double half_ = 0;
  // The text is Bundlex's of BINARY data, whose 4-byte unsigned stamps it
  // writes signed: a negative one stands for itself plus 2^32.
  bool binary_ = false;
  mutable std::mutex mutex_;
};
