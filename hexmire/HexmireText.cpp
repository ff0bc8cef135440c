#include "hexmire/HexmireText.h"

#include "common/parameter.h"
#include "hexmire/HexmireHost.h"
#include "outside/langserver/language_server.h"
#include "platform/com/bstr.h"
#include "platform/text/codepage.h"
#include "platform/text/numbered_texts.h"

namespace hexmire {

std::string GetText(long id) {
  ILanguageServer* server = Host().textServer;
  if (!server) return OwnText(id);
  BSTR text = nullptr;
  HRESULT hr = server->GetText(id, &text);
  tqv::com::Bstr owned = tqv::com::Bstr::Adopt(text);
  // The server refuses numbers it has no text for with E_FAIL; any other
  // failure (a server that went away) is answered the same way rather than
  // with an empty text.
  if (FAILED(hr)) return OwnText(id);
  return tqv::text::WideToAnsi(tqv::text::ExpandTextEscapes(owned.View()));
}

std::string MenuPart(const std::string& text) {
  std::string first, rest, second, third;
  SplitString(text, first, rest, 0);
  SplitString(rest, second, third, 0);
  return third;
}

}  // namespace hexmire
