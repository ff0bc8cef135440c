/*
 * Converts text among Windows-1252 bytes, UTF-16 and UTF-8 by going through code points.
 * ByteToWide and WideToByte map single bytes, using one 32-entry table for 0x80..0x9F. ForEachUtf8
 * and ForEachUtf16 decode a text into code points, and AppendUtf8 and AppendUtf16 encode them
 * again, so each public conversion is one decoder joined to one encoder. Case folding for
 * Windows-1252 and UTF-16 uses fixed ranges, and CompareNoCase and EqualsNoCase build on
 * ToUpperAnsi. No state is kept between calls; every function works on its arguments and the
 * constant table alone.
 */
#include "platform/text/codepage.h"

#include <array>

namespace tqv::text {
namespace {

// Windows-1252 bytes 0x80..0x9F; undefined ones map to their own value.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char16_t ByteToWide(unsigned char b) {
  // Bytes 0x00..0x7F and 0xA0..0xFF equal their code points, so only 0x80..0x9F need the table;
  // byte 0x85, for example, reads kHigh[5].
  if (b >= 0x80 && b <= 0x9F) return kHigh[b - 0x80];
  return b;
}

bool WideToByte(char32_t c, unsigned char* out) {
  // Code points that are their own byte come straight back. Any other code point, including a C1
  // control, maps only if the table holds it.
  if (c < 0x80 || (c >= 0xA0 && c <= 0xFF)) {
    *out = static_cast<unsigned char>(c);
    return true;
  }
  // A linear search over the 32 entries inverts ByteToWide: a match at index i gives byte 0x80 +
  // i. Code points above 0xFFFF never match a char16_t entry, so they return false.
  for (unsigned i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == c) {
      *out = static_cast<unsigned char>(0x80 + i);
      return true;
    }
  }
  return false;
}

void AppendUtf8(std::string& out, char32_t c) {
  // The number of bytes follows the value's width. For example, U+00E9 is below 0x800, so it gives
  // 0xC0|(0xE9>>6) = 0xC3, then 0x80|(0xE9&0x3F) = 0xA9.
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes UTF-8 into code points; malformed sequences become U+FFFD.
template <typename Fn>
void ForEachUtf8(std::string_view s, Fn fn) {
  size_t i = 0;
  while (i < s.size()) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    char32_t c;
    int extra;
    // The lead byte fixes both the payload bits kept in c and how many continuation bytes must
    // follow. A stray continuation byte or a byte 0xF8 and above becomes U+FFFD on its own.
    if (b < 0x80) { c = b; extra = 0; }
    else if ((b & 0xE0) == 0xC0) { c = b & 0x1F; extra = 1; }
    else if ((b & 0xF0) == 0xE0) { c = b & 0x0F; extra = 2; }
    else if ((b & 0xF8) == 0xF0) { c = b & 0x07; extra = 3; }
    else { fn(char32_t(0xFFFD)); ++i; continue; }
    bool ok = true;
    for (int k = 1; k <= extra; ++k) {
      // A sequence that is cut short or broken consumes only its lead byte. The next byte is then
      // read again as a possible lead, so "\xC3A" gives U+FFFD followed by 'A'.
      if (i + k >= s.size() || (static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) { ok = false; break; }
      c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    }
    if (!ok) { fn(char32_t(0xFFFD)); ++i; continue; }
    fn(c);
    i += extra + 1;
  }
}

template <typename Fn>
void ForEachUtf16(std::u16string_view s, Fn fn) {
  for (size_t i = 0; i < s.size(); ++i) {
    char16_t u = s[i];
    // A high surrogate followed by a low one is combined into one code point. For example, D83D
    // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. A lone surrogate is passed on as its
    // own value.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      fn(char32_t(0x10000 + ((u - 0xD800) << 10) + (s[i + 1] - 0xDC00)));
      ++i;
    } else {
      fn(char32_t(u));
    }
  }
}

void AppendUtf16(std::u16string& out, char32_t c) {
  // This is the inverse of the pairing in ForEachUtf16. For example, 0x1F600 - 0x10000 = 0xF600
  // gives 0xD800 + 0x3D = D83D and 0xDC00 + 0x200 = DE00.
  if (c >= 0x10000) {
    c -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (c >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (c & 0x3FF)));
  } else {
    out.push_back(static_cast<char16_t>(c));
  }
}

}  // namespace

std::u16string AnsiToWide(std::string_view ansi) {
  std::u16string out;
  out.reserve(ansi.size());
  for (char ch : ansi) out.push_back(ByteToWide(static_cast<unsigned char>(ch)));
  return out;
}

std::string WideToAnsi(std::u16string_view wide, bool* allMapped) {
  std::string out;
  out.reserve(wide.size());
  bool all = true;
  // Pairs are decoded before mapping, so a character above 0xFFFF becomes a single '?' rather than
  // two. If any character fails to map, all is cleared and stays cleared.
  ForEachUtf16(wide, [&](char32_t c) {
    unsigned char b;
    if (WideToByte(c, &b)) {
      out.push_back(static_cast<char>(b));
    } else {
      out.push_back('?');
      all = false;
    }
  });
  // allMapped is optional; a null pointer only skips the report.
  if (allMapped) *allMapped = all;
  return out;
}

std::string WideToUtf8(std::u16string_view wide) {
  std::string out;
  // The reserved size is a lower bound; non-ASCII characters take two to four bytes each, and the
  // string grows as needed.
  out.reserve(wide.size());
  ForEachUtf16(wide, [&](char32_t c) { AppendUtf8(out, c); });
  return out;
}

std::u16string Utf8ToWide(std::string_view utf8) {
  std::u16string out;
  out.reserve(utf8.size());
  ForEachUtf8(utf8, [&](char32_t c) { AppendUtf16(out, c); });
  return out;
}

std::string AnsiToUtf8(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  // Each byte first becomes its code point through the table and is then encoded, so an ASCII text
  // comes out unchanged.
  for (char ch : ansi) AppendUtf8(out, ByteToWide(static_cast<unsigned char>(ch)));
  return out;
}

std::string Utf8ToAnsi(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  // Malformed input arrives here as U+FFFD and then goes through the same byte mapping as any
  // other code point.
  ForEachUtf8(utf8, [&](char32_t c) {
    unsigned char b;
    out.push_back(WideToByte(c, &b) ? static_cast<char>(b) : '?');
  });
  return out;
}

std::string AnsiToLatin1(std::string_view ansi) {
  std::string out;
  out.reserve(ansi.size());
  for (char ch : ansi) {
    char16_t c = ByteToWide(static_cast<unsigned char>(ch));
    // Table entries above 0xFF have no Latin-1 form and become '?'. Bytes that map to their own
    // value are kept.
    out.push_back(c <= 0xFF ? static_cast<char>(c) : '?');
  }
  return out;
}

std::string Latin1ToAnsi(std::string_view latin1) {
  std::string out;
  out.reserve(latin1.size());
  for (char ch : latin1) {
    unsigned char b;
    // Each Latin-1 byte is its own code point. Bytes 0x80..0x9F map back only if the table holds
    // that value; otherwise they become '?'.
    out.push_back(WideToByte(static_cast<unsigned char>(ch), &b) ? static_cast<char>(b) : '?');
  }
  return out;
}

char ToUpperAnsi(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'a' && b <= 'z') return static_cast<char>(b - 32);
  // Small letters 0xE0..0xFE sit 32 above their capitals, as in Latin-1. 0xF7 is excluded, and
  // 0xDF is outside the range, so it stays as it is.
  if (b >= 0xE0 && b <= 0xFE && b != 0xF7) return static_cast<char>(b - 32);
  if (b == 0x9A) return static_cast<char>(0x8A);  // š -> Š
  if (b == 0x9C) return static_cast<char>(0x8C);  // œ -> Œ
  if (b == 0x9E) return static_cast<char>(0x8E);  // ž -> Ž
  if (b == 0xFF) return static_cast<char>(0x9F);  // ÿ -> Ÿ
  return c;
}

char ToLowerAnsi(char c) {
  unsigned char b = static_cast<unsigned char>(c);
  if (b >= 'A' && b <= 'Z') return static_cast<char>(b + 32);
  // This mirrors ToUpperAnsi: 0xC0..0xDE except 0xD7 move up by 32, and the four capitals in
  // 0x8A..0x9F are handled one by one.
  if (b >= 0xC0 && b <= 0xDE && b != 0xD7) return static_cast<char>(b + 32);
  if (b == 0x8A) return static_cast<char>(0x9A);
  if (b == 0x8C) return static_cast<char>(0x9C);
  if (b == 0x8E) return static_cast<char>(0x9E);
  if (b == 0x9F) return static_cast<char>(0xFF);
  return c;
}

std::string UpperAnsi(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToUpperAnsi(c);
  return out;
}

std::string LowerAnsi(std::string_view s) {
  std::string out(s);
  for (char& c : out) c = ToLowerAnsi(c);
  return out;
}

int CompareNoCase(std::string_view a, std::string_view b) {
  size_t n = a.size() < b.size() ? a.size() : b.size();
  for (size_t i = 0; i < n; ++i) {
    // Upper-cased bytes are compared as unsigned, so bytes 0x80 and above sort after ASCII.
    unsigned char x = static_cast<unsigned char>(ToUpperAnsi(a[i]));
    unsigned char y = static_cast<unsigned char>(ToUpperAnsi(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // When one text is a prefix of the other, the shorter sorts first: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // The size check lets texts of different lengths return false without walking them.
  return a.size() == b.size() && CompareNoCase(a, b) == 0;
}

char16_t ToUpperWide(char16_t c) {
  // Below 0x100 the Latin-1 rules of ToUpperAnsi apply, except that 0xFF goes to its capital
  // U+0178 rather than to a byte.
  if (c < 0x100) {
    if (c >= u'a' && c <= u'z') return static_cast<char16_t>(c - 32);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7) return static_cast<char16_t>(c - 32);
    if (c == 0xFF) return 0x178;
    return c;
  }
  // In U+0100..U+017F the small letter of a case pair sits at the odd code point, one above its
  // capital. The four listed odd code points are excluded.
  if (c >= 0x100 && c <= 0x17F && (c & 1) && c != 0x131 && c != 0x138 && c != 0x149 && c != 0x17F)
    return static_cast<char16_t>(c - 1);
  // The Greek small letters U+03B1..U+03C9, except final sigma U+03C2, sit 32 above their
  // capitals.
  if (c >= 0x3B1 && c <= 0x3C9 && c != 0x3C2) return static_cast<char16_t>(c - 32);
  if (c >= 0x430 && c <= 0x44F) return static_cast<char16_t>(c - 32);
  // U+0450..U+045F sit 80 above their capitals at U+0400..U+040F.
  if (c >= 0x450 && c <= 0x45F) return static_cast<char16_t>(c - 80);
  return c;
}

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  // The comparison goes code unit by code unit without decoding pairs; surrogates pass through
  // ToUpperWide unchanged.
  for (size_t i = 0; i < a.size(); ++i)
    if (ToUpperWide(a[i]) != ToUpperWide(b[i])) return false;
  return true;
}

}  // namespace tqv::text
