/*
 * Lets a reader fill a block through raw pointers into its narrow, bit or wide arrays, widening it
 * when values outgrow the compact form, and answers made-up and narrow extremes queries.
 */
#include "zentrix/records/zx_channel_data.h"

#include <algorithm>

#include "platform/base/pages.h"

ZXblockWriter::ZXblockWriter(ZXblock* block) : block_(block) {
  narrow_ = block->narrow.data();
  bits_ = block->bits.data();
  wide_ = block->data.data();
}

// False on allocation failure, block untouched; otherwise the first n values written move into
// data and the compact arrays and extremes are dropped.
bool ZXblockWriter::Widen(size_t n) {
  ZXblock& b = *block_;
  try {
    b.data.resize(static_cast<size_t>(b.count));
  } catch (const std::bad_alloc&) {
    return false;
  }
  for (size_t i = 0; i < n; ++i) b.data[i] = b.At(i);
  b.form = ZXform::wide;
  b.narrow = {};
  b.extremes = false;
  b.bits = {};
  narrow_ = nullptr;
  bits_ = nullptr;
  wide_ = b.data.data();
  return true;
}

void ZXblockWriter::ZeroBits() { std::fill(block_->bits.begin(), block_->bits.end(), std::uint64_t{0}); }

void ZXblockWriter::MakeBitsPresent(size_t from, size_t to) {
  // Words from/64 up to (to+63)/64: from 70, to 130 touches words 1 and 2.
  if (to > from) tqv::base::MakePagesPresent(bits_ + from / 64, bits_ + (to + 63) / 64);
}

bool ZXblock::MadeUp(size_t i) const {
  // madeUp must be sorted for binary_search.
  return !madeUp.empty() && std::binary_search(madeUp.begin(), madeUp.end(), static_cast<std::int32_t>(i));
}

void ZXnarrowExtremes(const std::int16_t* v, size_t n, std::int32_t& low, std::int32_t& high) {
  constexpr size_t kValuesAtOnce = 64;
  // Needs n of at least 1; blocks of 64 then the remainder.
  std::int16_t lo = v[0], hi = v[0];
  size_t i = 0;
  for (; i + kValuesAtOnce <= n; i += kValuesAtOnce) {
    std::int16_t l = lo, h = hi;
    for (size_t t = 0; t < kValuesAtOnce; ++t) {
      l = std::min(l, v[i + t]);
      h = std::max(h, v[i + t]);
    }
    lo = l;
    hi = h;
  }
  for (; i < n; ++i) {
    lo = std::min(lo, v[i]);
    hi = std::max(hi, v[i]);
  }
  low = lo;
  high = hi;
}
