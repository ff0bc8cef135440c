/*
 * Each whole-text case conversion copies the text and maps every character through one
 * per-character function. UpperWide uses codepage.h's ToUpperWide; the others use the local
 * ASCII-only or Latin-1 maps.
 */
#include "platform/text/letter_case.h"

#include "platform/text/codepage.h"

namespace tqv::text {
namespace {

// s with map applied to each character.
template <class Char, class Map>
std::basic_string<Char> EachMapped(std::basic_string_view<Char> s, Map map) {
  std::basic_string<Char> out(s);
  for (Char& c : out) c = map(c);
  return out;
}

char UpperAsciiChar(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char LowerAsciiChar(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char16_t LowerAsciiWide(char16_t c) { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c - u'A' + u'a') : c; }
char16_t LowerLatin1Wide(char16_t c) {
  // Only ASCII capitals and U+00C0..U+00DE except U+00D7 change. Greek and Cyrillic are left
  // alone, so LowerWide does not undo what UpperWide does to them.
  return (c >= u'A' && c <= u'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7) ? static_cast<char16_t>(c + 0x20) : c;
}

}  // namespace

std::u16string UpperWide(std::u16string_view s) { return EachMapped(s, ToUpperWide); }

std::u16string LowerWide(std::u16string_view s) { return EachMapped(s, LowerLatin1Wide); }

std::string UpperAscii(std::string_view s) { return EachMapped(s, UpperAsciiChar); }

std::string LowerAscii(std::string_view s) { return EachMapped(s, LowerAsciiChar); }

std::u16string LowerAscii(std::u16string_view s) { return EachMapped(s, LowerAsciiWide); }

}  // namespace tqv::text
