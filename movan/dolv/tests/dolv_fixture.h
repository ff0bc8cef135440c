#pragma once
// S-record dumps of a DOLV recorder for tests: data records of ten channel
// values and two status bytes, and the end record.
#include <cstdio>
#include <string>

namespace movan::testing {

// One data record (type 1) at the address.
inline std::string DolvRecord(int address, const unsigned (&values)[10], unsigned status0, unsigned status1) {
  char text[64];
  std::string line = "S119";
  std::snprintf(text, sizeof text, "%04X", address);
  line += text;
  for (unsigned v : values) {
    std::snprintf(text, sizeof text, "%04X", v & 0xFFFF);
    line += text;
  }
  std::snprintf(text, sizeof text, "%02X%02XCC", status0 & 0xFF, status1 & 0xFF);
  return line + text + "\r\n";
}

// n records: channel c of record i holds (i * 16 + c) & 0xFFF0 (0 in the
// first record), status bytes i & 0xFF and 0x01.
inline std::string DolvDump(int n, bool end = true) {
  std::string text = "S00600004844521B\r\n";
  for (int i = 0; i < n; ++i) {
    unsigned values[10];
    for (int c = 0; c < 10; ++c) values[c] = i == 0 ? 0u : static_cast<unsigned>((i * 16 + c * 256) & 0x7FF0);
    text += DolvRecord(i + 1, values, static_cast<unsigned>(i & 0xFF), 0x01);
  }
  if (end) text += "S9030000FC\r\n";
  return text;
}

}  // namespace movan::testing
