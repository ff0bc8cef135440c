#pragma once
// Conversions of the plotter's doubles to integers: truncation toward zero
// as the plotter always did, clamped to the int range (a value outside it,
// or not a number, never becomes undefined behaviour).
#include <cmath>
#include <cstdint>

namespace hexmire {

inline int TruncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return INT32_MAX;
  if (v <= -2147483648.0) return INT32_MIN;
  return static_cast<int>(v);
}

// The plotter's rounding of a device coordinate: v + 0.5, truncated toward
// zero as above.
inline int RoundPixel(double v) { return TruncToInt(v + 0.5); }

}  // namespace hexmire
