/*
 * Keeps the analogue and digital channels of loaded records in two lists of the shared record
 * store, adds sample blocks to them and serves samples back on the record's time axis. A channel
 * is found by record id and index, or by set number and channel through the store's ChannelOf.
 * Stream walks a channel's blocks in order, placing each block, with its repeats and its own rate,
 * after the previous one. GetRaw adds the record's lead and trail padding around them. The
 * analogue readers turn raw units into physical values with the channel and record scales and with
 * the offset split into whole raw units and a remainder.
 */
#include "zentrix/records/zx_channel.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <list>
#include <memory>
#include <new>

#include "platform/base/pages.h"
#include "zentrix/records/record_store.h"
#include "zentrix/records/zx_str.h"

namespace {

// std::list keeps each element in place when others are added or erased, so a channel pointer from
// New or Lookup stays valid until that channel itself is freed.
std::list<ZXanaChan>& AnaList() { return ZXstore().anaChannels; }
std::list<ZXdigChan>& DigList() { return ZXstore().digChannels; }

// A linear search: the first channel of the record with that index wins.
template <class Chan>
Chan* Lookup(std::list<Chan>& list, int recordId, int index) {
  for (auto& c : list)
    if (c.recordId == recordId && c.index == index) return &c;
  return nullptr;
}

// Finds or creates: a non-negative number that a channel of the record already has returns that
// channel. A new channel goes to the front with index one more than the record's channel count,
// its number defaulting to that index. Its name is built as prefix, record id and index, such as
// "A3:3" for record 3's third analogue channel.
template <class Chan>
int New(std::list<Chan>& list, int recordId, int number, const char* prefix, Chan*& out) {
  int have = 0;
  for (auto& c : list) {
    if (c.recordId != recordId) continue;
    if (number >= 0 && c.number == number) {
      out = &c;
      return ZX_OK;
    }
    ++have;
  }
  try {
    list.push_front(Chan{});
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  Chan& c = list.front();
  c.recordId = recordId;
  c.index = have + 1;
  c.number = number < 0 ? c.index : number;
  char name[40];
  std::snprintf(name, sizeof name, "%s%d:%d", prefix, recordId, c.index);
  c.name = name;
  out = &c;
  return ZX_OK;
}

// The vector holds count values plus room extra zeros. A failed allocation still appends the
// block, marked invalid, so the failure is remembered: Stream::bad then makes every GetRaw of the
// channel return ZX_ERR_MEMORY.
int AddBlock(std::vector<ZXblock>& blocks, int rate, int count, int repeat, int flag, int room,
             std::int32_t*& data) {
  data = nullptr;
  ZXblock b;
  b.count = count < 0 ? 0 : count;
  b.rate = rate;
  b.repeat = repeat;
  b.flag = flag;
  try {
    b.data.assign(static_cast<size_t>(b.count) + static_cast<size_t>(room < 0 ? 0 : room), 0);
    b.valid = 1;
  } catch (const std::bad_alloc&) {
    b.valid = 0;
    b.data.clear();
  }
  try {
    blocks.push_back(std::move(b));
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  if (!blocks.back().valid) return ZX_ERR_MEMORY;
  data = blocks.back().data.data();
  return ZX_OK;
}

// Rounds up to whole 64-bit words: 64 values take 1 word, 65 take 2.
size_t WordsOf(int count) { return (static_cast<size_t>(count) + 63) / 64; }

// A block of count values in compact form.
int AddCompactBlock(std::vector<ZXblock>& blocks, int rate, int count, ZXform form, ZXblockWriter& writer) {
  ZXblock b;
  b.count = count < 0 ? 0 : count;
  b.rate = rate;
  b.repeat = 1;
  b.flag = 1;
  b.form = form;
  // Failure follows the rule of AddBlock: an invalid block is appended and ZX_ERR_MEMORY returned.
  // The writer points at the vector's last element, so a later append to the same channel may move
  // the block away from it.
  try {
    if (form == ZXform::narrow)
      b.narrow.Make(static_cast<size_t>(b.count));
    else
      b.bits.Make(WordsOf(b.count));
    b.valid = 1;
  } catch (const std::bad_alloc&) {
    b.valid = 0;
  }
  try {
    blocks.push_back(std::move(b));
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  if (!blocks.back().valid) return ZX_ERR_MEMORY;
  writer = ZXblockWriter(&blocks.back());
  return ZX_OK;
}

// Returns ZX_ERR_MEMORY, the code the lookups also use, when no channel matches.
template <class Chan>
int Free(std::list<Chan>& list, int recordId, int index) {
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (it->recordId == recordId && it->index == index) {
      list.erase(it);
      return ZX_OK;
    }
  }
  return ZX_ERR_MEMORY;
}

// Matches on the channel number, not the index, and gives the first match's index.
template <class Chan>
int IndexOf(std::list<Chan>& list, int recordId, int number, int& index) {
  for (auto& c : list) {
    if (c.recordId == recordId && c.number == number) {
      index = c.index;
      return ZX_OK;
    }
  }
  return ZX_ERR_MEMORY;
}

// Values worked out 64 at a time (loops the compiler turns into vector
// instructions).
constexpr size_t kValuesAtOnce = 64;

// values[i] = from[i] + add for n values, cut to int as the sum in 64 bits
// would be (the low 32 bits of the sum are those of the 32-bit sum).
void Widen(const std::int16_t* __restrict from, size_t n, std::int64_t add, int* __restrict values) {
  // The sum is done in unsigned 32 bits, where overflow wraps: from -1 with add 5 gives 0xFFFFFFFF
  // + 5 = 4. Full groups of 64 run first, then the rest one by one.
  const auto a = static_cast<std::uint32_t>(add);
  size_t i = 0;
  for (; i + kValuesAtOnce <= n; i += kValuesAtOnce)
    for (size_t t = 0; t < kValuesAtOnce; ++t) values[i + t] = static_cast<int>(static_cast<std::uint32_t>(from[i + t]) + a);
  for (; i < n; ++i) values[i] = static_cast<int>(static_cast<std::uint32_t>(from[i]) + a);
}

// Sequential reader of one channel's blocks on the record's time axis.
class Stream {
 public:
  // Each block becomes a span of record-rate samples, len = record rate * count / block rate,
  // repeated times times. At record rate 1000, a block of 250 values at 500 spans 500 samples, or
  // 499 with flag 0, since the rates differ. The next span starts where this one ends, after len *
  // times samples.
  Stream(const std::vector<ZXblock>& blocks, const ZXrecord& rec, std::int64_t dc)
      : blocks_(blocks), rate_(rec.rate), dc_(dc) {
    std::int64_t start = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
      const ZXblock& b = blocks[i];
      std::int64_t len = b.rate > 0 ? static_cast<std::int64_t>(rate_) * b.count / b.rate : 0;
      if (b.rate != rate_ && b.flag == 0 && len > 0) --len;
      std::int64_t times = std::max(1, b.repeat);
      spans_.push_back(Span{i, start, len, times});
      start += len * times;
    }
  }

  // One invalid block makes the whole channel unreadable.
  bool bad() const {
    for (auto& b : blocks_)
      if (!b.valid) return true;
    return false;
  }

  // Copies up to max recorded samples from a block at the current rate,
  // starting at offset o; returns how many (0 when the offset is not in
  // such a block).
  std::int64_t Run(std::int64_t o, std::int64_t max, bool analogue, int* values, int* flags) {
    std::int64_t oo = 0;
    // RunAt has already cut max to what the block holds from oo, so all n values lie inside it.
    const ZXblock* found = RunAt(o, max, oo);
    if (found == nullptr) return 0;
    const ZXblock& b = *found;
    const std::int64_t n = max;
    const std::int64_t add = analogue ? dc_ : 0;
    switch (b.form) {
      case ZXform::narrow:
        Widen(b.narrow.data() + oo, static_cast<size_t>(n), add, values);
        break;
      case ZXform::bits: {
        const std::uint64_t* words = b.bits.data();
        for (std::int64_t i = 0; i < n; ++i) {
          const auto at = static_cast<size_t>(oo + i);
          values[i] = static_cast<int>(((words[at >> 6] >> (at & 63)) & 1) + add);
        }
        break;
      }
      default: {
        const std::int32_t* src = b.data.data() + oo;
        for (std::int64_t i = 0; i < n; ++i) values[i] = static_cast<int>(src[i] + add);
      }
    }
    // madeUp holds sorted offsets into the block, and lower_bound starts at the first one inside
    // [oo, oo + n).
    if (flags) {
      for (std::int64_t i = 0; i < n; ++i) flags[i] = 0;
      // Samples the file marks as missing were made up by the reader.
      for (auto at = std::lower_bound(b.madeUp.begin(), b.madeUp.end(), oo); at != b.madeUp.end() && *at < oo + n; ++at)
        flags[*at - oo] = 1;
    }
    return n;
  }

  // Copies exactly n recorded samples of a block in the bits form at the
  // current rate, starting at offset o, into bits (sample k in bit k % 64
  // of word k / 64; the last word's unused bits 0); false when they do not
  // all lie in such a block.
  bool Bits(std::int64_t o, std::int64_t n, std::uint64_t* bits) {
    std::int64_t oo = 0, have = n;
    const ZXblock* found = RunAt(o, have, oo);
    // The call also fails when the block holds fewer than n samples from oo, because all n must
    // come from one bits block.
    if (found == nullptr || have < n || found->form != ZXform::bits) return false;
    const auto& words = found->bits;
    const auto from = static_cast<size_t>(oo >> 6);
    // A start not on a word boundary shifts the words: from oo = 70, each output word takes bits 6
    // to 63 of word 1 and bits 0 to 5 of word 2.
    const auto shift = static_cast<unsigned>(oo & 63);
    const auto count = static_cast<size_t>((n + 63) / 64);
    for (size_t q = 0; q < count; ++q) {
      std::uint64_t w = words[from + q] >> shift;
      // The bound keeps the last word from reading past the block, and its missing high bits stay
      // 0.
      if (shift != 0 && from + q + 1 < words.size()) w |= words[from + q + 1] << (64 - shift);
      bits[q] = w;
    }
    // The unused high bits of the last word are cleared: n = 70 keeps only the low 6 bits of word
    // 1.
    if (n % 64 != 0) bits[count - 1] &= (std::uint64_t{1} << (n % 64)) - 1;
    return true;
  }

  // The block at the current rate whose recorded samples hold offset o,
  // with the offset into it (oo) and max cut to the samples it holds from
  // there; null when the offset is not in such a block.
  const ZXblock* RunAt(std::int64_t o, std::int64_t& max, std::int64_t& oo) {
    if (o < 0) return nullptr;
    // cur_ is kept between calls, so reading forward resumes where the last call stopped. Any step
    // back restarts the walk at the first span.
    if (cur_ >= spans_.size() || o < spans_[cur_].start) cur_ = 0;
    while (cur_ < spans_.size() && o >= spans_[cur_].start + spans_[cur_].len * spans_[cur_].times) ++cur_;
    if (cur_ >= spans_.size()) return nullptr;
    const Span& s = spans_[cur_];
    const ZXblock& b = blocks_[s.block];
    // Only blocks at the record's rate are copied as runs; blocks at other rates are read through
    // At.
    if (s.len <= 0 || b.rate != rate_) return nullptr;
    // Repeats read the same stored values: with start 100, len 50 and times 2, offset 160 is oo 10
    // of the block.
    oo = (o - s.start) % s.len;
    // max shrinks to what is left of the span and of the stored values: with oo 10 and len 50, at
    // most 40.
    max = std::min<std::int64_t>({max, s.len - oo, static_cast<std::int64_t>(b.count) - oo});
    return max > 0 ? &b : nullptr;
  }

  // Raw value (dc added) at a 0-based offset into the recording; made-up
  // is set for values between the samples of a slower block and beyond
  // the data.
  std::int64_t At(std::int64_t o, bool analogue, bool& madeUp) {
    madeUp = true;
    if (o < 0) return 0;
    if (cur_ >= spans_.size() || o < spans_[cur_].start) cur_ = 0;
    while (cur_ < spans_.size() && o >= spans_[cur_].start + spans_[cur_].len * spans_[cur_].times) ++cur_;
    if (cur_ >= spans_.size()) return 0;
    const Span& s = spans_[cur_];
    if (s.len <= 0) return 0;
    const ZXblock& b = blocks_[s.block];
    std::int64_t oo = (o - s.start) % s.len;
    // The stored index is oo scaled to the block's rate. At record rate 1000 and block rate 500,
    // oo 3 gives num 1500 and i 1 with 500 left over, so the position falls between values 1 and
    // 2.
    std::int64_t num = static_cast<std::int64_t>(b.rate) * oo;
    std::int64_t i = num / rate_;
    if (i >= b.count) return 0;
    std::int64_t x = b.At(static_cast<size_t>(i));
    // With no remainder the position is a stored value, and that value's own made-up mark becomes
    // madeUp.
    if (num % rate_ == 0) {
      madeUp = b.MadeUp(static_cast<size_t>(i));
      return analogue ? x + dc_ : x;
    }
    // Between stored values a digital channel holds the earlier value. An analogue one takes the
    // mean with the next value, which at a block's end is the next block's first value, or the
    // same value when there is none. madeUp stays true.
    if (!analogue) return x;
    std::int64_t next = x;
    if (i + 1 < b.count) {
      next = b.At(static_cast<size_t>(i + 1));
    } else if (s.block + 1 < blocks_.size() && blocks_[s.block + 1].count > 0 && blocks_[s.block + 1].valid) {
      next = blocks_[s.block + 1].At(0);
    }
    return (x + dc_ + next + dc_) / 2;
  }

 private:
  // One block's place on the time axis: start offset, length per repeat and number of repeats.
  struct Span {
    size_t block;
    std::int64_t start, len, times;
  };
  const std::vector<ZXblock>& blocks_;
  int rate_;
  std::int64_t dc_;
  std::vector<Span> spans_;
  size_t cur_ = 0;
};

// Positions are 1-based over lead padding, samples and trail padding. Padding positions, and
// positions the blocks do not reach, are given as 0 with flag 1. A record without a rate, or a
// channel with an invalid block, returns ZX_ERR_MEMORY.
int GetRaw(const std::vector<ZXblock>& blocks, const ZXrecord& rec, std::int64_t dc, bool analogue, int first,
           int count, int step, int& delivered, int* values, int* flags) {
  delivered = 0;
  if (step < 1) step = 1;
  if (first < 1) first = 1;
  if (rec.rate <= 0) return ZX_ERR_MEMORY;
  Stream stream(blocks, rec, dc);
  if (stream.bad()) return ZX_ERR_MEMORY;
  const std::int64_t lead = rec.leadPad;
  const std::int64_t samples = rec.sampleCount;
  const std::int64_t total = lead + samples + rec.trailPad;
  std::int64_t reference = 0;
  bool haveReference = false;
  std::int64_t pos = first;
  for (int k = 0; k < count && pos <= total; ++k, pos += step) {
    // With step 1 inside the data, whole runs are copied at once. Run returns 0 for a block at
    // another rate, which falls through to one value at a time.
    if (step == 1 && pos > lead && pos <= lead + samples) {
      // The run is bounded by what is left of count and by the last sample, so it never reaches
      // into the trail padding.
      std::int64_t n = stream.Run(pos - lead - 1, std::min<std::int64_t>(count - k, lead + samples - pos + 1), analogue,
                                  values + k, flags ? flags + k : nullptr);
      if (n > 0) {
        k += static_cast<int>(n) - 1;
        pos += n - 1;
        delivered += static_cast<int>(n);
        continue;
      }
    }
    int v = 0, f = 1;
    if (pos > lead && pos <= lead + samples) {
      std::int64_t o = pos - lead - 1;
      bool madeUp = false;
      std::int64_t x = stream.At(o, analogue, madeUp);
      // Digital channels, and every channel at step 1, take the value at the position as it is.
      if (step == 1 || !analogue) {
        v = static_cast<int>(x);
        f = madeUp ? 1 : 0;
      } else {
        // Keep the extreme: among the positions of this step the value
        // farthest from the last value given.
        if (!haveReference) {
          reference = x;
          haveReference = true;
        }
        std::int64_t best = x;
        std::int64_t bestDist = std::llabs(x - reference);
        // Example: last value given 10, step 3, values 12, 3 and 9 are 2, 7 and 1 away, so 3 is
        // given and becomes the next reference. The search stops at the last sample.
        for (int j = 1; j < step && o + j < samples; ++j) {
          bool m2 = false;
          std::int64_t y = stream.At(o + j, analogue, m2);
          std::int64_t dist = std::llabs(y - reference);
          if (dist > bestDist) {
            best = y;
            bestDist = dist;
          }
        }
        v = static_cast<int>(best);
        f = 1;
        reference = best;
      }
    }
    values[k] = v;
    if (flags) flags[k] = f;
    ++delivered;
  }
  return ZX_OK;
}

// bits must hold (count + 63) / 64 words, and the k-th requested position lands in bit k % 64 of
// word k / 64.
int GetBits(const std::vector<ZXblock>& blocks, const ZXrecord& rec, int first, int count, int& delivered,
            std::uint64_t* bits) {
  delivered = 0;
  if (count <= 0) return ZX_OK;
  // The usual case: every position a recorded sample of one block of bits.
  if (first >= 1 && rec.rate > 0) {
    Stream stream(blocks, rec, 0);
    const std::int64_t o = first - 1 - static_cast<std::int64_t>(rec.leadPad);
    // The fast path is taken only when every requested position is a recorded sample of one bits
    // block at the record's rate.
    if (!stream.bad() && o >= 0 && o + count <= rec.sampleCount && stream.Bits(o, count, bits)) {
      delivered = count;
      return ZX_OK;
    }
  }
  // Any other, value by value.
  std::vector<int> values(static_cast<size_t>(count));
  // Other cases (padding, other block forms, spans over several blocks) go through GetRaw and pack
  // each nonzero value as a 1 bit. Words past what was delivered stay 0.
  const int rc = GetRaw(blocks, rec, 0, false, first, count, 1, delivered, values.data(), nullptr);
  std::fill(bits, bits + (count + 63) / 64, std::uint64_t{0});
  for (int k = 0; k < delivered; ++k)
    bits[k / 64] |= static_cast<std::uint64_t>(values[static_cast<size_t>(k)] != 0) << (k % 64);
  return rc;
}

// The physical value of one raw unit, as the decimals the scales stand for:
// a single-precision scale is the shortest decimal that reads back as it
// (0.01f is 0.01), and so is a record scale that is a single-precision
// value widened; so 20000 raw units of 0.01 are 200, not 199.9999955.
double PhysicalFactor(const ZXanaChan& c, const ZXrecord& rec) {
  const float single = static_cast<float>(rec.scale);
  // A record scale that equals a float widened is read as that float's decimal; any other is used
  // as it is.
  const double record = static_cast<double>(single) == rec.scale ? ZXdecimalOf(single) : rec.scale;
  return ZXdecimalOf(c.scale) * record;
}

// The channel's offset in raw units, rounded to the nearest (halves away
// from zero): an offset of 50 on raw units of 0.001 (single precision,
// 0.0010000000475) is 50000 of them, not the 49999 cutting off the
// fraction of 49999.9998 gave (raw 0 read as 49.999 for 50.000). Worked
// out on the decimals the scales stand for, as the values are.
std::int64_t DcOf(const ZXanaChan& c, const ZXrecord& rec) {
  if (c.dcOffset == 0) return 0;
  double f = PhysicalFactor(c, rec);
  // A zero scale or zero factor gives no raw offset, so OffsetLeft then carries the whole offset.
  if (c.scale == 0 || rec.scale == 0 || !std::isfinite(f) || f == 0) return 0;
  double dc = c.dcOffset / f;
  // Offsets beyond 1e15 raw units are dropped rather than converted, which keeps the rounded
  // result inside int64.
  if (!std::isfinite(dc) || std::fabs(dc) > 1e15) return 0;
  return static_cast<std::int64_t>(std::llround(dc));
}

// What the offset in raw units leaves of the channel's offset (an offset
// that is no whole number of raw units), added to each physical value so
// that a value reads as the file gives it: a x raw + b.
double OffsetLeft(const ZXanaChan& c, const ZXrecord& rec) {
  if (c.dcOffset == 0) return 0.0;
  // Example: an offset of 0.0125 on raw units of 0.01 is 1.25 units, rounded to 1, leaving 0.0125
  // - 0.01 = 0.0025 to add to each value.
  const double left = c.dcOffset - static_cast<double>(DcOf(c, rec)) * PhysicalFactor(c, rec);
  return std::isfinite(left) ? left : 0.0;
}

}  // namespace

// An existing channel with the same number is returned instead of a new one, as in New.
int ZXanaNew(int recordId, int number, ZXanaChan*& out) { return New(AnaList(), recordId, number, "A", out); }
int ZXdigNew(int recordId, int number, ZXdigChan*& out) { return New(DigList(), recordId, number, "D", out); }

int ZXanaAddBlock(ZXanaChan* chan, int rate, int count, int repeat, int flag, std::int32_t*& data, int room) {
  if (chan == nullptr) return ZX_ERR_ARG;
  return AddBlock(chan->blocks, rate, count, repeat, flag, room, data);
}

int ZXdigAddBlock(ZXdigChan* chan, int rate, int count, int repeat, int flag, std::int32_t*& data, int room) {
  if (chan == nullptr) return ZX_ERR_ARG;
  return AddBlock(chan->blocks, rate, count, repeat, flag, room, data);
}

int ZXanaAddCompactBlock(ZXanaChan* chan, int rate, int count, ZXblockWriter& writer) {
  if (chan == nullptr) return ZX_ERR_ARG;
  return AddCompactBlock(chan->blocks, rate, count, ZXform::narrow, writer);
}

int ZXdigAddCompactBlock(ZXdigChan* chan, int rate, int count, ZXblockWriter& writer) {
  if (chan == nullptr) return ZX_ERR_ARG;
  return AddCompactBlock(chan->blocks, rate, count, ZXform::bits, writer);
}

// All blocks share one zeroed allocation, cut into one part per channel. Every pointer is checked
// before anything is allocated, so a null channel changes nothing.
int ZXaddCompactBlocks(const std::vector<ZXanaChan*>& ana, const std::vector<ZXdigChan*>& dig, int rate, int count,
                       std::vector<ZXblockWriter>& writers) {
  for (const ZXanaChan* chan : ana)
    if (chan == nullptr) return ZX_ERR_ARG;
  for (const ZXdigChan* chan : dig)
    if (chan == nullptr) return ZX_ERR_ARG;
  // A negative count gives empty blocks.
  const size_t n = static_cast<size_t>(std::max(count, 0));
  // Each channel's part begins at a cache line of its own.
  constexpr size_t kLine = 64;
  const auto lineUp = [](size_t bytes) { return (bytes + kLine - 1) / kLine * kLine; };
  // At 1000 values, an analogue part is 2000 bytes rounded up to 2048, and a digital part is 16
  // words, 128 bytes.
  const size_t anaBytes = lineUp(n * sizeof(std::int16_t));
  const size_t digBytes = lineUp(WordsOf(static_cast<int>(n)) * sizeof(std::uint64_t));
  const size_t total = anaBytes * ana.size() + digBytes * dig.size();
  // A large room begins at a large page (calloc: untouched pages, zeros
  // without a pass that writes them).
  const size_t align = total >= tqv::base::kLargePageBytes ? tqv::base::kLargePageBytes : kLine;
  // The align extra bytes leave room to move at up to the next multiple of align inside the
  // allocation.
  void* raw = std::calloc(total + align, 1);
  if (raw == nullptr) return ZX_ERR_MEMORY;
  std::shared_ptr<void> room;
  try {
    room = std::shared_ptr<void>(raw, [](void* p) { std::free(p); });
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;  // the room is freed
  }
  auto* at = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(raw) + align - 1) & ~(align - 1));
  tqv::base::PreferLargePages(at, at + total);
  // Each block keeps a share of room, so the allocation lives until the last block using it is
  // gone.
  const auto append = [&](std::vector<ZXblock>& blocks, ZXform form) {
    ZXblock b;
    b.count = static_cast<int>(n);
    b.rate = rate;
    b.repeat = 1;
    b.flag = 1;
    b.form = form;
    b.valid = 1;
    if (form == ZXform::narrow) {
      b.narrow = ZXroom<std::int16_t>(room, reinterpret_cast<std::int16_t*>(at), n);
      at += anaBytes;
    } else {
      b.bits = ZXroom<std::uint64_t>(room, reinterpret_cast<std::uint64_t*>(at), WordsOf(b.count));
      at += digBytes;
    }
    blocks.push_back(std::move(b));
  };
  // The blocks are appended together, or none of them.
  std::vector<size_t> had;
  try {
    // Block counts are recorded first, so a failure part way through can cut every channel back to
    // them.
    for (const ZXanaChan* chan : ana) had.push_back(chan->blocks.size());
    for (const ZXdigChan* chan : dig) had.push_back(chan->blocks.size());
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  try {
    for (ZXanaChan* chan : ana) append(chan->blocks, ZXform::narrow);
    for (ZXdigChan* chan : dig) append(chan->blocks, ZXform::bits);
    writers.resize(ana.size() + dig.size());
  } catch (const std::bad_alloc&) {
    // Blocks appended before the failure are removed, so either every channel gets its block or
    // none does.
    for (size_t i = 0; i < ana.size(); ++i) ana[i]->blocks.resize(std::min(had[i], ana[i]->blocks.size()));
    for (size_t i = 0; i < dig.size(); ++i)
      dig[i]->blocks.resize(std::min(had[ana.size() + i], dig[i]->blocks.size()));
    return ZX_ERR_MEMORY;
  }
  // Writers are made only after every append succeeded, analogue ones first and then digital, in
  // the order of the argument vectors.
  for (size_t i = 0; i < ana.size(); ++i) writers[i] = ZXblockWriter(&ana[i]->blocks.back());
  for (size_t i = 0; i < dig.size(); ++i) writers[ana.size() + i] = ZXblockWriter(&dig[i]->blocks.back());
  return ZX_OK;
}

int ZXanaFree(int recordId, int index) { return Free(AnaList(), recordId, index); }
int ZXdigFree(int recordId, int index) { return Free(DigList(), recordId, index); }

void ZXchanFreeRecord(int recordId) { ZXstore().FreeChannels(recordId); }

int ZXanaIndexOf(int recordId, int number, int& index) { return IndexOf(AnaList(), recordId, number, index); }
int ZXdigIndexOf(int recordId, int number, int& index) { return IndexOf(DigList(), recordId, number, index); }

int ZXanaLookup(int recordId, int index, ZXanaChan*& out) {
  out = Lookup(AnaList(), recordId, index);
  return out ? ZX_OK : ZX_ERR_MEMORY;
}

int ZXdigLookup(int recordId, int index, ZXdigChan*& out) {
  out = Lookup(DigList(), recordId, index);
  return out ? ZX_OK : ZX_ERR_MEMORY;
}

// ChannelOf takes kind 0 for analogue and 1 for digital, as Resolve does below.
int ZXanaFind(int setNumber, int channel, ZXanaChan*& out) {
  out = nullptr;
  int rid = 0, idx = 0;
  if (!ZXstore().ChannelOf(setNumber, channel, 0, rid, idx)) return ZX_ERR_MEMORY;
  return ZXanaLookup(rid, idx, out);
}

int ZXdigFind(int setNumber, int channel, ZXdigChan*& out) {
  out = nullptr;
  int rid = 0, idx = 0;
  if (!ZXstore().ChannelOf(setNumber, channel, 1, rid, idx)) return ZX_ERR_MEMORY;
  return ZXdigLookup(rid, idx, out);
}

int ZXanaGetRawOf(int recordId, int index, int first, int count, int step, int& delivered, int* values, int* flags) {
  delivered = 0;
  ZXrecord* rec = ZXstore().FindRecord(recordId);
  ZXanaChan* c = Lookup(AnaList(), recordId, index);
  if (rec == nullptr || c == nullptr) return ZX_ERR_MEMORY;
  // The raw values carry the whole raw units of the offset (DcOf); the remainder is left to the
  // physical conversion.
  return GetRaw(c->blocks, *rec, DcOf(*c, *rec), true, first, count, step, delivered, values, flags);
}

double ZXanaOffsetOf(int recordId, int index) {
  ZXrecord* rec = ZXstore().FindRecord(recordId);
  ZXanaChan* c = Lookup(AnaList(), recordId, index);
  // The channel's own offset plus the part of dcOffset not carried in raw units.
  return rec == nullptr || c == nullptr ? 0.0 : c->offset + OffsetLeft(*c, *rec);
}

double ZXanaRawOffsetLeft(int recordId, int index) {
  ZXrecord* rec = ZXstore().FindRecord(recordId);
  ZXanaChan* c = Lookup(AnaList(), recordId, index);
  if (rec == nullptr || c == nullptr) return 0.0;
  const double factor = PhysicalFactor(*c, *rec);
  const double left = factor != 0 && std::isfinite(factor) ? OffsetLeft(*c, *rec) / factor : 0.0;
  // Rounding to the nearest unit leaves at most half a unit, so the remainder in raw units is kept
  // within -0.5..0.5.
  return std::isfinite(left) ? std::clamp(left, -0.5, 0.5) : 0.0;
}

int ZXdigGetRawOf(int recordId, int index, int first, int count, int step, int& delivered, int* values, int* flags) {
  delivered = 0;
  ZXrecord* rec = ZXstore().FindRecord(recordId);
  ZXdigChan* c = Lookup(DigList(), recordId, index);
  if (rec == nullptr || c == nullptr) return ZX_ERR_MEMORY;
  return GetRaw(c->blocks, *rec, 0, false, first, count, step, delivered, values, flags);
}

namespace {

// Set numbers outside 0..ZX_SET_COUNT-1 are refused before the store is asked.
bool Resolve(int setNumber, int channel, int kind, int& rid, int& idx) {
  if (setNumber < 0 || setNumber >= ZX_SET_COUNT) return false;
  return ZXstore().ChannelOf(setNumber, channel, kind, rid, idx);
}

}  // namespace

int ZXanaGetRaw(int setNumber, int channel, int first, int count, int step, int& delivered, int* values, int* flags) {
  delivered = 0;
  int rid = 0, idx = 0;
  if (!Resolve(setNumber, channel, 0, rid, idx)) return ZX_ERR_ARG;
  return ZXanaGetRawOf(rid, idx, first, count, step, delivered, values, flags);
}

int ZXdigGetBits(int setNumber, int channel, int first, int count, int& delivered, std::uint64_t* bits) {
  delivered = 0;
  int rid = 0, idx = 0;
  if (!Resolve(setNumber, channel, 1, rid, idx)) return ZX_ERR_ARG;
  ZXrecord* rec = ZXstore().FindRecord(rid);
  ZXdigChan* c = Lookup(DigList(), rid, idx);
  if (rec == nullptr || c == nullptr) return ZX_ERR_MEMORY;
  return GetBits(c->blocks, *rec, first, count, delivered, bits);
}

int ZXdigGetRaw(int setNumber, int channel, int first, int count, int step, int& delivered, int* values, int* flags) {
  delivered = 0;
  int rid = 0, idx = 0;
  if (!Resolve(setNumber, channel, 1, rid, idx)) return ZX_ERR_ARG;
  return ZXdigGetRawOf(rid, idx, first, count, step, delivered, values, flags);
}

// values must hold count doubles. Raw values are fetched into a buffer first, so a failed raw read
// leaves values untouched.
int ZXanaGetValues(int setNumber, int channel, int first, int count, int step, int& delivered, double* values,
                   int* flags) {
  delivered = 0;
  int rid = 0, idx = 0;
  if (!Resolve(setNumber, channel, 0, rid, idx)) return ZX_ERR_ARG;
  if (count <= 0) return ZX_OK;
  std::vector<int> raw;
  try {
    raw.resize(static_cast<size_t>(count));
  } catch (const std::bad_alloc&) {
    return ZX_ERR_MEMORY;
  }
  int rc = ZXanaGetRawOf(rid, idx, first, count, step, delivered, raw.data(), flags);
  if (rc != ZX_OK) return rc;
  ZXrecord* rec = ZXstore().FindRecord(rid);
  ZXanaChan* c = Lookup(AnaList(), rid, idx);
  // The physical value is offset + factor * raw, where raw carries DcOf and offset the remainder:
  // raw 150 with factor 0.01 and offset 0.0025 gives 1.5025.
  const double factor = PhysicalFactor(*c, *rec);
  const double offset = ZXanaOffsetOf(rid, idx);
  for (int i = 0; i < delivered; ++i) values[i] = offset + factor * raw[i];
  return ZX_OK;
}

int ZXanaGetValueAt(int setNumber, int channel, int position, double& value, std::string& unit) {
  double v = 0;
  int flag = 0, delivered = 0;
  // The flag is read, but the value is returned whether or not it was made up. The unit is empty
  // when the channel cannot be found again.
  int rc = ZXanaGetValues(setNumber, channel, position, 1, 1, delivered, &v, &flag);
  if (rc != ZX_OK) return rc;
  value = v;
  ZXanaChan* c = nullptr;
  ZXanaFind(setNumber, channel, c);
  unit = c ? c->unit : std::string();
  return ZX_OK;
}

// Declares rid, idx, c and rec in the calling function and returns ZX_ERR_ARG from it when the
// channel or its record is missing, so it fits only functions returning int.
#define ZX_WITH_ANA(set, ch)                               \
  int rid = 0, idx = 0;                                    \
  if (!Resolve(set, ch, 0, rid, idx)) return ZX_ERR_ARG;   \
  ZXanaChan* c = Lookup(AnaList(), rid, idx);              \
  ZXrecord* rec = ZXstore().FindRecord(rid);               \
  if (c == nullptr || rec == nullptr) return ZX_ERR_ARG

int ZXanaGetFactor(int setNumber, int channel, float& out) {
  ZX_WITH_ANA(setNumber, channel);
  // The product is formed at the record scale's precision and then cut to single precision.
  out = static_cast<float>(c->scale * rec->scale);
  return ZX_OK;
}

int ZXanaGetRange(int setNumber, int channel, double& range, int& rawRange) {
  ZX_WITH_ANA(setNumber, channel);
  // A range below seven range units is reported as 700 raw units: with rangeUnit 100, a range of
  // 500 reports 700.
  rawRange = c->range < 7 * c->rangeUnit ? 700 : c->range;
  range = rawRange * static_cast<double>(c->scale) * rec->scale;
  return ZX_OK;
}

int ZXanaGetUnit(int setNumber, int channel, std::string& out) {
  ZX_WITH_ANA(setNumber, channel);
  out = c->unit;
  return ZX_OK;
}

int ZXanaGetName(int setNumber, int channel, std::string& out) {
  ZX_WITH_ANA(setNumber, channel);
  out = c->name;
  return ZX_OK;
}

int ZXdigGetName(int setNumber, int channel, std::string& out) {
  int rid = 0, idx = 0;
  if (!Resolve(setNumber, channel, 1, rid, idx)) return ZX_ERR_ARG;
  ZXdigChan* c = Lookup(DigList(), rid, idx);
  if (c == nullptr) return ZX_ERR_ARG;
  out = c->name;
  return ZX_OK;
}

int ZXanaGetFormat(int setNumber, int channel, int& out) {
  ZX_WITH_ANA(setNumber, channel);
  out = rec->path.format;
  return ZX_OK;
}

int ZXanaGetRms(int setNumber, int channel, int position, int& enabled, double& rms, int& valid) {
  ZX_WITH_ANA(setNumber, channel);
  enabled = c->rmsEnabled;
  valid = 0;
  if (!enabled) return ZX_OK;
  if (!(rec->nominalFrequency > 0)) return ZX_ERR_MEMORY;
  // One period of the nominal frequency in samples: 1000 per second at 60 Hz is 16.67, so n = 16
  // whole samples and f = 0.67 of a 17th.
  float period = static_cast<float>(rec->rate) / rec->nominalFrequency;
  int n = static_cast<int>(std::floor(period));
  float f = period - n;
  if (std::fabs(f) < 0.01f) f = 0;
  // The window is centred on position, here 16 / 2 = 8 samples before it. A window starting before
  // sample 1 leaves valid 0 and returns ZX_OK.
  int start = position - n / 2;
  if (start < 1 || n < 1 || n > 1000000) return ZX_OK;
  std::vector<int> x(static_cast<size_t>(n) + 1);
  int delivered = 0;
  int rc = ZXanaGetRawOf(rid, idx, start, n + 1, 1, delivered, x.data(), nullptr);
  if (rc != ZX_OK) return rc;
  // A short read near the end of the recording also leaves valid 0.
  if (delivered < n + 1) return ZX_OK;
  double s = 0;
  for (int i = 0; i < n; ++i) s += static_cast<double>(x[i]) * x[i];
  // The fractional sample is interpolated between the last two values and weighted by f, and the
  // sum is divided by the period, not by n.
  if (f > 0) {
    int v = x[n - 1] + static_cast<int>(std::floor(f * (x[n] - x[n - 1]) + 0.5));
    s += f * static_cast<double>(v) * v;
  }
  // A magnitude: a negative multiplier (the polarity turned) gives no negative RMS.
  rms = std::sqrt(s / period) * std::fabs(static_cast<double>(c->scale) * rec->scale);
  valid = 1;
  return ZX_OK;
}

int ZXanaExtremes(int recordId, int index, std::int64_t& lowest, std::int64_t& highest) {
  lowest = highest = 0;
  ZXanaChan* c = Lookup(AnaList(), recordId, index);
  ZXrecord* rec = ZXstore().FindRecord(recordId);
  if (c == nullptr || rec == nullptr) return ZX_ERR_MEMORY;
  const std::int64_t dc = DcOf(*c, *rec);
  // A channel with no valid, non-empty block returns 0 and 0.
  bool any = false;
  auto take = [&](std::int64_t low, std::int64_t high) {
    lowest = any ? std::min(lowest, low) : low;
    highest = any ? std::max(highest, high) : high;
    any = true;
  };
  for (const ZXblock& b : c->blocks) {
    if (!b.valid || b.count <= 0) continue;
    if (b.form == ZXform::narrow) {
      // The extremes the block keeps, else those of its values.
      std::int32_t low = b.low, high = b.high;
      if (!b.extremes) ZXnarrowExtremes(b.narrow.data(), static_cast<size_t>(b.count), low, high);
      take(low + dc, high + dc);
      continue;
    }
    // Repeats are not visited, since they hold the same values; blocks in the other forms are
    // scanned value by value.
    for (int i = 0; i < b.count; ++i) {
      const std::int64_t v = b.At(static_cast<size_t>(i)) + dc;
      take(v, v);
    }
  }
  return ZX_OK;
}

namespace {

// Counts stored values times repeats at each block's own rate, not samples at the record's rate.
// Invalid blocks add nothing.
std::int64_t SamplesHeld(const std::vector<ZXblock>& blocks) {
  std::int64_t held = 0;
  for (const ZXblock& b : blocks)
    if (b.valid) held += static_cast<std::int64_t>(b.count) * std::max(1, b.repeat);
  return held;
}

}  // namespace

std::int64_t ZXanaSamplesHeld(int recordId, int index) {
  const ZXanaChan* c = Lookup(AnaList(), recordId, index);
  return c ? SamplesHeld(c->blocks) : 0;
}

std::int64_t ZXdigSamplesHeld(int recordId, int index) {
  const ZXdigChan* c = Lookup(DigList(), recordId, index);
  return c ? SamplesHeld(c->blocks) : 0;
}

int ZXanaCalcRange(int recordId, int index) {
  std::int64_t low = 0, high = 0;
  const int rc = ZXanaExtremes(recordId, index, low, high);
  if (rc != ZX_OK) return rc;
  ZXanaChan* c = Lookup(AnaList(), recordId, index);
  const std::int64_t best = std::max(std::llabs(low), std::llabs(high));
  // margin is a percentage over the largest absolute raw value: 1000 with margin 20 gives 1200.
  // Results above 2e9 are held at 2000000000.
  double r = static_cast<double>(best) * (1 + c->margin * 0.01);
  c->range = r > 2e9 ? 2000000000 : static_cast<int>(r);
  return ZX_OK;
}
