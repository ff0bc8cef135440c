#pragma once
// What a loaded record's channels hold: the analogue and digital channel
// definitions and their chains of sample blocks, in the three forms a block
// keeps its values in. Plain data; the store (record_store.h) owns the
// lists, zx_channel.h has the operations on them.
#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

// The values of a block in a compact form (narrow or bits), starting as
// zeros: room of the block's own (Make; calloc, so that a large room comes
// as untouched pages, made present only where values are stored), or the
// block's part of a room made for the blocks of several channels at once
// (ZXaddCompactBlocks), which lasts while any block holds a part of it. A
// copy has room of its own.
template <class T>
class ZXroom {
 public:
  ZXroom() = default;
  ZXroom(std::shared_ptr<void> room, T* at, std::size_t n) : room_(std::move(room)), data_(at), size_(n) {}
  ZXroom(const ZXroom& other) {
    if (other.size_ == 0) return;
    Make(other.size_);
    std::copy(other.begin(), other.end(), data_);
  }
  ZXroom(ZXroom&& other) noexcept
      : room_(std::move(other.room_)), data_(std::exchange(other.data_, nullptr)), size_(std::exchange(other.size_, 0)) {}
  ZXroom& operator=(ZXroom other) noexcept {
    room_ = std::move(other.room_);
    data_ = std::exchange(other.data_, nullptr);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Room of its own for n values, all 0 (what it held is let go); throws
  // std::bad_alloc when it cannot be had.
  void Make(std::size_t n) {
    void* p = n == 0 ? nullptr : std::calloc(n, sizeof(T));
    if (n != 0 && p == nullptr) throw std::bad_alloc();
    room_ = std::shared_ptr<void>(p, [](void* q) { std::free(q); });
    data_ = static_cast<T*>(p);
    size_ = n;
  }

  T* data() { return data_; }
  const T* data() const { return data_; }
  std::size_t size() const { return size_; }
  T* begin() { return data_; }
  T* end() { return data_ + size_; }
  const T* begin() const { return data_; }
  const T* end() const { return data_ + size_; }
  T& operator[](std::size_t i) { return data_[i]; }
  const T& operator[](std::size_t i) const { return data_[i]; }

 private:
  std::shared_ptr<void> room_;
  T* data_ = nullptr;
  std::size_t size_ = 0;
};

// How a block holds its values.
enum class ZXform : std::uint8_t {
  wide,    // data: 32-bit values
  narrow,  // narrow: values that fit 16 bits
  bits,    // bits: values 0 and 1, value i in bit i % 64 of word i / 64
};

struct ZXblock {
  int count = 0;      // samples in the block
  int rate = 0;       // sample rate of the block
  int repeat = 0;     // the block stands for this many consecutive stretches (0 and 1: once)
  int valid = 0;      // 1 when the data could be allocated
  int flag = 1;       // 0: one position shorter when its rate differs from the current rate
  ZXform form = ZXform::wide;
  std::vector<std::int32_t> data;  // count + room entries (decoders may run past count)
  ZXroom<std::int16_t> narrow;  // count entries
  ZXroom<std::uint64_t> bits;   // (count + 63) / 64 words
  // The smallest and largest of a narrow block's values, where the reader
  // that filled it noted them (ranges then need not look at every value).
  bool extremes = false;
  std::int16_t low = 0, high = 0;
  // The indices of values the reader made up where the file marks a
  // sample as missing, in ascending order (read with flag 1).
  std::vector<std::int32_t> madeUp;

  // Whether value i is one the reader made up.
  bool MadeUp(size_t i) const;

  // Value i (0 <= i < count, or within the room of a wide block).
  std::int32_t At(size_t i) const {
    switch (form) {
      case ZXform::narrow:
        return narrow[i];
      case ZXform::bits:
        return static_cast<std::int32_t>((bits[i >> 6] >> (i & 63)) & 1);
      default:
        return data[i];
    }
  }
};

// A block for a reader that knows its values only as it reads them: it
// starts in the compact form (narrow for analogue, bits for digital) and
// turns wide when a value does not fit. Reached through the channel's
// block list; valid until another block is added to that channel.
class ZXblockWriter {
 public:
  ZXblockWriter() = default;
  explicit ZXblockWriter(ZXblock* block);
  // Ors `ones` into the 64 values of word `word` of a block still in the
  // bits form (value i is bit i % 64 of word i / 64). shared: other threads
  // may store values of the same word at the same time.
  void PutBits(size_t word, std::uint64_t ones, bool shared) {
    if (shared)
      std::atomic_ref<std::uint64_t>(bits_[word]).fetch_or(ones, std::memory_order_relaxed);
    else
      bits_[word] |= ones;
  }
  // Every value of a block in the bits form back to 0.
  void ZeroBits();
  // Asks for the words holding values from .. to - 1 of a block in the bits
  // form to be made present and writable ahead of their stores.
  void MakeBitsPresent(size_t from, size_t to);
  // Notes the smallest and largest values of a narrow block, all stored.
  void NoteExtremes(std::int16_t low, std::int16_t high) {
    block_->extremes = true;
    block_->low = low;
    block_->high = high;
  }
  // Stores value i; false when memory for the wide form cannot be had.
  bool Put(size_t i, std::int32_t v) {
    switch (block_->form) {
      case ZXform::narrow:
        if (v >= -32768 && v <= 32767) {
          narrow_[i] = static_cast<std::int16_t>(v);
          return true;
        }
        break;
      case ZXform::bits:
        if (v == 0 || v == 1) {
          bits_[i >> 6] |= static_cast<std::uint64_t>(v) << (i & 63);
          return true;
        }
        break;
      default:
        wide_[i] = v;
        return true;
    }
    if (!Widen(i)) return false;
    wide_[i] = v;
    return true;
  }

 private:
  // The first n values into the wide form.
  bool Widen(size_t n);
  ZXblock* block_ = nullptr;
  std::int16_t* narrow_ = nullptr;
  std::uint64_t* bits_ = nullptr;
  std::int32_t* wide_ = nullptr;
};

// The smallest and largest of n > 0 values of a narrow block (worked out
// 64 at a time, which the compiler turns into vector instructions).
void ZXnarrowExtremes(const std::int16_t* v, size_t n, std::int32_t& low, std::int32_t& high);

struct ZXanaChan {
  int recordId = 0;
  int index = 0;        // 1-based among the record's analogue channels
  int number = 0;       // number given by the file (the index when negative)
  std::vector<ZXblock> blocks;
  std::string name;     // at most 16 characters, "A<id>:<index>" when created
  std::string unit;     // at most 10 characters
  float scale = 1.0f;   // physical units per raw unit
  int range = 0;        // largest |raw|, with margin
  int rmsEnabled = 1;
  int margin = 10;      // percent
  double offset = 0.0;  // physical offset added after scaling
  double dcOffset = 0.0;  // physical offset converted to raw units when reading
  int rangeUnit = 1;
};

struct ZXdigChan {
  int recordId = 0;
  int index = 0;
  int number = 0;
  std::vector<ZXblock> blocks;
  std::string name;     // at most 23 characters, "D<id>:<index>" when created
};
