#pragma once
// The ASCII lines of COMTRADE BINARY sample records: sample number, time
// stamp, the analogue values and the digital channels as 0/1, comma
// separated, each line ended by CR LF. No allocation per line or value.
#include <cstddef>

namespace bundlex {

// The channels of a record: 32-bit sample number and time stamp, a 16-bit
// value per analogue channel, a 16-bit word per 16 digital channels (bit 0
// of the first word's low byte is channel 1), all little-endian.
struct RecordLayout {
  int analogue = 0;
  int digital = 0;

  // Bytes of one record.
  size_t RecordBytes() const;
  // The most text one record can become, line end included.
  size_t LongestText() const;
};

// Room to leave past `records * LongestText()` in an output buffer: values
// are copied 8 bytes at a time.
inline constexpr size_t kRecordTextSlack = 8;

// Writes the lines of `records` records starting at `in` to `out`, which has
// room for records * LongestText() + kRecordTextSlack bytes; returns the
// bytes written.
size_t WriteRecordText(const RecordLayout& layout, const unsigned char* in, size_t records, char* out);

}  // namespace bundlex
