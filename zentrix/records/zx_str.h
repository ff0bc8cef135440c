#pragma once
// Text pieces and number texts. Sizes count a terminating zero as the
// fixed buffers of the file formats do, so at most size - 1 characters are
// kept unless noted.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

void ZXstrCopy(std::string& dst, std::string_view src, size_t size);
// Returns the position in src behind the copied part (0 when src is empty).
size_t ZXstrCopyPart(std::string& dst, std::string_view src, size_t size);
// As ZXstrCopyPart with at most size characters.
size_t ZXstrCopyPartN(std::string& dst, std::string_view src, size_t size);
// Skips blanks and line feeds, copies up to a blank, line feed or size characters.
void ZXstrFirstWord(std::string& dst, std::string_view src, size_t size);
// Characters before the first separator (all when none), at most size - 1.
void ZXstrBefore(std::string& dst, std::string_view src, char sep, size_t size);
// Characters behind the first separator, up to source position size - 1;
// empty when there is no separator.
void ZXstrAfter(std::string& dst, std::string_view src, char sep, size_t size);
void ZXstrRemoveChar(std::string& s, char c);
void ZXstrRemoveChars(std::string& s, std::string_view set);
// Removes every stretch from open to the next close, both included.
void ZXstrRemoveBracketed(std::string& s, char open, char close);
void ZXstrTrimRight(std::string& s, char c);
// The text without blanks (space, tab, line ends, vertical tab, form feed)
// at either end.
std::string_view ZXstrTrim(std::string_view s);
// A file's bytes as a text: up to its first zero byte (a saved comment ends
// with one), all of them when there is none.
std::string_view ZXstrUpToZero(std::string_view bytes);
// At most `bytes` bytes of a text, cut where a character ends: a text in
// UTF-8 loses a character whose bytes the cut would part (a partial
// sequence makes the text unreadable to readers of UTF-8); a Windows-1252
// text, one byte a character, is cut at the byte.
std::string ZXstrCutText(std::string_view s, size_t bytes);
// At most `characters` characters of a text as it is shown: a text shown
// as UTF-8 (platform/text/shown_text.h) counts its characters, any other
// its bytes (the fixed lengths of names in windows and print).
std::string ZXstrCutShown(std::string_view s, size_t characters);
void ZXstrUpper(std::string& s);  // a..z only
void ZXstrLower(std::string& s);  // A..Z only

// "0.0" below 0.0001; else rounded to `digits` significant digits and
// printed without exponent; cut to 9 characters.
std::string ZXnumFormat(double value, int digits);
// "0.0" below 0.00001; else `digits` significant digits, decimal point
// always shown when there are decimals.
std::string ZXnumFormatSig(double value, int digits);
// Number text with n digits of the header texts: as ZXnumFormat, but in
// exponent form with n - 2 decimals for magnitudes below 10^-n.
std::string ZXnumText(double value, int digits);

// The decimal number a single-precision value stands for (the shortest
// text that reads back as it) as a double: 0.01f is 0.01, not
// 0.009999999776482582, so that its digits are counted as a person reads
// them.
double ZXdecimalOf(float v);

// A real number as the recording files write it: "%f" (six decimals),
// unless that text is wider than `width` or reads back as another value
// than v: then the shortest text that reads back as v (a value too small
// for six decimals, "1e-09"; one with more places, "0.001234567"). single:
// the file's reader keeps the value in single precision, so only that
// precision must read back.
std::string ZXrealText(double v, bool single = false, size_t width = static_cast<size_t>(-1));

// A printf format given at run time (texts of the dialog file) filled with
// typed arguments safely: every conversion takes the next argument and
// converts it to the conversion's kind; missing arguments give 0 or an
// empty text; "%n" and unknown conversions are written as they are. A
// text's width and precision count its characters (a UTF-8 text's, not
// its bytes), so columns of names line up as they are shown.
using ZXfmtArg = std::variant<std::int64_t, double, std::string>;
std::string ZXformatText(std::string_view format, std::initializer_list<ZXfmtArg> args);
std::string ZXformatTextV(std::string_view format, const ZXfmtArg* args, size_t count);
