#pragma once
// Fields of a line separated by one character (a comma, a tab).
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

// The fields between separators, empty ones included: one field for a text
// without a separator (an empty text too), n + 1 for n separators. For
// texts of either character width.
template <class Char>
std::vector<std::basic_string<Char>> SplitAt(std::basic_string_view<Char> text, Char separator) {
  std::vector<std::basic_string<Char>> fields;
  size_t from = 0;
  for (;;) {
    const size_t at = text.find(separator, from);
    fields.emplace_back(text.substr(from, at == std::basic_string_view<Char>::npos ? at : at - from));
    if (at == std::basic_string_view<Char>::npos) return fields;
    from = at + 1;
  }
}

// The same for narrow texts.
inline std::vector<std::string> SplitFields(std::string_view text, char separator) {
  return SplitAt(text, separator);
}

}  // namespace tqv::text
