#pragma once
// DDE item names of the bus server (at most 39 characters, letters in either
// case):
//   DIRECT                   passthrough point (category 100, message, writable, not polled)
//   STATUS                   the topic's connection status (handled by the caller)
//   A[channel]               category A, message, writable
//   B, D, F, L, T            that category, message, read-only
//   C                        the slave's status word, integer, writable
//   <I|M|O|S|V>[type][channel].<data number>[W]
//                            type D, I, M or R (none: found by a first
//                            read); channel 0-999 except 900 (default 0);
//                            data number 1-32767; W: write-only (not polled)
#include <string>
#include <string_view>

namespace qrbbus {

struct ItemSpec {
  int category = 0;
  char type = 0;  // 0: not given
  int channel = 0;
  int dataNumber = 0;
  bool polled = true;
  bool writable = true;
};

// Parses an item other than STATUS. On failure error holds the message
// (with the name) and false is returned.
bool ParseItemName(std::string_view name, ItemSpec& spec, std::string& error);

}  // namespace qrbbus
