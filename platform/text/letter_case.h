#pragma once
// Letter case beside codepage.h's Windows-1252 forms (UpperAnsi, LowerAnsi):
// wide texts, and ASCII letters alone for names that must compare the same
// on every code page.
#include <string>
#include <string_view>

namespace tqv::text {

// ToUpperWide of every character.
std::u16string UpperWide(std::u16string_view s);
// ASCII and Latin-1 capitals (U+00C0..U+00DE but U+00D7) to small letters.
std::u16string LowerWide(std::u16string_view s);
// ASCII letters only, as the C library's toupper and tolower in the "C"
// locale; every other byte or character stays as it is.
std::string UpperAscii(std::string_view s);
std::string LowerAscii(std::string_view s);
std::u16string LowerAscii(std::u16string_view s);

}  // namespace tqv::text
