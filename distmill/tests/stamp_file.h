#pragma once
// A recorder's time-stamp file for the tests: 12 March 2004 10:05:07.250
// (UTC), recording 42, total time 1500.
#include <cstddef>
#include <string>

namespace distmill_testing {

inline std::string Stamp() {
  std::string b(32, '\0');
  auto put = [&](std::size_t at, unsigned v) {
    b[at] = static_cast<char>(v & 0xFF);
    b[at + 1] = static_cast<char>(v >> 8);
  };
  put(10, 42);
  put(16, 7250);
  put(18, 10 * 60 + 5);
  put(20, 12489);  // days from 1 January 1970 to 12 March 2004
  put(26, 1500);
  return b;
}

}  // namespace distmill_testing
