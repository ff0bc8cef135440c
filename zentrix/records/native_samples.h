#pragma once
// The native sample file (.ZTX): blocks of 16-bit words holding 1 to 256
// samples each, as plain values, 4-bit or 8-bit differences from a sine
// predicted at the network frequency, the sine alone, or a constant.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

#include "zentrix/records/native_header.h"

// Block type byte: bits 0-2 the type code, 0x20 every value x16, 0x80 set
// by the writer on reduced-rate blocks (ignored when reading).
enum : int {
  ZX_BLK_PLAIN = 1,
  ZX_BLK_DIFF4 = 2,
  ZX_BLK_DIFF8 = 3,
  ZX_BLK_SINE = 4,
  ZX_BLK_CONST = 5,
  ZX_BLK_X16 = 0x20,
  ZX_BLK_REDUCED = 0x80
};

// Prediction tables S and C of a recording: S[i] = floor(sin(a) x 16384 +
// 0.5), C[i] likewise with cos, a = i x f x 6.28318 / r.
struct ZXnatTables {
  std::vector<std::int16_t> s, c;  // at most 16384 in size
  float frequency = 0;
  int rate = 0;
  // entries: the recording's sample count, at most 30000, never fewer
  // than the 1024 that one block can reach.
  void Build(float frequency, int rate, std::int64_t entries);
  std::int32_t Predict(size_t k, std::int32_t w0, std::int32_t w1) const;
  // A quarter period of the network frequency in table positions.
  int QuarterPeriod() const;
};

// Number of 16-bit words of a block of type code t with c + 1 samples;
// 0 for an unknown type code.
int ZXnatBlockWords(int typeCode, int c);

// Decodes one block (type byte, c, its words) into out[0..c]; `doubled`
// evaluates the prediction at 2j (a 500 per second segment). Returns 0,
// or 7 for an unknown type code.
int ZXnatDecodeBlock(int typeByte, int c, const std::int16_t* words, const ZXnatTables& tables, bool doubled,
                     std::int32_t* out);

// A sample file held in memory and read block by block.
class ZXnatSampleReader {
 public:
  ZXnatSampleReader(const std::uint8_t* data, size_t size) : data_(data), size_(size) {}
  // Reads the blocks of one segment of `count` samples into out (room for
  // count + 256 values). `analogue` allows the last block to run up to 2
  // samples past the count. Returns 0, 1 (end of the file before a block
  // head; digital/frequency words missing) or 7 (unknown type code,
  // analogue words missing, an analogue block running further past).
  // Each failure says why (zx_reason.h), naming the samples read as `what`.
  int ReadSegment(int count, bool analogue, const ZXnatTables& tables, bool doubled, std::int32_t* out);
  // What the next segments are of, for reasons ("analogue channel 3 (IL1)").
  void SetWhat(std::string what) { what_ = std::move(what); }
  const std::string& what() const { return what_; }
  size_t position() const { return pos_; }
  // Debug dump of every decoded block (heading and samples), or none.
  void SetDump(std::FILE* dump) { dump_ = dump; }
  size_t remaining() const { return size_ - pos_; }
  // Most samples the rest of the file can hold (a block of 256 samples
  // needs at least 4 bytes).
  std::int64_t MaxSamplesLeft() const { return static_cast<std::int64_t>(remaining() / 4 + 1) * 256; }

 private:
  const std::uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
  std::vector<std::int16_t> words_;
  std::FILE* dump_ = nullptr;
  std::string what_;
};

// Scale of one raw unit of an analogue channel record under the header's
// KALMIT and THREEPHASE (single precision, as kept by the channel).
float ZXnatScaleOf(const ZXnatAnaDef& def, const ZXnatHeader& header);

// Entries a sample block holds beyond its count: the last block of a
// segment may decode up to 255 samples past it.
constexpr int ZX_NAT_BLOCK_ROOM = 256;

// The values a record read from this header and layout holds: one per
// position of its time axis and channel (at least one channel counted), and
// the room of every block the sample file fills. Without a sample file
// the record has no channels.
std::int64_t ZXnatValuesOf(const ZXnatHeader& header, const ZXnatLayout& layout, bool withSamples);

// Reads the sample file into the record's channels (analogue, digital in
// groups of 16, frequency), as the native open does after the header.
// Returns 0, 1 or 7 (the channels read so far stay).
int ZXnatReadSamples(const std::uint8_t* data, size_t size, const ZXnatHeader& header, const ZXnatLayout& layout,
                     ZXrecord& rec);
