/*
 * Formats printf-style arguments into a std::string: one vsnprintf pass measures the length, then
 * a second writes into a buffer of that size.
 */
#include "platform/log/checked_format.h"

#include <cstdarg>
#include <cstdio>

namespace tqv::log::detail {

std::string FormatVarargs(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  va_list again;
  // The measuring pass consumes ap, so the writing pass needs its own copy of the arguments.
  va_copy(again, ap);
  int n = std::vsnprintf(nullptr, 0, format, ap);
  va_end(ap);
  std::string out;
  // An empty result or a formatting error (negative n) both return an empty string.
  if (n > 0) {
    // The extra byte holds the terminating null that vsnprintf writes; the next resize drops it.
    out.resize(static_cast<size_t>(n) + 1);
    std::vsnprintf(out.data(), out.size(), format, again);
    out.resize(static_cast<size_t>(n));
  }
  va_end(again);
  return out;
}

}  // namespace tqv::log::detail
