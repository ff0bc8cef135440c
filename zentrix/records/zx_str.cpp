/*
 * Helpers for cutting, copying, trimming and formatting text, plus a printf interpreter driven at
 * run time. Printf and FixedDecimals are the only places that call snprintf with a double, and
 * every number formatter ends in one of them. The three number formatters round the same way: they
 * add half a unit of the last kept digit to the magnitude, then subtract the remainder modulo that
 * unit. ZXformatTextV builds each conversion itself from the flags, width and precision it
 * accepts, so the caller's format text never reaches snprintf directly.
 */
#include "zentrix/records/zx_str.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "platform/text/numbers.h"
#include "platform/text/shown_text.h"

namespace {

// Formats into a stack buffer first. If the result is 512 bytes or longer, it formats again into a
// string sized from the length the first call returned. A negative return, which signals an
// encoding error, gives an empty text.
std::string Printf(const char* fmt, double v) {
  char buf[512];
  int n = std::snprintf(buf, sizeof buf, fmt, v);
  if (n < 0) return {};
  if (static_cast<size_t>(n) < sizeof buf) return std::string(buf, static_cast<size_t>(n));
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(big.data(), big.size(), fmt, v);
  big.resize(static_cast<size_t>(n));
  return big;
}

// Builds "%.Nf", or "%#.Nf" when the point must stay even with no decimals, with N clamped to
// 0..60. For example, decimals 3 builds "%.3f".
std::string FixedDecimals(double v, int decimals, bool alwaysPoint) {
  if (decimals < 0) decimals = 0;
  if (decimals > 60) decimals = 60;
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, alwaysPoint ? "%%#.%df" : "%%.%df", decimals);
  return Printf(fmt, v);
}

}  // namespace

// Size 0 copies nothing; size 5 keeps at most 4 characters.
void ZXstrCopy(std::string& dst, std::string_view src, size_t size) {
  size_t n = size > 0 ? std::min(src.size(), size - 1) : 0;
  dst.assign(src.substr(0, n));
}

size_t ZXstrCopyPart(std::string& dst, std::string_view src, size_t size) {
  size_t n = size > 0 ? std::min(src.size(), size - 1) : 0;
  dst.assign(src.substr(0, n));
  return n;
}

// Unlike ZXstrCopyPart, no place is reserved for a terminating zero.
size_t ZXstrCopyPartN(std::string& dst, std::string_view src, size_t size) {
  size_t n = std::min(src.size(), size);
  dst.assign(src.substr(0, n));
  return n;
}

// Only spaces and line feeds count as separators here; tabs belong to the word. The word's length
// is limited to size, so "  abcdef" with size 3 gives "abc".
void ZXstrFirstWord(std::string& dst, std::string_view src, size_t size) {
  size_t i = 0;
  while (i < src.size() && (src[i] == ' ' || src[i] == '\n')) ++i;
  size_t j = i;
  while (j < src.size() && src[j] != ' ' && src[j] != '\n' && j - i < size) ++j;
  dst.assign(src.substr(i, j - i));
}

void ZXstrBefore(std::string& dst, std::string_view src, char sep, size_t size) {
  size_t p = src.find(sep);
  ZXstrCopy(dst, p == std::string_view::npos ? src : src.substr(0, p), size);
}

// The limit is a position in src, not a length of the result. For "key=value" with '=' and size 6,
// end is 5, so only "v" is kept. A separator at or behind end - 1 gives an empty text.
void ZXstrAfter(std::string& dst, std::string_view src, char sep, size_t size) {
  dst.clear();
  size_t p = src.find(sep);
  if (p == std::string_view::npos) return;
  size_t end = size > 0 ? std::min(src.size(), size - 1) : 0;
  if (p + 1 >= end) return;
  dst.assign(src.substr(p + 1, end - p - 1));
}

void ZXstrRemoveChar(std::string& s, char c) { std::erase(s, c); }

void ZXstrRemoveChars(std::string& s, std::string_view set) {
  std::erase_if(s, [&](char c) { return set.find(c) != std::string_view::npos; });
}

// Pairs are not nested: "a(b(c)d)e" with '(' and ')' becomes "ad)e", because the first ')' closes
// the stretch that began at the first '('.
void ZXstrRemoveBracketed(std::string& s, char open, char close) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == open) {
      size_t e = s.find(close, i + 1);
      if (e == std::string::npos) {
        // An opening character without a closing one removes the rest.
        break;
      }
      i = e;
      continue;
    }
    out += s[i];
  }
  s.swap(out);
}

void ZXstrTrimRight(std::string& s, char c) {
  while (!s.empty() && s.back() == c) s.pop_back();
}

// The result views the caller's storage, so that text must outlive it.
std::string_view ZXstrTrim(std::string_view s) {
  auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f'; };
  while (!s.empty() && blank(s.front())) s.remove_prefix(1);
  while (!s.empty() && blank(s.back())) s.remove_suffix(1);
  return s;
}

std::string_view ZXstrUpToZero(std::string_view bytes) { return bytes.substr(0, bytes.find('\0')); }

void ZXstrUpper(std::string& s) {
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
}

void ZXstrLower(std::string& s) {
  for (char& c : s)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
}

// Steps back from the cut over at most three continuation bytes to find a lead byte, then reads
// the sequence length from that lead byte. For example, "aé" (61 C3 A9) cut at 2 finds the lead C3
// at 1; its 2-byte sequence crosses the cut, so "a" is returned. A Windows-1252 byte such as E9
// followed by ASCII fails the continuation check, so the text is cut at the byte.
std::string ZXstrCutText(std::string_view s, size_t bytes) {
  if (s.size() <= bytes) return std::string(s);
  auto continuation = [&](size_t i) { return (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; };
  // The lead byte of the sequence the cut falls into, if it is one.
  size_t lead = bytes;
  while (lead > 0 && bytes - lead < 3 && continuation(lead)) --lead;
  const unsigned char b = static_cast<unsigned char>(s[lead]);
  const size_t length = b >= 0xF0 && b <= 0xF4 ? 4 : b >= 0xE0 && b <= 0xEF ? 3 : b >= 0xC2 && b <= 0xDF ? 2 : 1;
  bool parted = lead < bytes && length > 1 && lead + length > bytes && lead + length <= s.size();
  for (size_t i = lead + 1; parted && i < lead + length; ++i) parted = continuation(i);
  return std::string(s.substr(0, parted ? lead : bytes));
}

// Each step advances to the end of one UTF-8 character, so a character is never split.
std::string ZXstrCutShown(std::string_view s, size_t characters) {
  if (!tqv::text::ShownAsUtf8(s)) return std::string(s.substr(0, std::min(s.size(), characters)));
  size_t end = 0;
  for (size_t n = 0; n < characters && end < s.size(); ++n) end = tqv::text::Utf8CharEnd(s, end);
  return std::string(s.substr(0, end));
}

double ZXdecimalOf(float v) { return tqv::text::AtoF(tqv::text::FormatFloat(v)); }

// Six decimals are tried first. With single set, the comparison is made in float precision, so a
// value that only float rounding separates from the text still keeps the "%f" form. For example,
// 2.5 with width 8 gives "2.500000".
std::string ZXrealText(double v, bool single, size_t width) {
  std::string fixed = tqv::text::FormatFixed(v, 6);
  const double back = tqv::text::AtoF(fixed);
  const bool same = single ? static_cast<float>(back) == static_cast<float>(v) : back == v;
  if (same && fixed.size() <= width) return fixed;
  return single ? tqv::text::FormatFloat(static_cast<float>(v)) : tqv::text::FormatDouble(v);
}

std::string ZXnumFormat(double value, int digits) {
  double mag = std::fabs(value);
  if (!(mag >= 0.0001) || !std::isfinite(mag)) return "0.0";
  int e = static_cast<int>(std::floor(std::log10(mag)));
  int d = e - digits + 1;
  double unit = std::pow(10.0, d);
  double m = mag + unit / 2;
  m -= std::fmod(m, unit);
  if (value < 0) m = -m;
  std::string text = d >= 0 ? Printf("%.f", m) : FixedDecimals(m, -d, false);
  if (text.size() > 9) text.resize(9);
  return text;
}

// f is the number of decimals left after the whole digits. For example, 0.012345 with 3 digits
// gives f 4 and prints "0.0123". For 12345 with 3 digits, f is -2, giving 12300 printed by "%.f".
std::string ZXnumFormatSig(double value, int digits) {
  double mag = std::fabs(value);
  if (!(mag >= 0.00001) || !std::isfinite(mag)) return "0.0";
  int f = digits - (static_cast<int>(std::floor(std::log10(mag))) + 1);
  double unit = std::pow(10.0, -f);
  // Rounded on the magnitude, so that negative values round as positive ones.
  double x = mag + unit / 2;
  x -= std::fmod(x, unit);
  if (value < 0) x = -x;
  if (f < 1) return Printf("%.f", x);
  return FixedDecimals(x, f, true);
}

// Magnitudes below 1 whose leading digit lies at least `digits` places behind the point switch to
// exponent form. For example, 0.000123 with 3 digits gives fl -4 and prints "%.1e", which is
// "1.2e-04", whereas 0.0123 gives fl -2 and prints "0.0123".
std::string ZXnumText(double value, int digits) {
  double mag = std::fabs(value);
  if (!(mag >= 0.0001) || !std::isfinite(mag)) return "0.0";
  double l = std::log10(mag);
  int fl = static_cast<int>(std::floor(l));
  int g = fl - digits + 1;
  double unit = std::pow(10.0, g);
  double m = mag + unit / 2;
  m -= std::fmod(m, unit);
  if (value < 0) m = -m;
  if (l >= 0) return Printf("%.f", m);
  if (-fl < digits) return FixedDecimals(m, -g, false);
  char fmt[16];
  std::snprintf(fmt, sizeof fmt, "%%.%de", digits > 2 ? digits - 2 : 0);
  return Printf(fmt, m);
}

std::string ZXformatText(std::string_view format, std::initializer_list<ZXfmtArg> args) {
  return ZXformatTextV(format, args.begin(), args.size());
}

std::string ZXformatTextV(std::string_view format, const ZXfmtArg* args, size_t count) {
  std::string out;
  size_t next = 0;
  size_t i = 0;
  // A missing argument converts to 0, a non-finite double to 0, and a text is parsed as a number.
  auto asInt = [](const ZXfmtArg* a) -> long long {
    if (a == nullptr) return 0;
    if (auto p = std::get_if<std::int64_t>(a)) return *p;
    if (auto p = std::get_if<double>(a)) return std::isfinite(*p) ? static_cast<long long>(*p) : 0;
    return tqv::text::AtoI(std::get<std::string>(*a));
  };
  auto asDouble = [](const ZXfmtArg* a) -> double {
    if (a == nullptr) return 0.0;
    if (auto p = std::get_if<std::int64_t>(a)) return static_cast<double>(*p);
    if (auto p = std::get_if<double>(a)) return *p;
    return tqv::text::AtoF(std::get<std::string>(*a));
  };
  auto asText = [](const ZXfmtArg* a) -> std::string {
    if (a == nullptr) return {};
    if (auto p = std::get_if<std::int64_t>(a)) return std::to_string(*p);
    if (auto p = std::get_if<double>(a)) return tqv::text::FormatDouble(*p);
    return std::get<std::string>(*a);
  };
  while (i < format.size()) {
    char c = format[i];
    if (c != '%') {
      out += c;
      ++i;
      continue;
    }
    // The position of the '%' is kept so that an unfinished or unknown conversion can be copied
    // unchanged.
    size_t start = i++;
    if (i < format.size() && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    std::string conversion = "%";
    while (i < format.size() && std::string_view("-+ #0").find(format[i]) != std::string_view::npos) conversion += format[i++];
    int width = 0;
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // Width is capped at 1000 and precision at 100, so the integer and character results always
      // fit the 1200-byte buffer.
      width = std::min(width * 10 + (format[i] - '0'), 1000);
      ++i;
    }
    int precision = -1;
    if (i < format.size() && format[i] == '.') {
      ++i;
      precision = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        precision = std::min(precision * 10 + (format[i] - '0'), 100);
        ++i;
      }
    }
    while (i < format.size() && std::string_view("hlLqjzt").find(format[i]) != std::string_view::npos) ++i;
    if (i >= format.size()) {
      out.append(format.substr(start));
      break;
    }
    char conv = format[i++];
    if (width > 0) conversion += std::to_string(width);
    if (precision >= 0) conversion += "." + std::to_string(precision);
    const ZXfmtArg* arg = nullptr;
    auto take = [&]() {
      // next advances even when no argument is left, so a missing argument gives null without
      // shifting any later conversion.
      arg = next < count ? &args[next] : nullptr;
      ++next;
    };
    char buf[1200];
    switch (conv) {
      case 'd':
      case 'i':
      case 'u':
      case 'x':
      case 'X':
      case 'o':
        take();
        conversion += "ll";
        conversion += conv;
        std::snprintf(buf, sizeof buf, conversion.c_str(), asInt(arg));
        out += buf;
        break;
      case 'c': {
        take();
        conversion += 'c';
        // A character given as its code, or as a text of one character
        // (a text's first character; none for an empty text).
        const std::string* text = arg ? std::get_if<std::string>(arg) : nullptr;
        // An empty text writes nothing, padding included.
        if (text && text->empty()) break;
        const int ch = text ? static_cast<unsigned char>((*text)[0]) : static_cast<unsigned char>(asInt(arg));
        std::snprintf(buf, sizeof buf, conversion.c_str(), ch);
        out += buf;
        break;
      }
      case 'f':
      case 'F':
      case 'e':
      case 'E':
      case 'g':
      case 'G':
      case 'a':
      case 'A':
        take();
        conversion += conv;
        // Goes through Printf, because a wide "%f" of a large value can exceed the fixed buffer.
        out += Printf(conversion.c_str(), asDouble(arg));
        break;
      case 's': {
        take();
        std::string text = asText(arg);
        // Width and precision count characters: those of a text in UTF-8
        // (a recording's name), else its bytes.
        const bool utf8 = tqv::text::IsUtf8Text(text);
        // Counts the bytes that are not UTF-8 continuation bytes. For example, "Müller" is 7 bytes
        // but 6 characters, so "%-8s" adds 2 spaces.
        auto characters = [&](const std::string& t) {
          return utf8 ? static_cast<size_t>(std::count_if(t.begin(), t.end(), [](char c) {
            return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
          }))
                      : t.size();
        };
        if (precision >= 0 && characters(text) > static_cast<size_t>(precision)) {
          size_t end = 0;
          for (int n = 0; n < precision; ++n) end = utf8 ? tqv::text::Utf8CharEnd(text, end) : end + 1;
          text.resize(end);
        }
        // Only '-' is honoured here; padding is always spaces, even with the '0' flag.
        bool left = conversion.find('-') != std::string::npos;
        if (static_cast<int>(characters(text)) < width) {
          std::string pad(static_cast<size_t>(width) - characters(text), ' ');
          text = left ? text + pad : pad + text;
        }
        out += text;
        break;
      }
      // Covers "%n", "%p", "%*d" (where '*' becomes the conversion character) and any other
      // unknown conversion: the text is copied unchanged and no argument is taken.
      default:
        out.append(format.substr(start, i - start));
        break;
    }
  }
  return out;
}
