#pragma once
// Small text helpers of the module's storage trees.
#include <string>
#include <string_view>
#include <vector>

#include "platform/com/safearray.h"
#include "platform/com/variant.h"
#include "qmdvkx700/DatabaseAnswer.h"

namespace qmd {

// The entries of a list text (each entry followed by "\n"); empty entries
// are skipped.
inline std::vector<std::u16string> SplitList(std::u16string_view text, char16_t separator = u'\n') {
  std::vector<std::u16string> out;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find(separator, start);
    if (end == std::u16string_view::npos) end = text.size();
    if (end > start) out.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// Item index of a text split at separator (empty items count); empty past the end.
inline std::u16string ItemAt(std::u16string_view text, size_t index, char16_t separator = u'\t') {
  size_t start = 0;
  for (size_t i = 0; i < index; ++i) {
    size_t p = text.find(separator, start);
    if (p == std::u16string_view::npos) return {};
    start = p + 1;
  }
  size_t end = text.find(separator, start);
  return std::u16string(text.substr(start, end == std::u16string_view::npos ? text.size() - start : end - start));
}

// Element (field, row) of a two-dimensional array of texts.
inline std::u16string ArrayField(SAFEARRAY* a, LONG field, LONG row) {
  LONG idx[2] = {field, row};
  BSTR b = nullptr;
  if (FAILED(SafeArrayGetElement(a, idx, &b))) return {};
  std::u16string s(tqv::com::BstrView(b));
  SysFreeString(b);
  return s;
}

// Element i of a one-dimensional array of texts.
inline std::u16string ArrayItem(SAFEARRAY* a, LONG i) {
  BSTR b = nullptr;
  if (FAILED(SafeArrayGetElement(a, &i, &b))) return {};
  std::u16string s(tqv::com::BstrView(b));
  SysFreeString(b);
  return s;
}

// Bounds of dimension dim (1-based).
inline void ArrayBounds(SAFEARRAY* a, UINT dim, LONG& lower, LONG& upper) {
  lower = 0;
  upper = -1;
  SafeArrayGetLBound(a, dim, &lower);
  SafeArrayGetUBound(a, dim, &upper);
}

}  // namespace qmd
