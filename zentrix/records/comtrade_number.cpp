// Numbers of COMTRADE fields.
#include "zentrix/records/comtrade_number.h"

#include <charconv>
#include <cmath>
#include <system_error>

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

size_t SkipBlanks(std::string_view s, size_t p) {
  while (p < s.size() && ZXcomIsBlank(s[p])) ++p;
  return p;
}

}  // namespace

bool ZXcomScanWhole(std::string_view s, size_t& pos, std::int64_t& out) {
  size_t p = SkipBlanks(s, pos);
  bool negative = false;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) negative = s[p++] == '-';
  const size_t digits = p;
  std::int64_t v = 0;
  while (p < s.size() && IsDigit(s[p])) {
    if (v < 1000000000000000LL) v = v * 10 + (s[p] - '0');
    ++p;
  }
  if (p == digits) return false;
  out = negative ? -v : v;
  pos = p;
  return true;
}

bool ZXcomScanReal(std::string_view s, size_t& pos, double& out) {
  size_t p = SkipBlanks(s, pos);
  const size_t from = p;
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
  const size_t mantissa = p;
  size_t digits = 0;
  while (p < s.size() && IsDigit(s[p])) ++p, ++digits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && IsDigit(s[p])) ++p, ++digits;
  }
  if (digits == 0) return false;
  // An exponent counts only with its digits ("1e" is 1 followed by an "e").
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    size_t e = p + 1;
    if (e < s.size() && (s[e] == '+' || s[e] == '-')) ++e;
    if (e < s.size() && IsDigit(s[e])) {
      while (e < s.size() && IsDigit(s[e])) ++e;
      p = e;
    }
  }
  // The digits from the mantissa on in the one form from_chars reads; the
  // sign is applied here, as from_chars takes no "+".
  double v = 0;
  const auto r = std::from_chars(s.data() + mantissa, s.data() + p, v);
  if (r.ec != std::errc() || r.ptr != s.data() + p || !std::isfinite(v)) return false;
  out = s[from] == '-' ? -v : v;
  pos = p;
  return true;
}

bool ZXcomWholeField(std::string_view field, std::int64_t& out) {
  size_t p = 0;
  return ZXcomScanWhole(field, p, out) && SkipBlanks(field, p) == field.size();
}

bool ZXcomRealField(std::string_view field, double& out) {
  size_t p = 0;
  return ZXcomScanReal(field, p, out) && SkipBlanks(field, p) == field.size();
}

bool ZXcomBlankField(std::string_view field) { return SkipBlanks(field, 0) == field.size(); }
