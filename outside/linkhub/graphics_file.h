#pragma once
// The configuration tool's graphics file at the simulated terminal: one file
// per instance, kept as graphics.zip in the terminal's folder (raw bytes,
// replaced whole). It travels in the tool's six-bit text form, which the
// terminal reads and writes here on its own:
// - a byte group is a header character, 64 + the top two bits of each of
//   its bytes (first byte in bits 5-4, second 3-2, third 1-0), followed by
//   64 + the low six bits of each byte (the last group may hold one or two);
// - a write (code requests whose first code is "V5") holds "V5" with the
//   byte count, one "M5" per packet (a sequence digit 1..9, 0, 1 ... and the
//   groups of up to 33 bytes) and "V5" with "0"; the file is stored only
//   when the packets are in order and hold exactly the announced bytes;
// - a read of the single code "0V6" answers the stored file's length ("0"
//   when there is none); a read of "0M5" codes answers, per stream in order,
//   a sequence digit and the groups of the next 48 bytes, and an empty text
//   once the file is exhausted.
// The terminal's control file can make a read answer a wrong sequence digit,
// leave out the file's last bytes, or announce another length
// (terminal_control.h).
#include <string>
#include <vector>

#include "outside/linkhub/code_requests.h"

namespace tqv::linkhub {

enum class GraphicsRequest { kNone, kWrite, kLength, kRead };
GraphicsRequest GraphicsRequestOf(bool read, const std::vector<RequestItem>& items);

// The six-bit text of bytes (groups only, no digit).
std::string GraphicsGroups(std::string_view bytes);
// The bytes of a packet body (groups only); false when it is not made of
// whole groups of characters 64..127.
bool GraphicsBytes(std::string_view groups, std::string* bytes);

}  // namespace tqv::linkhub
