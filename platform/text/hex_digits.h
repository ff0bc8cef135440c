#pragma once
// Hexadecimal digits in text: one digit's value, "$XX"-style escapes (a
// mark and two digits standing for one byte), and text made printable.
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
inline std::string DecodeHexEscapes(std::string_view text, char mark) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == mark && i + 2 < text.size() && HexDigitValue(text[i + 1]) >= 0 && HexDigitValue(text[i + 2]) >= 0) {
      out += static_cast<char>(HexDigitValue(text[i + 1]) * 16 + HexDigitValue(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// The text with every byte outside printable ASCII (0x20..0x7E) as "\xhh",
// so that text from outside cannot begin a line of a log or spoil it.
inline std::string PrintableAscii(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    auto c = static_cast<unsigned char>(ch);
    if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  return out;
}

}  // namespace tqv::text
