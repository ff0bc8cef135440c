#pragma once
// The one reader of the COMTRADE fields that must be numbers: channel
// counts, rates, sample numbers, multipliers, offsets, the line frequency
// and the sample values of ASCII data lines. A field is a number only when
// it holds one and nothing but blanks around it ("abc", "-", "12x" and an
// empty field are none); a file that holds such a field has a format
// error. Whole numbers are read as "%d" reads them (blanks, a sign,
// digits), reals as "%f" does (a fraction and an exponent too, no "inf" or
// "nan").
#include <cstddef>
#include <cstdint>
#include <string_view>

// Blanks that may stand around a number (a carriage return too, which a
// line of a file written in text mode may keep).
inline bool ZXcomIsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// A whole number at text[pos]: blanks, an optional sign, at least one
// digit. pos moves past it. Values beyond +-10^15 are held there (callers
// refuse them as out of range). False, pos unchanged, when none is there.
bool ZXcomScanWhole(std::string_view text, size_t& pos, std::int64_t& out);

// A real number at text[pos]: blanks, an optional sign, digits with an
// optional fraction (at least one digit), an optional exponent. pos moves
// past it. False, pos unchanged, when none is there or it is beyond the
// range of a double.
bool ZXcomScanReal(std::string_view text, size_t& pos, double& out);

// A field that is a whole number (ZXcomScanWhole) and nothing else but
// blanks.
bool ZXcomWholeField(std::string_view field, std::int64_t& out);
// A field that is a real number (ZXcomScanReal) and nothing else but blanks.
bool ZXcomRealField(std::string_view field, double& out);
// The field is blanks only (or empty).
bool ZXcomBlankField(std::string_view field);
