#pragma once
// Fields of a line separated by one character (a comma, a tab).
#include <string>
#include <string_view>
#include <vector>

namespace tqv::text {

// The fields between separators, empty ones included: one field for a text
// without a separator (an empty text too), n + 1 for n separators.
inline std::vector<std::string> SplitFields(std::string_view text, char separator) {
  std::vector<std::string> fields;
  size_t from = 0;
  for (;;) {
    size_t at = text.find(separator, from);
    fields.emplace_back(text.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from));
    if (at == std::string_view::npos) break;
    from = at + 1;
  }
  return fields;
}

}  // namespace tqv::text
