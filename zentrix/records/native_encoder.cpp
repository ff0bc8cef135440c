#include "zentrix/records/native_encoder.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr int kMaxBlock = 256;
constexpr int kPlainRun = 20;

bool Fits16(std::int64_t v) { return v >= -32768 && v <= 32767; }

// The bytes of one block, gathered before they go to the output at once.
class BlockBytes {
 public:
  void PutWord(std::int32_t w) {
    bytes_[n_++] = static_cast<char>(w & 0xFF);
    bytes_[n_++] = static_cast<char>((w >> 8) & 0xFF);
  }
  void Head(int type, int count) {
    bytes_[n_++] = static_cast<char>(type);
    bytes_[n_++] = static_cast<char>(count - 1);
  }
  // Room for the next n bytes, which the caller writes.
  char* Extend(size_t n) {
    char* at = bytes_ + n_;
    n_ += n;
    return at;
  }
  void AppendTo(std::string& out) {
    out.append(bytes_, n_);
    n_ = 0;
  }

 private:
  char bytes_[2 + 2 * (kMaxBlock + 2)];
  size_t n_ = 0;
};

// Differences a block holds past its last: the fields that fill up its
// last word.
constexpr int kPadding = 3;

// The differences d[1..c], each cut to its low kBits bits, packed into the
// low 16 bits of words, the first in the lowest bits; the last word's unused
// places are 0 (d[c + 1 ..] is set to 0 for them). A little-endian word of
// fields is its bytes of fields in turn.
template <int kBits>
void PutPackedDifferences(BlockBytes& block, std::int32_t* d, int c) {
  constexpr int perWord = 16 / kBits, perByte = 8 / kBits;
  constexpr std::uint32_t mask = (std::uint32_t{1} << kBits) - 1;
  const int words = (c + perWord - 1) / perWord;
  std::fill(d + c + 1, d + 1 + words * perWord, 0);
  char* out = block.Extend(2 * static_cast<size_t>(words));
  for (int b = 0; b < 2 * words; ++b) {
    std::uint32_t byte = 0;
    for (int f = 0; f < perByte; ++f) byte |= (static_cast<std::uint32_t>(d[1 + b * perByte + f]) & mask) << (kBits * f);
    out[b] = static_cast<char>(byte);
  }
}

// A difference as a block keeps it: within +-100000 (only those that fit
// 4 or 8 bits are written).
std::int32_t Held(std::int64_t diff) { return static_cast<std::int32_t>(std::clamp<std::int64_t>(diff, -100000, 100000)); }

// Samples whose differences are worked out at once.
constexpr int kRun = 16;

// The differences of the samples x[0 .. kRun) from the sine (w0, w1) at
// the table positions of s[0 ..) and c[0 ..), into d; acc4 and acc8 are
// below 16 and 256 when every difference fits 4 and 8 bits. In 32 bits
// that wrap: the prediction of 16-bit words fits, and a sample whose true
// difference does not is never taken for one that fits (it differs from
// one by at least 2^31 - 2^17).
void RunOfDifferences(const std::int32_t* __restrict x, const std::int16_t* __restrict s,
                      const std::int16_t* __restrict c, std::int16_t w0, std::int16_t w1, std::int32_t* __restrict d,
                      std::uint32_t& acc4, std::uint32_t& acc8) {
  std::uint32_t a4 = 0, a8 = 0;
  for (int t = 0; t < kRun; ++t) {
    const std::int32_t predicted = (s[t] * w1 + c[t] * w0) / 16384;
    const std::uint32_t diff = static_cast<std::uint32_t>(x[t]) - static_cast<std::uint32_t>(predicted);
    d[t] = static_cast<std::int32_t>(diff);
    a4 |= diff + 8;
    a8 |= diff + 128;
  }
  acc4 = a4;
  acc8 = a8;
}

// Where the differences fit 4 and 8 bits so far: l2 and l3 are the last
// positions up to which all do, while in2 and in3.
struct Fitting {
  bool in2 = true, in3 = true;
  int l2 = 0, l3 = 0;

  // Goes on with the differences d[from .. to).
  void Add(const std::int32_t* d, int from, int to) {
    bool i2 = in2, i3 = in3;
    int a = l2, b = l3;
    for (int t = from; t < to && (i2 || i3); ++t) {
      if (i2 && d[t] >= -8 && d[t] <= 7) a = t; else i2 = false;
      if (i3 && d[t] >= -128 && d[t] <= 127) b = t; else i3 = false;
    }
    in2 = i2;
    in3 = i3;
    l2 = a;
    l3 = b;
  }
  // Goes on with the differences d[from .. to) of a run whose accumulated
  // acc4 and acc8 (RunOfDifferences) may cover differences before `from`
  // that fit as far as the run goes.
  void AddRun(const std::int32_t* d, int from, int to, std::uint32_t acc4, std::uint32_t acc8) {
    if ((acc4 < 16 || !in2) && (acc8 < 256 || !in3)) {
      if (in2) l2 = to - 1;
      if (in3) l3 = to - 1;
      return;
    }
    Add(d, from, to);
  }
  bool any() const { return in2 || in3; }
};

// The differences d[j] of the samples x[j] from the block's sine (w0, w1),
// j = 1 .. maxLen - 1, as far as they may go into the block: l2 and l3 are
// the last j up to which every difference fits 4 and 8 bits. A difference
// that fits neither may be left as it came (it is never written).
void Differences(const std::int32_t* x, int maxLen, const ZXnatTables& tables, bool doubled, std::int32_t w0,
                 std::int32_t w1, std::int32_t* d, int& l2, int& l3) {
  Fitting fit;
  int j = 1;
  if (!doubled && tables.s.size() >= static_cast<size_t>(kMaxBlock)) {
    const auto word0 = static_cast<std::int16_t>(w0), word1 = static_cast<std::int16_t>(w1);
    const auto run = [&](int from, std::uint32_t& acc4, std::uint32_t& acc8) {
      RunOfDifferences(x + from, tables.s.data() + from, tables.c.data() + from, word0, word1, d + from, acc4, acc8);
    };
    for (; j + kRun <= maxLen && fit.any(); j += kRun) {
      std::uint32_t acc4 = 0, acc8 = 0;
      run(j, acc4, acc8);
      fit.AddRun(d, j, j + kRun, acc4, acc8);
    }
    // The last samples: the run that ends with the block (it works out
    // again some that are known, to the same differences, which fit as far
    // as the block has come).
    if (j < maxLen && fit.any() && maxLen > kRun) {
      std::uint32_t acc4 = 0, acc8 = 0;
      run(maxLen - kRun, acc4, acc8);
      fit.AddRun(d, j, maxLen, acc4, acc8);
      j = maxLen;
    }
  }
  for (; j < maxLen && fit.any(); ++j) {
    const size_t k = doubled ? static_cast<size_t>(2 * j) : static_cast<size_t>(j);
    const std::int64_t diff = static_cast<std::int64_t>(x[j]) - tables.Predict(k, w0, w1);
    d[j] = Held(diff);
    fit.Add(d, j, j + 1);
  }
  l2 = fit.l2;
  l3 = fit.l3;
}

}  // namespace

void ZXnatEncodeAnalogue(const std::int32_t* x, size_t n, const ZXnatTables& tables, bool doubled, bool reducedBit,
                         std::string& out) {
  ZXnatEncodeAnalogueSome(x, n, true, tables, doubled, reducedBit, out);
}

size_t ZXnatEncodeAnalogueSome(const std::int32_t* x, size_t n, bool last, const ZXnatTables& tables, bool doubled,
                               bool reducedBit, std::string& out) {
  const int bit = reducedBit ? ZX_BLK_REDUCED : 0;
  const int quarter = tables.QuarterPeriod();
  const int j1 = doubled ? quarter / 2 : quarter;
  std::int32_t d[kMaxBlock + kPadding];
  BlockBytes block;
  size_t b = 0;
  // A block looks at no more than the next kMaxBlock samples.
  while (b < n && (last || n - b >= static_cast<size_t>(kMaxBlock))) {
    const int maxLen = static_cast<int>(std::min<size_t>(kMaxBlock, n - b));
    if (!Fits16(x[b])) {
      // Values beyond 16 bits go into plain blocks of sixteenths (the
      // writer gives an analogue channel a step with which its values fit;
      // a frequency channel's may still come here).
      int len = 1;
      while (len < maxLen && !Fits16(x[b + static_cast<size_t>(len)])) ++len;
      block.Head(ZX_BLK_PLAIN | ZX_BLK_X16 | bit, len);
      for (int j = 0; j < len; ++j) {
        std::int64_t v = x[b + static_cast<size_t>(j)];
        std::int64_t w = (v >= 0 ? v + 8 : v - 8) / 16;
        block.PutWord(static_cast<std::int32_t>(std::clamp<std::int64_t>(w, -32768, 32767)));
      }
      block.AppendTo(out);
      b += static_cast<size_t>(len);
      continue;
    }
    const std::int32_t w0 = x[b];
    std::int32_t w1 = 0;
    if (j1 >= 1 && j1 < maxLen) {
      size_t k = doubled ? static_cast<size_t>(2 * j1) : static_cast<size_t>(j1);
      if (k < tables.s.size() && tables.s[k] != 0) {
        std::int64_t v = (static_cast<std::int64_t>(x[b + static_cast<size_t>(j1)]) * 16384 -
                          static_cast<std::int64_t>(tables.c[k]) * w0) /
                         tables.s[k];
        w1 = static_cast<std::int32_t>(std::clamp<std::int64_t>(v, -32768, 32767));
      }
    }
    int l2 = 0, l3 = 0;
    Differences(x + b, maxLen, tables, doubled, w0, w1, d, l2, l3);
    int type, len;
    if (maxLen == 1) {
      type = ZX_BLK_PLAIN;
      len = 1;
    } else if (l2 >= std::min(16, maxLen - 1)) {
      type = ZX_BLK_DIFF4;
      len = l2 + 1;
    } else if (l3 >= std::min(8, maxLen - 1)) {
      type = ZX_BLK_DIFF8;
      len = l3 + 1;
    } else {
      type = ZX_BLK_PLAIN;
      len = 1;
      while (len < std::min(kPlainRun, maxLen) && Fits16(x[b + static_cast<size_t>(len)])) ++len;
    }
    block.Head(type | bit, len);
    const int c = len - 1;
    switch (type) {
      case ZX_BLK_PLAIN:
        for (int j = 0; j < len; ++j) block.PutWord(x[b + static_cast<size_t>(j)]);
        break;
      case ZX_BLK_DIFF4:
        block.PutWord(w0);
        block.PutWord(w1);
        PutPackedDifferences<4>(block, d, c);
        break;
      case ZX_BLK_DIFF8:
        block.PutWord(w0);
        block.PutWord(w1);
        PutPackedDifferences<8>(block, d, c);
        break;
    }
    block.AppendTo(out);
    b += static_cast<size_t>(len);
  }
  return b;
}

namespace {

// The 8 x 8 bits of x transposed: bit j of byte i goes to bit i of byte j.
std::uint64_t Transposed(std::uint64_t x) {
  x = (x & 0xAA55AA55AA55AA55u) | ((x & 0x00AA00AA00AA00AAu) << 7) | ((x >> 7) & 0x00AA00AA00AA00AAu);
  x = (x & 0xCCCC3333CCCC3333u) | ((x & 0x0000CCCC0000CCCCu) << 14) | ((x >> 14) & 0x0000CCCC0000CCCCu);
  x = (x & 0xF0F0F0F00F0F0F0Fu) | ((x & 0x00000000F0F0F0F0u) << 28) | ((x >> 28) & 0x00000000F0F0F0F0u);
  return x;
}

// The 8 x 8 bytes of rows[0 .. 8) transposed: byte j of row i goes to byte
// i of row j (blocks of 4, 2 and 1 bytes change places across the
// diagonal in turn).
void TransposedBytes(std::uint64_t* rows) {
  struct Round {
    unsigned shift;
    size_t step;
    std::uint64_t keep;
  };
  constexpr Round kRounds[] = {{32, 4, 0x00000000FFFFFFFFu}, {16, 2, 0x0000FFFF0000FFFFu}, {8, 1, 0x00FF00FF00FF00FFu}};
  for (const Round& round : kRounds)
    for (size_t i = 0; i < 8; ++i) {
      if (i & round.step) continue;
      const std::uint64_t t = ((rows[i] >> round.shift) ^ rows[i + round.step]) & round.keep;
      rows[i] ^= t << round.shift;
      rows[i + round.step] ^= t;
    }
}

}  // namespace

void ZXnatDigitalWords(const std::uint64_t* bits, size_t channels, size_t stride, size_t n, std::uint16_t* words) {
  channels = std::min<size_t>(channels, 16);
  // 64 samples at a time: the words of channels 7 - r and 15 - r as rows r
  // of two 8 x 8 byte matrices, which transposed give the eight channels'
  // bytes of each eight samples (byte r: channel 7 - r or 15 - r), and
  // these, their bits transposed, each sample's high and low byte.
  for (size_t q = 0; q * 64 < n; ++q) {
    std::uint64_t high[8], low[8];
    for (size_t r = 0; r < 8; ++r) {
      high[r] = 7 - r < channels ? bits[(7 - r) * stride + q] : 0;
      low[r] = 15 - r < channels ? bits[(15 - r) * stride + q] : 0;
    }
    TransposedBytes(high);
    TransposedBytes(low);
    for (size_t b = 0; b < 8; ++b) {
      const size_t j = q * 64 + 8 * b;
      if (j >= n) break;
      const std::uint64_t h = Transposed(high[b]), l = Transposed(low[b]);
      for (size_t t = 0; t < 8 && j + t < n; ++t)
        words[j + t] = static_cast<std::uint16_t>(((h >> (8 * t)) & 0xFF) << 8 | ((l >> (8 * t)) & 0xFF));
    }
  }
}

void ZXnatEncodeDigital(const std::uint16_t* words, size_t count, bool reducedBit, std::string& out) {
  ZXnatEncodeDigitalSome(words, count, true, reducedBit, out);
}

size_t ZXnatEncodeDigitalSome(const std::uint16_t* words, size_t count, bool last, bool reducedBit,
                              std::string& out) {
  const int bit = reducedBit ? ZX_BLK_REDUCED : 0;
  size_t i = 0;
  while (i < count) {
    size_t len = 1;
    while (i + len < count && len < 255 && words[i + len] == words[i]) ++len;
    // A run that reaches the end of what was given may go on in the next words.
    if (!last && i + len == count && len < 255) break;
    BlockBytes block;
    block.Head(ZX_BLK_CONST | bit, static_cast<int>(len));
    block.PutWord(words[i]);
    block.AppendTo(out);
    i += len;
  }
  return i;
}
