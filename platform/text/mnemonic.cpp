// Mnemonic letters of texts.
#include "platform/text/mnemonic.h"

#include "platform/text/codepage.h"

namespace tqv::text {

char MnemonicLetter(std::string_view text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return ToUpperAnsi(text[i + 1]);
  }
  return 0;
}

}  // namespace tqv::text
