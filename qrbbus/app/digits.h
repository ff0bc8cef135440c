#pragma once
// Decimal digits in the texts the server parses (item names, event texts,
// event definitions, interface strings). Values stop growing at a bound, so
// a long run of digits stays in range and still counts as a number.
#include <string_view>

namespace qrbbus {

inline bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digits at pos (at least one) as value; pos moves past them. False,
// with pos unchanged, when there is no digit at pos.
inline bool ReadDigits(std::string_view text, size_t& pos, long& value) {
  if (pos >= text.size() || !IsDigit(text[pos])) return false;
  value = 0;
  while (pos < text.size() && IsDigit(text[pos])) {
    if (value < 100000000) value = value * 10 + (text[pos] - '0');
    ++pos;
  }
  return true;
}

}  // namespace qrbbus
