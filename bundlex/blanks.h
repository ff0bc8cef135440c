#pragma once
// Blanks around the values of the texts Bundlex reads (COMTRADE lines,
// header lists): spaces and tabs only.
#include <string>
#include <string_view>

namespace bundlex {

// The text without its leading and trailing spaces and tabs.
inline std::string TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return std::string(s);
}

}  // namespace bundlex
