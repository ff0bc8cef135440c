#include "reaper/CommandLine.h"

#include <cfenv>
#include <cmath>
#include <cstdlib>

namespace reaper {

namespace {

// A number as the form run time takes one: blanks around it, a sign, digits
// with a decimal point, an exponent.
bool ParseNumber(std::string_view text, double* value) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string_view::npos) return false;
  const std::size_t last = text.find_last_not_of(' ');
  const std::string s(text.substr(first, last - first + 1));
  std::size_t i = 0;
  if (s[i] == '+' || s[i] == '-') ++i;
  std::size_t digits = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exponent = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++exponent;
    if (exponent == 0) return false;
  }
  if (i != s.size()) return false;
  *value = std::strtod(s.c_str(), nullptr);
  return std::isfinite(*value);
}

}  // namespace

std::string ArgumentErrorText() {
  return "The supplied argument is not vaild.\r\n"
         "Following rules has to be \"obeyed\":\r\n"
         "- Numerical (0-9)\r\n"
         "- Value is given in milliseconds (1/1000 s)\r\n"
         "- Range: 1 - 65535";
}

std::string CommandLineOf(const std::vector<std::string>& arguments) {
  std::string line;
  for (std::size_t i = 0; i < arguments.size(); ++i) line += (i ? " " : "") + arguments[i];
  return line;
}

bool IsBlankCommandLine(std::string_view commandLine) {
  return commandLine.find_first_not_of(' ') == std::string_view::npos;
}

std::optional<UINT> DelayOf(std::string_view commandLine) {
  double value = 0;
  if (!ParseNumber(commandLine, &value)) return std::nullopt;
  // Halves go to the even neighbour (the default rounding mode).
  const double rounded = std::nearbyint(value);
  if (rounded < 1 || rounded > 65535) return std::nullopt;
  return static_cast<UINT>(rounded);
}

}  // namespace reaper
