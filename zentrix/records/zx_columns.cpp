// The stretches of a view: every position read in pieces through the
// channel's reader with step 1 and folded into the stretch it belongs to.
#include "zentrix/records/zx_columns.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <vector>

#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_types.h"

namespace {

// Positions read at a time (the reader's buffers stay in the caches).
constexpr int kPiece = 1 << 14;

// A stretch being folded: its values so far and where its extremes lie.
struct Fold {
  bool open = false;
  ZXcolumn column;
  long long lowAt = 0, highAt = 0;

  void Start(int value, long long at) {
    open = true;
    column = ZXcolumn{value, value, value, value, false};
    lowAt = highAt = at;
  }
  ZXcolumn Close() {
    open = false;
    column.highFirst = highAt < lowAt;
    return column;
  }
};

// Folds the n > 0 analogue values v of positions at, at + 1, ... into f.
void FoldValues(const int* v, int n, long long at, Fold& f) {
  if (!f.open) f.Start(v[0], at);
  int lo = v[0], hi = v[0];
  for (int i = 1; i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  // Only a new extreme is looked for again, from the start: the first place it is met.
  if (lo < f.column.low) {
    f.column.low = lo;
    f.lowAt = at + (std::find(v, v + n, lo) - v);
  }
  if (hi > f.column.high) {
    f.column.high = hi;
    f.highAt = at + (std::find(v, v + n, hi) - v);
  }
  f.column.last = v[n - 1];
}

int Bit(const std::uint64_t* bits, int i) { return static_cast<int>((bits[i >> 6] >> (i & 63)) & 1); }

// The first of the bits [a, b) of the words that is `value`; -1 when none is.
int FirstBit(const std::uint64_t* bits, int a, int b, int value) {
  for (int w = a >> 6; w <= (b - 1) >> 6; ++w) {
    const std::uint64_t word = value ? bits[w] : ~bits[w];
    const int from = std::max(a, w << 6) - (w << 6), to = std::min(b, (w + 1) << 6) - (w << 6);
    const std::uint64_t below = to == 64 ? ~std::uint64_t{0} : (std::uint64_t{1} << to) - 1;
    const std::uint64_t found = word & below & ~((std::uint64_t{1} << from) - 1);
    if (found != 0) return (w << 6) + std::countr_zero(found);
  }
  return -1;
}

// Folds the digital values of bits [a, b) (positions at + a, ...) into f.
void FoldBits(const std::uint64_t* bits, int a, int b, long long at, Fold& f) {
  if (!f.open) f.Start(Bit(bits, a), at + a);
  if (f.column.low == 1) {
    if (const int i = FirstBit(bits, a, b, 0); i >= 0) {
      f.column.low = 0;
      f.lowAt = at + i;
    }
  }
  if (f.column.high == 0) {
    if (const int i = FirstBit(bits, a, b, 1); i >= 0) {
      f.column.high = 1;
      f.highAt = at + i;
    }
  }
  f.column.last = Bit(bits, b - 1);
}

// Walks the stretches a piece at a time: read(position, count, got) reads
// up to count values from position and gives how many it got; fold(from,
// to, position of from) folds values [from, to) of the piece.
template <class Read, class FoldPart>
int Walk(int first, const int* ends, int count, int& delivered, ZXcolumn* out, Read read, FoldPart fold) {
  delivered = 0;
  if (count <= 0 || ends == nullptr || out == nullptr) return ZX_OK;
  Fold f;
  long long pos = std::max(first, 1);
  if (ends[0] <= pos) return ZX_ERR_ARG;
  int k = 0;
  while (k < count) {
    const long long want = std::min<long long>(kPiece, ends[count - 1] - pos);
    if (want <= 0) break;
    int got = 0;
    const int rc = read(static_cast<int>(pos), static_cast<int>(want), got);
    if (rc != ZX_OK) return rc;
    int i = 0;
    while (i < got && k < count) {
      const int stop = static_cast<int>(std::min<long long>(got, ends[k] - pos));
      if (stop > i) fold(i, stop, pos, f);
      i = std::max(i, stop);
      if (pos + i >= ends[k]) {
        out[k++] = f.Close();
        delivered = k;
      }
    }
    pos += got;
    if (got < want) break;  // the time axis ends
  }
  if (f.open && k < count) {
    out[k] = f.Close();
    delivered = k + 1;
  }
  return ZX_OK;
}

}  // namespace

int ZXanaGetColumns(int setNumber, int channel, int first, const int* ends, int count, int& delivered,
                    ZXcolumn* out) {
  std::vector<int> values(kPiece);
  return Walk(
      first, ends, count, delivered, out,
      [&](int pos, int want, int& got) {
        return ZXanaGetRaw(setNumber, channel, pos, want, 1, got, values.data(), nullptr);
      },
      [&](int from, int to, long long pos, Fold& f) { FoldValues(values.data() + from, to - from, pos + from, f); });
}

int ZXdigGetColumns(int setNumber, int channel, int first, const int* ends, int count, int& delivered,
                    ZXcolumn* out) {
  std::vector<std::uint64_t> bits((kPiece + 63) / 64);
  return Walk(
      first, ends, count, delivered, out,
      [&](int pos, int want, int& got) { return ZXdigGetBits(setNumber, channel, pos, want, got, bits.data()); },
      [&](int from, int to, long long pos, Fold& f) { FoldBits(bits.data(), from, to, pos, f); });
}
