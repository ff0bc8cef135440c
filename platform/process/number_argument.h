#pragma once
// A number typed on a tool's command line ("--bitrate 9600", "sleep:500"):
// the whole text is a decimal whole number within the tool's bounds, or the
// argument is refused with one line on standard error that says why. A
// number is never taken as its leading digits ("10abc" as 10, "1,5" as 1),
// wrapped into a narrower type, or cut at a bound. Header only, so that the
// test programs that play the suite's far ends, which link nothing of the
// suite, read their numbers the same way.
#include <charconv>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace tqv::process {

// The number when the text is, as a whole, an optional '-' and decimal
// digits whose value lies from low to high; else nullopt. No blank, '+',
// separator, fraction or exponent is taken.
inline std::optional<long long> WholeNumberIn(std::string_view text, long long low, long long high) {
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (value < low || value > high) return std::nullopt;
  return value;
}

// The line that refuses an argument: "<program>: <name> takes a whole number
// from <low> to <high>, not '<text>'" (no final newline).
inline std::string NumberRefusal(std::string_view program, std::string_view name, std::string_view text,
                                 long long low, long long high) {
  return std::string(program) + ": " + std::string(name) + " takes a whole number from " + std::to_string(low) +
         " to " + std::to_string(high) + ", not '" + std::string(text) + "'";
}

// WholeNumberIn, and on nullopt the refusal line written to standard error.
// The caller ends with its usage exit code (2) on nullopt.
inline std::optional<long long> NumberArgument(std::string_view program, std::string_view name,
                                               std::string_view text, long long low, long long high) {
  const std::optional<long long> value = WholeNumberIn(text, low, high);
  if (!value) {
    const std::string line = NumberRefusal(program, name, text, low, high) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
  }
  return value;
}

}  // namespace tqv::process
