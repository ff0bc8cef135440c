#pragma once
// The stored value of a point or symbol: its type letter, a flags word and
// the data. Types: D discrete (0 or 1), I integer (32 bits), R real (single
// precision), M message text; 0 while the type is not known yet.
// Flags: low 12 bits the text length with its terminator (M values), 0x1000
// a value is present, 0x2000 the value is valid.
//
// ParseValue reads one value of a data reply with the type its characters
// give (1 -> D, 01 -> I, -1.5 -> R, empty or 1.2.3 -> M). A whole number
// beyond 32 bits is no integer: reals are written without a point when
// whole, so it is read as a real (10000000000 -> R 1e10, not a 32-bit wrap).
// A number beyond single precision (1e39 written out) is present but not
// valid.
#include <string>
#include <string_view>

#include "platform/base/win_types.h"

namespace qrbbus {

inline constexpr WORD kValueLengthMask = 0x0FFF;
inline constexpr WORD kValuePresent = 0x1000;
inline constexpr WORD kValueValid = 0x2000;

struct QrbValue {
  char type = 0;
  WORD flags = 0;
  LONG integer = 0;   // D and I
  float real = 0.0f;  // R
  std::string text;   // M (owned)

  bool valid() const { return (flags & kValueValid) != 0; }
  // Replaces the text (and the length bits).
  void SetText(std::string value);
  // Empties the record.
  void Clear() { *this = QrbValue{}; }
};

// Parses the value after the separator ('/' or ':') that text begins with.
// The value ends at the next '/' or ':'; it is stored in target (type, data,
// present and valid) only when such a separator ends it. Returns the
// characters consumed: the separator and the value.
size_t ParseValue(std::string_view text, QrbValue& target);

}  // namespace qrbbus
