#include "qmdvkx700config/ServerTexts.h"

#include "platform/text/codepage.h"
#include "qmdvkx700/LanguageText.h"

namespace qmd {

bool ServerText(IDispatch* server, long number, std::string& text) {
  std::u16string wide;
  if (!LanguageText(server, number, wide)) return false;
  const std::string raw = tqv::text::WideToAnsi(wide);
  text.clear();
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\\' && i + 1 < raw.size() && raw[i + 1] == 'n') {
      text += '\n';
      ++i;
    } else {
      text += raw[i];
    }
  }
  return true;
}

}  // namespace qmd
