#pragma once
// Expected wire bytes for the tests: a request text with its checksum and CR.
#include <cstdio>
#include <string>

namespace qrbbus::testing {

inline std::string Sent(const std::string& text) {
  unsigned x = 0;
  for (char c : text) x ^= static_cast<unsigned char>(c);
  char field[3];
  std::snprintf(field, sizeof field, "%02X", x);
  return text + field + "\r";
}

// The slave 5 of most tests: identification, three settings, no events.
inline const char* kSlave5 =
    "slave 5 id VKX720\n"
    "point 5 0S1 1.5\n"
    "point 5 0S2 2\n"
    "point 5 0S3 0\n";

}  // namespace qrbbus::testing
