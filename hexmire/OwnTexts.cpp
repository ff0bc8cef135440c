/*
 * Builds, on the first call, a lookup from the compiled-in numbered English text file. Each entry
 * is converted from UTF-8 with its escapes expanded into ANSI bytes. Lookups then read that fixed
 * table.
 */
#include "hexmire/OwnTexts.h"

#include <map>
#include <vector>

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
    std::u16string wide = tqv::text::ExpandTextEscapes(tqv::text::Utf8ToWide(utf8));
    table[number] = tqv::text::WideToAnsi(wide);
  }
  return table;
}

}  // namespace

std::string OwnText(long id) {
  // The function-local static builds the table once and shares it across all later calls.
  static const std::map<long, std::string> table = LoadOwnTable();
  auto it = table.find(id);
  return it == table.end() ? std::string() : it->second;
}

}  // namespace hexmire
