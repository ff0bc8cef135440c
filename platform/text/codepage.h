#pragma once
// Conversions between the suite's two text forms: 8-bit Windows-1252 bytes
// (files, registry strings, DDE, storage names) and UTF-16 (BSTR, storage
// streams). UTF-8 is only for the Linux side (console, native file names).
// This is the one place where text changes form.
#include <string>
#include <string_view>

namespace tqv::text {

// Windows-1252 bytes -> UTF-16. Every byte maps to one code unit; the five
// bytes Windows-1252 leaves undefined map to the C1 control of the same value.
std::u16string AnsiToWide(std::string_view ansi);

// UTF-16 -> Windows-1252. Characters without a Windows-1252 form become '?'
// (as the system's default character does); returns whether all mapped.
std::string WideToAnsi(std::u16string_view wide, bool* allMapped = nullptr);

std::string WideToUtf8(std::u16string_view wide);
std::u16string Utf8ToWide(std::string_view utf8);

std::string AnsiToUtf8(std::string_view ansi);
// Characters without a Windows-1252 form become '?'.
std::string Utf8ToAnsi(std::string_view utf8);

// ISO-8859-1 (X11's STRING): characters without a form in the other become '?'.
std::string AnsiToLatin1(std::string_view ansi);
std::string Latin1ToAnsi(std::string_view latin1);

// Case handling as the suite needs it: ASCII and the Windows-1252 Latin-1 range.
char ToUpperAnsi(char c);
char ToLowerAnsi(char c);
std::string UpperAnsi(std::string_view s);
std::string LowerAnsi(std::string_view s);
bool EqualsNoCase(std::string_view a, std::string_view b);
int CompareNoCase(std::string_view a, std::string_view b);
char16_t ToUpperWide(char16_t c);
bool EqualsNoCase(std::u16string_view a, std::u16string_view b);

}  // namespace tqv::text
