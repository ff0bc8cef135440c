#pragma once
// The reply scanner: finds the next complete reply in a port's receive
// buffer, in one pass from its start.
//
// "<" anywhere starts a reply (what came before is forgotten); "&" is skipped
// everywhere; before a "<" everything is skipped. The first ":" ends the
// reply type; it is also the checksum colon after "A", otherwise the second
// ":" is. Characters up to the checksum colon are collected and XOR-ed; CR
// and LF before it belong to no reply (a reply continued over several
// lines). CR after the checksum colon, then LF, ends the reply; the two
// checksum characters are read from the buffer after the checksum colon.
//
// Without a complete reply: more than 256 bytes buffered drops everything
// before the unfinished reply (everything when no "<" was seen); a full
// buffer whose unfinished reply starts at its first byte is dropped whole, so
// the line can never jam.
#include <cstddef>
#include <string>

#include "platform/base/win_types.h"

namespace qrbbus {

inline constexpr size_t kReceiveBufferSize = 512;

struct ScannedReply {
  enum class Kind { kNeedMore, kDrop, kReply };
  Kind kind = Kind::kNeedMore;
  // Bytes to remove from the front of the buffer: through LF for a reply.
  size_t consumed = 0;
  // A reply: "<" through the checksum colon without "&", CR and LF.
  std::string text;
  size_t firstColon = 0;  // position of the first ":" in text
  int address = 0;        // decimal number in the three characters after "<"
  BYTE expected = 0;      // XOR of text
  std::string received;   // the checksum characters as they came
  bool checksumOk = false;
};

// Scans size bytes of buffer (a receive buffer of capacity bytes). out is
// reused by the caller so that its text keeps its allocation.
void ScanReply(const char* buffer, size_t size, size_t capacity, ScannedReply& out);

}  // namespace qrbbus
