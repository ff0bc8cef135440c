// Value formats of the exports.
#include "zentrix/app/zx_value_format.h"

#include <charconv>
#include <cmath>
#include <vector>

#include "zentrix/records/zx_str.h"

namespace {

constexpr int kMostDigits = 100;

struct Conversion {
  size_t start = 0, end = 0;  // the conversion's characters
  bool flags = false;         // flags or a width given
  int precision = -1;
  char type = 0;
};

// Finds the conversions of a format; false for one that is cut off, uses
// "*" or asks for more than 100 characters.
bool Conversions(std::string_view f, std::vector<Conversion>& out) {
  for (size_t i = 0; i < f.size(); ++i) {
    if (f[i] != '%') continue;
    if (i + 1 < f.size() && f[i + 1] == '%') {
      ++i;
      continue;
    }
    Conversion c;
    c.start = i++;
    while (i < f.size() && std::string_view("-+ #0").find(f[i]) != std::string_view::npos) {
      c.flags = true;
      ++i;
    }
    int width = 0;
    while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
      width = width * 10 + (f[i++] - '0');
      c.flags = true;
      if (width > kMostDigits) return false;
    }
    if (i < f.size() && f[i] == '.') {
      c.precision = 0;
      ++i;
      while (i < f.size() && f[i] >= '0' && f[i] <= '9') {
        c.precision = c.precision * 10 + (f[i++] - '0');
        if (c.precision > kMostDigits) return false;
      }
    }
    while (i < f.size() && (f[i] == 'l' || f[i] == 'h' || f[i] == 'L')) ++i;
    if (i >= f.size()) return false;
    c.type = f[i];
    c.end = i + 1;
    out.push_back(c);
  }
  return true;
}

bool OfKind(char type, ZXvalueFormat::Kind kind) {
  if (kind == ZXvalueFormat::Kind::Physical) return std::string_view("fFeEgG").find(type) != std::string_view::npos;
  return std::string_view("diuxXo").find(type) != std::string_view::npos;
}

// "%%" in the text around the conversion stands for one percent sign.
std::string Literal(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    out += text[i];
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
  }
  return out;
}

}  // namespace

bool ZXvalueFormat::Valid(std::string_view format, Kind kind) {
  std::vector<Conversion> c;
  return Conversions(format, c) && c.size() == 1 && OfKind(c[0].type, kind);
}

ZXvalueFormat::ZXvalueFormat(std::string_view format, Kind kind, std::string_view fallback)
    : format_(Valid(format, kind) ? format : fallback), kind_(kind) {
  Parse();
}

void ZXvalueFormat::Parse() {
  std::vector<Conversion> c;
  if (!Conversions(format_, c) || c.size() != 1) return;
  const Conversion& only = c[0];
  const bool fixed = kind_ == Kind::Physical && only.type == 'f';
  const bool integer = kind_ == Kind::Raw && (only.type == 'd' || only.type == 'i') && only.precision < 0;
  plain_ = !only.flags && (fixed || integer);
  prefix_ = Literal(std::string_view(format_).substr(0, only.start));
  suffix_ = Literal(std::string_view(format_).substr(only.end));
  precision_ = only.precision < 0 ? 6 : only.precision;
}

void ZXvalueFormat::Append(std::string& out, double value) const {
  if (kind_ == Kind::Raw) return Append(out, static_cast<long long>(value));
  if (!plain_ || !std::isfinite(value)) {
    out += ZXformatText(format_, {value});
    return;
  }
  char buffer[400];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision_);
  if (r.ec != std::errc()) {
    out += ZXformatText(format_, {value});
    return;
  }
  out += prefix_;
  out.append(buffer, r.ptr);
  out += suffix_;
}

void ZXvalueFormat::Append(std::string& out, long long value) const {
  if (kind_ == Kind::Physical) return Append(out, static_cast<double>(value));
  if (!plain_) {
    out += ZXformatText(format_, {static_cast<std::int64_t>(value)});
    return;
  }
  char buffer[32];
  auto r = std::to_chars(buffer, buffer + sizeof buffer, value);
  out += prefix_;
  out.append(buffer, r.ptr);
  out += suffix_;
}
