#include "qmtview/Extractor.h"

#include <cctype>

#include "platform/text/codepage.h"

namespace qmtview {
namespace {

// Position of separator in text from `from` on, without regard to case.
size_t FindNoCase(std::string_view text, std::string_view separator, size_t from) {
  if (separator.size() == 1 && !std::isalpha(static_cast<unsigned char>(separator[0]))) {
    return text.find(separator[0], from);
  }
  for (size_t p = from; p + separator.size() <= text.size(); ++p) {
    if (tqv::text::EqualsNoCase(text.substr(p, separator.size()), separator)) return p;
  }
  return std::string_view::npos;
}

}  // namespace

std::vector<std::string> SplitFields(std::string_view text, std::string_view separator) {
  std::vector<std::string> out;
  if (separator.empty()) {
    if (!text.empty()) out.emplace_back(text);
    return out;
  }
  size_t start = 0;
  for (size_t p = FindNoCase(text, separator, 0); p != std::string_view::npos; p = FindNoCase(text, separator, start)) {
    out.emplace_back(text.substr(start, p - start));
    start = p + separator.size();
  }
  if (start < text.size()) out.emplace_back(text.substr(start));
  return out;
}

void Extractor::Extract(std::string_view text, std::string_view separator) { fields_ = SplitFields(text, separator); }

std::string Extractor::Item(long index) const {
  if (index < 0 || index >= COUNT()) return std::string();
  return fields_[static_cast<size_t>(index)];
}

}  // namespace qmtview
