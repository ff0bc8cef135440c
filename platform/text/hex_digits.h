#pragma once
// Hexadecimal digits in text: one digit's value, and "$XX"-style escapes
// (a mark and two digits standing for one byte).
#include <string>
#include <string_view>

namespace tqv::text {

// The value of one hexadecimal digit, either case ('7' 7, 'b' 11), or -1.
inline int HexDigitValue(int c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

// The text with every `mark` followed by two hexadecimal digits turned into
// the byte they spell ("A$3AB" with '$' is "A:B"); a mark without two
// digits after it stays as it is.
std::string DecodeHexEscapes(std::string_view text, char mark);

}  // namespace tqv::text
