#pragma once
// ASCII data text as other writers and hands leave it: the same samples
// with odd spacing, signs and line ends, values that are no numbers,
// sample numbers that do not count the lines, lines after the last sample.
// Each kind changes the lines by their position only, so the same text
// always gives the same bytes.
#include <string>
#include <string_view>
#include <vector>

namespace golden_testing {

enum class Odd {
  none,
  // Blanks and tabs before and after values, plus signs, leading zeros,
  // empty fields for 0, fields past the channels, LF as well as CR LF line
  // ends, no line end after the last line: every value reads as written.
  spacing,
  // Values that are no whole numbers: decimals, exponents, a lone sign,
  // letters (a format error of the file).
  notNumbers,
  // Values beyond 16 bits: more than nine digits (held at the 32-bit
  // limits), the 1999 form's missing-value marker.
  wide,
  // Sample numbers that do not count the lines: from 1001 on, then a jump
  // back by 40 halfway.
  renumbered,
  // Every line numbered 1.
  oneNumber,
  // Lines after the last sample: more samples, text, an empty line.
  trailing,
};

inline std::vector<std::string_view> Split(std::string_view s, char at) {
  std::vector<std::string_view> parts;
  for (size_t from = 0;;) {
    const size_t to = s.find(at, from);
    if (to == std::string_view::npos) {
      parts.push_back(s.substr(from));
      return parts;
    }
    parts.push_back(s.substr(from, to - from));
    from = to + 1;
  }
}

// The value field v (k-th field of line i) as the kind writes it.
inline std::string OddValue(Odd odd, std::string_view v, size_t i, size_t k) {
  std::string s(v);
  const size_t pick = (i * 7 + k * 3) % 23;
  const bool negative = !s.empty() && s[0] == '-';
  switch (odd) {
    case Odd::spacing:
      switch (pick) {
        case 0: return " " + s;
        case 1: return "\t" + s;
        case 2: return s + " ";
        case 3: return negative ? s : "+" + s;
        case 4: return negative ? "-00" + s.substr(1) : "00" + s;
        case 5: return "  " + s + "\t";
        case 6: return s == "0" ? std::string() : s;
        default: return s;
      }
    case Odd::notNumbers:
      switch (pick) {
        case 0: return s + ".75";
        case 1: return s + "e3";
        case 2: return s + ".5E+02";
        case 3: return (i % 2) ? "-" : "x";
        case 4: return negative ? "-0" : "0abc";
        default: return s;
      }
    case Odd::wide:
      if (i % 97 != 5) return s;
      switch (k % 4) {
        case 0: return "99999";
        case 1: return "12345678901";
        case 2: return "-98765432109";
        default: return "2147483647";
      }
    default:
      return s;
  }
}

inline std::string OddText(const std::string& dat, Odd odd) {
  if (odd == Odd::none) return dat;
  std::string_view text(dat);
  if (text.size() >= 2 && text.substr(text.size() - 2) == "\r\n") text.remove_suffix(2);
  const std::vector<std::string_view> lines = Split(text, '\n');
  std::string out;
  out.reserve(dat.size() + dat.size() / 4);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    std::vector<std::string_view> fields = Split(line, ',');
    for (size_t k = 0; k < fields.size(); ++k) {
      if (k > 0) out += ',';
      if (k == 0 && odd == Odd::renumbered) {
        out += std::to_string(i + 1001 - (i >= lines.size() / 2 ? 40 : 0));
      } else if (k == 0 && odd == Odd::oneNumber) {
        out += '1';
      } else if (k >= 2 && (odd == Odd::spacing || odd == Odd::notNumbers || odd == Odd::wide)) {
        out += OddValue(odd, fields[k], i, k);
      } else {
        out += fields[k];
      }
    }
    if (odd == Odd::spacing && i % 17 == 3) out += ",EXTRA,7";
    const bool last = i + 1 == lines.size();
    if (odd == Odd::spacing && last) break;  // no line end after the last line
    out += (odd == Odd::spacing && i % 3 == 0) ? "\n" : "\r\n";
  }
  if (odd == Odd::trailing) {
    out += std::string(lines.back()) + "\r\n";
    out += "this is no data line\r\n\r\n7,8\r\n";
  }
  return out;
}

}  // namespace golden_testing
