// Mnemonic letters of texts.
#include "platform/text/mnemonic.h"

#include <algorithm>
#include <set>

#include "platform/text/codepage.h"

namespace tqv::text {

namespace {

// Where the "&" that marks the mnemonic letter stands; npos for none.
size_t MarkAt(std::string_view text) {
  // A '&' in the last position marks nothing. A "&&" is skipped as a pair, so "a&&b&c" finds the
  // '&' at 4.
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return i;
  }
  return std::string_view::npos;
}

}  // namespace

char MnemonicLetter(std::string_view text) {
  const size_t at = MarkAt(text);
  return at == std::string_view::npos ? 0 : ToUpperAnsi(text[at + 1]);
}

std::string WithoutMnemonicMark(std::string_view text) {
  std::string out(text);
  const size_t at = MarkAt(text);
  if (at != std::string_view::npos) out.erase(at, 1);
  return out;
}

void MarkFreeLetters(std::vector<std::string>& texts) {
  std::set<char> taken;
  // All letters that are already marked are collected first, so no text is given a letter that any
  // other text of the menu marks, whether before or after it.
  for (const std::string& t : texts) {
    if (char c = MnemonicLetter(t)) taken.insert(c);
  }
  for (std::string& t : texts) {
    if (MnemonicLetter(t) != 0) continue;
    // find returns npos when there is no TAB; min clamps that to the text's length.
    const size_t end = std::min(t.find('\t'), t.size());
    for (size_t i = 0; i < end; ++i) {
      const unsigned char c = static_cast<unsigned char>(t[i]);
      // A digit, or a character whose upper and lower Windows-1252 forms differ, counts as a
      // letter. For "Open" with 'O' taken, 'p' is chosen and the text becomes "O&pen".
      const bool letter = (c >= '0' && c <= '9') || ToUpperAnsi(t[i]) != ToLowerAnsi(t[i]);
      if (t[i] == '&' || !letter || taken.count(ToUpperAnsi(t[i])) != 0) continue;
      taken.insert(ToUpperAnsi(t[i]));
      t.insert(i, 1, '&');
      // Stop after inserting, because the insertion shifts the rest of the text.
      break;
    }
  }
}

}  // namespace tqv::text
