#include "outside/langserver/text_client.h"

#include "platform/text/codepage.h"

namespace tqv::langserver {

std::u16string TextOr(ILanguageServer* server, long number, std::u16string_view fallback) {
  if (!server) return std::u16string(fallback);
  BSTR text = nullptr;
  HRESULT hr = server->GetText(number, &text);
  com::Bstr owned = com::Bstr::Adopt(text);
  if (FAILED(hr)) return std::u16string(fallback);
  return owned.Wide();
}

std::string TextOrAnsi(ILanguageServer* server, long number, std::string_view fallback) {
  return text::WideToAnsi(TextOr(server, number, text::AnsiToWide(fallback)));
}

std::u16string ExpandTextEscapes(std::u16string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == u'\\' && i + 1 < text.size() && (text[i + 1] == u'n' || text[i + 1] == u't')) {
      out += text[i + 1] == u'n' ? u'\n' : u'\t';
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace tqv::langserver
