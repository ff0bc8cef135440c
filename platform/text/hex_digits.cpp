/*
 * Each mark followed by two hex digits becomes one byte: "%41" with '%' gives "A". The test i + 2
 * < size makes sure both digits exist.
 */
#include "platform/text/hex_digits.h"

namespace tqv::text {

std::string DecodeHexEscapes(std::string_view text, char mark) {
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

}  // namespace tqv::text
