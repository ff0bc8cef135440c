// Mnemonic letters of texts.
#include "platform/text/mnemonic.h"

#include "platform/text/codepage.h"

namespace tqv::text {

namespace {

// Where the "&" that marks the mnemonic letter stands; npos for none.
size_t MarkAt(std::string_view text) {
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

}  // namespace tqv::text
