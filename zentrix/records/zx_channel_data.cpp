#include "zentrix/records/zx_channel_data.h"

#include <algorithm>

ZXblockWriter::ZXblockWriter(ZXblock* block) : block_(block) {
  narrow_ = block->narrow.data();
  bits_ = block->bits.data();
  wide_ = block->data.data();
}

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
