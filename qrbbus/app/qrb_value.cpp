#include "qrbbus/app/qrb_value.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>

#include "qrbbus/app/digits.h"
#include "qrbbus/app/qrb_format.h"

namespace qrbbus {
namespace {

// An optional sign in the first position, digits, and at most one '.' that
// is not in the first position. Sets *real when a '.' was there.
bool IsNumber(std::string_view v, bool* real) {
  *real = false;
  size_t i = 0;
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) i = 1;
  bool digits = false;
  for (; i < v.size(); ++i) {
    char c = v[i];
    if (IsDigit(c)) {
      digits = true;
    } else if (c == '.' && i > 0 && !*real) {
      *real = true;
    } else {
      return false;
    }
  }
  return digits;
}

// An optional sign and digits as a 32-bit signed number; nothing when the
// number lies beyond that range.
std::optional<LONG> WholeNumber(std::string_view v) {
  bool negative = !v.empty() && v[0] == '-';
  if (!v.empty() && (v[0] == '+' || v[0] == '-')) v.remove_prefix(1);
  std::int64_t n = 0;
  for (char c : v) {
    n = n * 10 + (c - '0');
    if (n > std::int64_t{1} << 31) return std::nullopt;
  }
  if (negative) n = -n;
  if (n > std::numeric_limits<LONG>::max()) return std::nullopt;
  return static_cast<LONG>(n);
}

}  // namespace

void QrbValue::SetText(std::string value) {
  text = std::move(value);
  size_t length = text.size() + 1;
  flags = static_cast<WORD>((flags & ~kValueLengthMask) | (length > kValueLengthMask ? kValueLengthMask : length));
}

size_t ParseValue(std::string_view text, QrbValue& target) {
  if (text.empty()) return 0;
  size_t end = text.find_first_of("/:", 1);
  if (end == std::string_view::npos) return text.size();  // not ended by a separator: not stored
  std::string_view v = text.substr(1, end - 1);
  bool real = false;
  bool valid = true;
  std::optional<LONG> whole;
  if (v.size() == 1 && (v[0] == '0' || v[0] == '1')) {
    target.type = 'D';
    target.integer = v[0] - '0';
  } else if (!IsNumber(v, &real)) {
    target.type = 'M';
    target.SetText(DecodeMessageValue(v));
  } else if (!real && (whole = WholeNumber(v))) {
    target.type = 'I';
    target.integer = *whole;
  } else {
    // With a point, or whole beyond 32 bits (a real is written without a
    // point when it is whole): single precision.
    target.type = 'R';
    target.real = std::strtof(std::string(v).c_str(), nullptr);
    valid = std::isfinite(target.real);
  }
  if (target.type != 'M') {
    target.text.clear();
    target.flags &= ~kValueLengthMask;
  }
  target.flags = static_cast<WORD>((target.flags & ~kValueValid) | kValuePresent | (valid ? kValueValid : 0));
  return end;
}

}  // namespace qrbbus
