// Value formats of the exports.
#include "zentrix/app/zx_value_format.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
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

namespace {

char* Put(char* out, std::string_view text) {
  const size_t n = std::min(text.size(), ZXvalueFormat::kMostText - 1);
  std::memcpy(out, text.data(), n);
  return out + n;
}

}  // namespace

namespace {

constexpr unsigned long long kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000};

constexpr char kPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// Writes the kCount lowest decimal digits of v, zeros in front.
template <int kCount>
inline char* Digits(char* out, unsigned long long v) {
  char* end = out + kCount;
  char* at = end;
  for (int left = kCount; left >= 2; left -= 2) {
    const unsigned d = static_cast<unsigned>(v % 100) * 2;
    v /= 100;
    *--at = kPairs[d + 1];
    *--at = kPairs[d];
  }
  if constexpr (kCount % 2 == 1) *--at = static_cast<char>('0' + v % 10);
  return end;
}

// The text "%.<precision>f" gives, computed exactly from the double's bits:
// mantissa x 10^precision, shifted by the exponent, rounded half to even
// as printf does. False when the result would not fit 63 bits (the caller
// then takes the general conversion). The precision is a constant of each
// instance, so that its divisions become multiplications.
// The decimal digits of v without leading zeros ("0" for 0).
inline char* Whole(char* out, unsigned long long v) {
  if (v < 10) {
    *out = static_cast<char>('0' + v);
    return out + 1;
  }
  if (v < 100) {
    std::memcpy(out, kPairs + v * 2, 2);
    return out + 2;
  }
  return std::to_chars(out, out + 24, v).ptr;
}

// q rounded by the remainder r of a division by 2^shift, half to even as
// printf does.
template <class T>
inline T RoundedShift(T n, int shift) {
  T q = n >> shift;
  const T r = n - (q << shift);
  const T half = static_cast<T>(1) << (shift - 1);
  if (r > half || (r == half && (q & 1))) ++q;
  return q;
}

template <int kPrecision>
bool FixedFastOf(double value, char*& out) {
  constexpr unsigned long long kScale = kPowers[kPrecision];
  unsigned long long bits;
  std::memcpy(&bits, &value, sizeof bits);
  const bool negative = bits >> 63;
  const int biased = static_cast<int>((bits >> 52) & 0x7FF);
  unsigned long long mantissa = bits & ((1ull << 52) - 1);
  if (biased == 0x7FF) return false;
  int exponent = biased == 0 ? -1074 : biased - 1075;
  if (biased != 0) mantissa |= 1ull << 52;
  // The same value with fewer bits: most values then fit 64-bit arithmetic.
  if (mantissa != 0) {
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
  }
  unsigned long long units;
  if (exponent < 0 && exponent > -64) {
    // A shift under 64 bits of the product (at most 83 bits) worked on its
    // two 64-bit halves: a full mantissa (a value worked out on decimals,
    // 0.01 x raw) takes this path too, which a general 128-bit shift took
    // several times as long for.
    const unsigned __int128 n = static_cast<unsigned __int128>(mantissa) * kScale;
    const unsigned long long low = static_cast<unsigned long long>(n), high = static_cast<unsigned long long>(n >> 64);
    const int shift = -exponent;
    if (high >> shift != 0) return false;
    units = (high << (64 - shift)) | (low >> shift);
    const unsigned long long rest = low & ((1ull << shift) - 1), half = 1ull << (shift - 1);
    if (units >> 63 != 0) return false;
    if (rest > half || (rest == half && (units & 1))) ++units;
    if (units >> 63 != 0) return false;
  } else {
    const unsigned __int128 n = static_cast<unsigned __int128>(mantissa) * kScale;
    if (exponent >= 0) {
      if (exponent >= 63 || n >> (63 - exponent) != 0) return false;
      units = static_cast<unsigned long long>(n << exponent);
    } else if (-exponent >= 120) {
      units = 0;  // far below the last digit
    } else {
      const unsigned __int128 q = RoundedShift(n, -exponent);
      if (q >> 63 != 0) return false;
      units = static_cast<unsigned long long>(q);
    }
  }
  if (negative) *out++ = '-';
  const unsigned long long whole = units / kScale;
  out = Whole(out, whole);
  if constexpr (kPrecision > 0) {
    *out++ = '.';
    out = Digits<kPrecision>(out, units - whole * kScale);
  }
  return true;
}

bool FixedFast(double value, int precision, char*& out) {
  switch (precision) {
    case 0: return FixedFastOf<0>(value, out);
    case 1: return FixedFastOf<1>(value, out);
    case 2: return FixedFastOf<2>(value, out);
    case 3: return FixedFastOf<3>(value, out);
    case 4: return FixedFastOf<4>(value, out);
    case 5: return FixedFastOf<5>(value, out);
    case 6: return FixedFastOf<6>(value, out);
    case 7: return FixedFastOf<7>(value, out);
    case 8: return FixedFastOf<8>(value, out);
    case 9: return FixedFastOf<9>(value, out);
    default: return false;
  }
}

}  // namespace

char* ZXvalueFormat::Write(char* out, double value) const {
  if (kind_ == Kind::Raw) return Write(out, static_cast<long long>(value));
  if (plain_ && std::isfinite(value)) {
    char* start = prefix_.empty() ? out : Put(out, prefix_);
    char* at = start;
    if (FixedFast(value, precision_, at)) return suffix_.empty() ? at : Put(at, suffix_);
    auto r = std::to_chars(start, out + kMostText - suffix_.size() - 1, value, std::chars_format::fixed, precision_);
    if (r.ec == std::errc()) return Put(r.ptr, suffix_);
  }
  return Put(out, ZXformatText(format_, {value}));
}

char* ZXvalueFormat::Write(char* out, long long value) const {
  if (kind_ == Kind::Physical) return Write(out, static_cast<double>(value));
  if (!plain_) return Put(out, ZXformatText(format_, {static_cast<std::int64_t>(value)}));
  char* start = Put(out, prefix_);
  auto r = std::to_chars(start, start + 32, value);
  return Put(r.ptr, suffix_);
}

void ZXvalueFormat::Append(std::string& out, double value) const {
  char buffer[kMostText];
  out.append(buffer, Write(buffer, value));
}

void ZXvalueFormat::Append(std::string& out, long long value) const {
  char buffer[kMostText];
  out.append(buffer, Write(buffer, value));
}
