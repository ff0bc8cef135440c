#include "hexmire/HexmireText.h"

#include <map>
#include <vector>

#include "common/parameter.h"
#include "hexmire/HexmireHost.h"
#include "outside/langserver/text_client.h"
#include "platform/com/bstr.h"
#include "platform/text/codepage.h"
#include "platform/text/numbered_texts.h"

namespace hexmire {

// The English text file, compiled in (own_strings.cpp, made by the build).
extern const char* const kOwnStringFile;

namespace {

std::map<long, std::string> LoadOwnTable() {
  std::vector<std::string> errors;
  const std::map<long, std::string> texts = tqv::text::ParseNumberedTexts(kOwnStringFile, &errors);
  std::map<long, std::string> table;
  for (const auto& [number, utf8] : texts) {
    std::u16string wide = tqv::langserver::ExpandTextEscapes(tqv::text::Utf8ToWide(utf8));
    table[number] = tqv::text::WideToAnsi(wide);
  }
  return table;
}

}  // namespace

std::string OwnText(long id) {
  static const std::map<long, std::string> table = LoadOwnTable();
  auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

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
  return tqv::text::WideToAnsi(tqv::langserver::ExpandTextEscapes(owned.View()));
}

std::string MenuPart(const std::string& text) {
  std::string first, rest, second, third;
  SplitString(text, first, rest, 0);
  SplitString(rest, second, third, 0);
  return third;
}

}  // namespace hexmire
