/*
 * Asks the server for a numbered text and answers the caller's fallback when there is no server or
 * the call returns any failure code. A server process killed under the call also ends in the
 * fallback. The Ansi form converts the fallback to UTF-16 and the result back.
 */
#include "outside/langserver/text_client.h"

#include "platform/text/codepage.h"

namespace tqv::langserver {

std::u16string TextOr(ILanguageServer* server, long number, std::u16string_view fallback) {
  if (!server) return std::u16string(fallback);
  BSTR text = nullptr;
  HRESULT hr = server->GetText(number, &text);
  // The BSTR is adopted before hr is checked, so it is freed on every path.
  com::Bstr owned = com::Bstr::Adopt(text);
  if (FAILED(hr)) return std::u16string(fallback);
  return owned.Wide();
}

std::string TextOrAnsi(ILanguageServer* server, long number, std::string_view fallback) {
  return text::WideToAnsi(TextOr(server, number, text::AnsiToWide(fallback)));
}

}  // namespace tqv::langserver
