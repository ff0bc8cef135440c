#pragma once
// Locale-independent number formatting and parsing. The suite never calls
// setlocale for numbers; these helpers never depend on the C locale either.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tqv::text {

// printf-style formatting into a std::string, bounded (no fixed buffer).
// The format is always a literal of the program; data is never a format.
std::string Format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

// Shortest text that reads back as the same double ("0.1", "1e+20").
std::string FormatDouble(double v);
// Shortest text that reads back as the same float ("0.1", "1e-05"):
// the decimal number a single-precision value stands for.
std::string FormatFloat(float v);
// Fixed number of decimals ("%.*f") with '.' as separator.
std::string FormatFixed(double v, int decimals);

// Whole-text parsers: leading/trailing blanks allowed, nothing else.
std::optional<double> ParseDouble(std::string_view s);
std::optional<std::int64_t> ParseInt(std::string_view s, int base = 10);

// C's atoi/atof/strtol as Windows programs use them: leading blanks, an
// optional sign, the longest valid prefix, 0 when there is none.
std::int32_t AtoI(std::string_view s);
double AtoF(std::string_view s);

}  // namespace tqv::text
