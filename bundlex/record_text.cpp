#include "bundlex/record_text.h"

#include <bit>
#include <cstdint>
#include <cstring>

namespace bundlex {
namespace {

// "00" .. "99".
struct DigitPairs {
  char text[200];
  constexpr DigitPairs() : text() {
    for (int i = 0; i < 100; ++i) {
      text[2 * i] = static_cast<char>('0' + i / 10);
      text[2 * i + 1] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr DigitPairs kDigitPairs;

// The number of decimal digits of v: from its bit length (log10(2) is about
// 1233 / 4096), one less where v lies below the power of ten guessed (0
// has one digit).
int DecimalDigits(std::uint32_t v) {
  static constexpr std::uint32_t kPowers[] = {1,      10,      100,      1000,      10000,
                                              100000, 1000000, 10000000, 100000000, 1000000000};
  const int guess = ((32 - __builtin_clz(v | 1)) * 1233) >> 12;
  return guess + 1 - ((v | 1) < kPowers[guess]);
}

// Writes v in decimal at p; the end of the text.
char* PutUnsigned(char* p, std::uint32_t v) {
  char* const end = p + DecimalDigits(v);
  char* o = end;
  // Four digits at a time: their two pairs do not wait for each other.
  while (v >= 10000) {
    const std::uint32_t four = v % 10000;
    v /= 10000;
    o -= 4;
    std::memcpy(o, kDigitPairs.text + 2 * (four / 100), 2);
    std::memcpy(o + 2, kDigitPairs.text + 2 * (four % 100), 2);
  }
  while (v >= 100) {
    const std::uint32_t pair = v % 100;
    v /= 100;
    o -= 2;
    std::memcpy(o, kDigitPairs.text + 2 * pair, 2);
  }
  if (v >= 10) {
    o -= 2;
    std::memcpy(o, kDigitPairs.text + 2 * v, 2);
  } else {
    *--o = static_cast<char>('0' + v);
  }
  return end;
}

// "0000" .. "9999".
struct FourDigits {
  char text[10000][4];
  constexpr FourDigits() : text() {
    for (int i = 0; i < 10000; ++i) {
      text[i][0] = static_cast<char>('0' + i / 1000);
      text[i][1] = static_cast<char>('0' + i / 100 % 10);
      text[i][2] = static_cast<char>('0' + i / 10 % 10);
      text[i][3] = static_cast<char>('0' + i % 10);
    }
  }
};
constexpr FourDigits kFourDigits;

// A column of numbers from record to record (sample numbers, time stamps):
// neighbours mostly share all but their last four digits, so the text of
// the digits before those is kept from the number before (in a register's
// worth of bytes, copied whole) and only the last four are looked up.
class NumberColumn {
 public:
  // Writes value in decimal at p; the end of the text.
  char* Put(char* p, std::int32_t value) {
    // The sign on its own: a column of negative numbers (time stamps past
    // 2^31) keeps its digits as one of positive numbers does.
    std::uint32_t v = static_cast<std::uint32_t>(value);
    *p = '-';
    if (value < 0) {
      ++p;
      v = 0u - v;
    }
    if (v < 10000) return PutUnsigned(p, v);
    const std::uint32_t high = v / 10000;
    if (high != high_) [[unlikely]]
      Keep(high);
    std::memcpy(p, &highText_, 8);
    p += highLength_;
    std::memcpy(p, kFourDigits.text[v - high * 10000], 4);
    return p + 4;
  }

 private:
  void Keep(std::uint32_t high) {
    char text[16] = {};
    high_ = high;
    highLength_ = static_cast<int>(PutUnsigned(text, high) - text);
    std::memcpy(&highText_, text, 8);
  }

  std::uint32_t high_ = ~0u;    // the magnitude / 10000 whose text is kept
  std::uint64_t highText_ = 0;  // its text: at most six digits
  int highLength_ = 0;
};

std::int32_t Le32(const unsigned char* p) {
  return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                   std::uint32_t(p[3]) << 24);
}

// ",b0,b1,...,b7" for every byte value: the eight digital channels of a
// byte, bit 0 first.
struct BitTexts {
  char text[256][16];
  constexpr BitTexts() : text() {
    for (int v = 0; v < 256; ++v)
      for (int b = 0; b < 8; ++b) {
        text[v][2 * b] = ',';
        text[v][2 * b + 1] = ((v >> b) & 1) ? '1' : '0';
      }
  }
};
constexpr BitTexts kBitTexts;

// "," and the decimal text of every 16-bit value, in 8 bytes (the last one
// holds the length): a value is written with one 8-byte copy. Made by the
// compiler, so a run neither computes it nor faults in fresh pages for it.
struct ValueTexts {
  char text[65536][8];
  constexpr ValueTexts() : text() {
    for (int v = -32768; v <= 32767; ++v) {
      char* t = text[static_cast<std::uint16_t>(v)];
      int n = 0;
      t[n++] = ',';
      int m = v;
      if (m < 0) {
        t[n++] = '-';
        m = -m;
      }
      char digits[5] = {};
      int d = 0;
      do {
        digits[d++] = static_cast<char>('0' + m % 10);
        m /= 10;
      } while (m > 0);
      while (d > 0) t[n++] = digits[--d];
      t[7] = static_cast<char>(n);
    }
  }
};
constexpr ValueTexts kValueTexts;
// An entry read as one number has its length byte on top.
static_assert(std::endian::native == std::endian::little);

}  // namespace

size_t RecordLayout::RecordBytes() const {
  const size_t words = static_cast<size_t>(digital / 16 + (digital % 16 ? 1 : 0));
  return 8 + 2 * static_cast<size_t>(analogue) + 2 * words;
}

size_t RecordLayout::LongestText() const {
  // Two 32-bit numbers, 16-bit values, digits, the commas and the line end.
  return 11 + 1 + 11 + 7 * static_cast<size_t>(analogue) + 2 * static_cast<size_t>(digital) + 2;
}

size_t WriteRecordText(const RecordLayout& layout, const unsigned char* in, size_t records, char* out) {
  const size_t recordBytes = layout.RecordBytes();
  const int analogue = layout.analogue;
  const int digital = layout.digital;
  const int fullBytes = digital / 8;
  char* o = out;
  NumberColumn numbers, times;
  for (size_t n = 0; n < records; ++n, in += recordBytes) {
    o = numbers.Put(o, Le32(in));
    *o++ = ',';
    o = times.Put(o, Le32(in + 4));
    const unsigned char* v = in + 8;
    for (int i = 0; i < analogue; ++i, v += 2) {
      // The entry's eight bytes go out whole (its length byte is written
      // over by what follows); taken into a register once, so its length
      // comes with the same load.
      std::uint64_t text;
      std::memcpy(&text, kValueTexts.text[std::uint16_t(v[0]) | std::uint16_t(v[1]) << 8], 8);
      std::memcpy(o, &text, 8);
      o += text >> 56;
    }
    for (int b = 0; b < fullBytes; ++b, o += 16) std::memcpy(o, kBitTexts.text[v[b]], 16);
    for (int i = fullBytes * 8; i < digital; ++i) {
      *o++ = ',';
      *o++ = ((v[i >> 3] >> (i & 7)) & 1) ? '1' : '0';
    }
    *o++ = '\r';
    *o++ = '\n';
  }
  return static_cast<size_t>(o - out);
}

}  // namespace bundlex
