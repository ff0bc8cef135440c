#pragma once
// Texts of fields split at a separator: every field is kept, empty ones
// too, so n separators give n + 1 fields (an empty text gives one empty
// field).
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

template <class Char>
std::vector<std::basic_string<Char>> SplitAt(std::basic_string_view<Char> text, Char separator) {
  std::vector<std::basic_string<Char>> fields;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = text.find(separator, start);
    fields.emplace_back(text.substr(start, at == std::basic_string_view<Char>::npos ? at : at - start));
    if (at == std::basic_string_view<Char>::npos) return fields;
    start = at + 1;
  }
}

}  // namespace tqv::text
