#include "platform/text/fields.h"

namespace tqv::text {

// Splits a narrow text at each separator and keeps empty fields: "a,,b" gives "a", "" and "b", and
// an empty text gives one empty field.
std::vector<std::string> SplitFields(std::string_view text, char separator) {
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
