/*
 * Decodes the native sample file into the record's analogue, digital and frequency channels. One
 * ZXnatSampleReader walks the data from its start, so the file order is fixed: each in-use
 * analogue channel segment by segment, then each full group of 16 digital records, then each
 * in-use frequency channel. Each segment is a run of blocks whose two-byte head gives a type and a
 * count. ZXnatDecodeBlock expands a block into count + 1 values, stored directly or predicted from
 * sine and cosine tables at the nominal frequency plus small differences. ZXnatValuesOf estimates
 * the values a record will hold, with room for blocks that overrun a segment.
 */
#include "zentrix/records/native_samples.h"

#include <algorithm>
#include <cmath>

#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_path.h"
#include "zentrix/records/zx_reason.h"
#include "zentrix/records/zx_text.h"

void ZXnatTables::Build(float frequency, int rate, std::int64_t entries) {
  this->frequency = frequency;
  this->rate = rate;
  if (entries > 30000) entries = 30000;
  if (entries < 1024) entries = 1024;
  s.assign(static_cast<size_t>(entries), 0);
  c.assign(static_cast<size_t>(entries), 0);
  for (std::int64_t i = 0; i < entries; ++i) {
    double a = rate > 0 ? static_cast<double>(i) * static_cast<double>(frequency) * 6.28318 / rate : 0.0;
    s[static_cast<size_t>(i)] = static_cast<std::int32_t>(std::floor(std::sin(a) * 16384 + 0.5));
    c[static_cast<size_t>(i)] = static_cast<std::int32_t>(std::floor(std::cos(a) * 16384 + 0.5));
  }
}

// Computes w0·cos + w1·sin at entry k, divided back by 16384 and truncated toward zero. At 50 Hz
// and rate 1000, k = 5 gives w1 and k = 10 gives -w0. A k past the tables predicts w0.
std::int32_t ZXnatTables::Predict(size_t k, std::int32_t w0, std::int32_t w1) const {
  if (k >= s.size()) return w0;
  std::int64_t v = static_cast<std::int64_t>(s[k]) * w1 + static_cast<std::int64_t>(c[k]) * w0;
  return static_cast<std::int32_t>(v / 16384);
}

// The frequency is truncated to whole Hz first: 50 Hz at rate 1000 gives 20 / 4 = 5, and 50/3 Hz
// becomes 16, giving 62 / 4 = 15. Returns 0 below 1 Hz or without a rate.
int ZXnatTables::QuarterPeriod() const {
  int whole = static_cast<int>(frequency);
  if (whole < 1 || rate <= 0) return 0;
  return (rate / whole) / 4;
}

// Counts the 16-bit words after the head for a block of c + 1 values. Plain blocks store every
// value. 4-bit and 8-bit blocks store w0, w1 and c differences packed four or two per word, so c =
// 7 gives 4 and 6 words. A sine block stores w0 and w1, a constant block only w0. 0 marks an
// unknown type.
int ZXnatBlockWords(int typeCode, int c) {
  switch (typeCode) {
    case ZX_BLK_PLAIN: return c + 1;
    case ZX_BLK_DIFF4: return (c + 3) / 4 + 2;
    case ZX_BLK_DIFF8: return (c + 1) / 2 + 2;
    case ZX_BLK_SINE: return 2;
    case ZX_BLK_CONST: return 1;
    default: return 0;
  }
}

namespace {

// A predicted block: out[0] is w0, out[1..c] the tables' prediction from w0
// and w1 (at every second place when doubled) plus difference(j).
template <typename Difference>
void Predicted(int c, const ZXnatTables& tables, bool doubled, std::int32_t w0, std::int32_t w1, std::int32_t* out,
               Difference difference) {
  out[0] = w0;
  for (int j = 1; j <= c; ++j) {
    // With doubled, sample j uses table entry 2j, so the phase advances two table steps per
    // sample.
    size_t k = doubled ? static_cast<size_t>(2 * j) : static_cast<size_t>(j);
    out[j] = tables.Predict(k, w0, w1) + difference(j);
  }
}

}  // namespace

// w must hold ZXnatBlockWords words for the type, and out must have room for c + 1 values. Only
// the low three bits choose the type; ZX_BLK_X16 in the byte multiplies every result, w0 included,
// by 16. An unknown type returns ZX_ERR_FORMAT without writing out.
int ZXnatDecodeBlock(int typeByte, int c, const std::int16_t* w, const ZXnatTables& tables, bool doubled,
                     std::int32_t* out) {
  const int type = typeByte & 7;
  const std::int32_t w0 = w[0];
  switch (type) {
    case ZX_BLK_PLAIN:
      for (int j = 0; j <= c; ++j) out[j] = w[j];
      break;
    case ZX_BLK_DIFF4:
      Predicted(c, tables, doubled, w0, w[1], out, [w](int j) {
        // Difference j lies in nibble (j-1) % 4 of word 2 + (j-1)/4, lowest nibble first, read as
        // signed: 0x7 is 7, 0x8 is -8 and 0xF is -1.
        int d = (static_cast<std::uint16_t>(w[2 + (j - 1) / 4]) >> (4 * ((j - 1) % 4))) & 0xF;
        return d >= 8 ? d - 16 : d;
      });
      break;
    case ZX_BLK_DIFF8:
      Predicted(c, tables, doubled, w0, w[1], out, [w](int j) {
        std::uint16_t word = static_cast<std::uint16_t>(w[2 + (j - 1) / 2]);
        // Odd j takes the low byte and even j the high byte, each read as a signed byte, so 0xFF
        // is -1.
        return static_cast<int>(static_cast<std::int8_t>(((j - 1) % 2) ? (word >> 8) : (word & 0xFF)));
      });
      break;
    case ZX_BLK_SINE:
      Predicted(c, tables, doubled, w0, w[1], out, [](int) { return 0; });
      break;
    case ZX_BLK_CONST:
      for (int j = 0; j <= c; ++j) out[j] = w0;
      break;
    default:
      return ZX_ERR_FORMAT;
  }
  if (typeByte & ZX_BLK_X16)
    for (int j = 0; j <= c; ++j) out[j] *= 16;
  return ZX_OK;
}

// Reads blocks until at least count values are in out. The last block can pass count by up to 255
// values, since c is one byte, so out needs room beyond count. An analogue block ending more than
// 2 values past count is refused. On any error pos_ still points at the failing block's head.
int ZXnatSampleReader::ReadSegment(int count, bool analogue, const ZXnatTables& tables, bool doubled,
                                   std::int32_t* out) {
  int got = 0;
  while (got < count) {
    const auto at = static_cast<long long>(pos_);
    if (remaining() < 2)  // read past the end of the file
      return ZXreasonSet(ZX_ERR_MEMORY, ZXwhy::natEnds, static_cast<long long>(size_), what_.c_str());
    int typeByte = data_[pos_];
    int c = data_[pos_ + 1];
    int type = typeByte & 7;
    int words = ZXnatBlockWords(type, c);
    if (words == 0) {
      ZXlog("ZXZTXDAT: Unknown data format", 1);
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::natBlockType, type, at);
    }
    // remaining() is at least 2 here, so the subtraction cannot wrap. A short block is a format
    // error for analogue data and a truncated file for digital or frequency data.
    if (remaining() - 2 < static_cast<size_t>(words) * 2) {
      if (analogue) {
        ZXlog("Can not read requested number of words", 0);
      } else {
        ZXlog("Can't not read requested number of words", 0);
      }
      return ZXreasonSet(analogue ? ZX_ERR_FORMAT : ZX_ERR_MEMORY, ZXwhy::natEnds, static_cast<long long>(size_),
                         what_.c_str());
    }
    if (analogue && got + c + 1 > count + 2)
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::natBlockPast, at, got + c + 1 - count, what_.c_str());
    pos_ += 2;
    words_.resize(static_cast<size_t>(words));
    for (int i = 0; i < words; ++i) {
      // Words are little-endian: the bytes 0x34, 0x12 give 0x1234.
      words_[static_cast<size_t>(i)] = static_cast<std::int16_t>(data_[pos_] | (data_[pos_ + 1] << 8));
      pos_ += 2;
    }
    // The type already passed ZXnatBlockWords, whose cases match the decoder's, so decoding cannot
    // reach its unknown-type case.
    ZXnatDecodeBlock(typeByte, c, words_.data(), tables, doubled, out + got);
    if (dump_ != nullptr) {
      static const char* names[] = {"", "16-bit (uncompressed values)", "4-bit values", "8-bit values",
                                    "Inaccurate format", "Digital and frequency channel"};
      std::fprintf(dump_, "Sample number   Sample value   %s\n", names[type]);
      for (int j = 0; j <= c; ++j) std::fprintf(dump_, "%d                   %ld\n", got + j, static_cast<long>(out[got + j]));
    }
    // Each block gives c + 1 values, so a head count of 0 still yields one value.
    got += c + 1;
  }
  return ZX_OK;
}

namespace {

}  // namespace

float ZXnatScaleOf(const ZXnatAnaDef& d, const ZXnatHeader& h) {
  double sec = d.secRated;
  if (d.type != 0) {
    if (h.kalmit >= 4) return static_cast<float>(d.res);
    return sec == 0 ? 1.0f : static_cast<float>(d.prim / sec * d.res);
  }
  if (h.threePhase == 1) {
    if (h.kalmit >= 4) return static_cast<float>(d.res);
    return sec == 0 ? 1.0f : static_cast<float>(d.prim / sec * d.res * 0.001);
  }
  if (sec == 0) return 1.0f;
  if (h.kalmit == 3) return static_cast<float>(d.prim / sec * d.res * 0.001);
  return static_cast<float>(std::sqrt(3.0) * d.prim / sec * d.res * 0.001);
}

namespace {

bool Doubled(const ZXsegment& s) { return s.rate == 500; }

}  // namespace

// Positions come from ZXrecPositionsAt at the full rate, with a negative result taken as 0. With
// samples, each position counts once per channel: every analogue record plus in-use digital and
// frequency records. Each filled channel also adds ZX_NAT_BLOCK_ROOM per segment. Example: 450
// positions; 3 analogue, 20 digital and 1 frequency record, all in use; 2 segments. That gives
// 450·24 + 20·2·ZX_NAT_BLOCK_ROOM, where the 20 counts the 16 digital records of the whole group.
std::int64_t ZXnatValuesOf(const ZXnatHeader& h, const ZXnatLayout& layout, bool withSamples) {
  std::int64_t positions = ZXrecPositionsAt(layout.segments.data(), layout.segmentCount, h.sampleRate);
  if (positions < 0) positions = 0;
  if (!withSamples) return positions;
  // Digital channels: the records that are no spare places; those of
  // whole groups of 16 are filled.
  std::int64_t channels = static_cast<std::int64_t>(h.analogue.size());
  std::int64_t filled = 0;
  // Digital records past the last whole group of 16 get no blocks, so they add no room.
  const size_t whole = h.digital.size() / 16 * 16;
  for (size_t i = 0; i < h.digital.size(); ++i)
    if (h.digital[i].inUse != 0) {
      ++channels;
      if (i < whole) ++filled;
    }
  for (const ZXnatAnaDef& d : h.analogue)
    if (d.inUse != 0) ++filled;
  for (const ZXnatFreqDef& d : h.frequency)
    if (d.inUse != 0) {
      ++channels;
      ++filled;
    }
  return positions * std::max<std::int64_t>(1, channels) + filled * layout.segmentCount * ZX_NAT_BLOCK_ROOM;
}

// Channels are numbered in file order: analogue channels first, then frequency channels continuing
// the same count.
int ZXnatReadSamples(const std::uint8_t* data, size_t size, const ZXnatHeader& header, const ZXnatLayout& layout,
                     ZXrecord& rec) {
  ZXnatTables tables;
  tables.Build(rec.nominalFrequency, rec.recordedRate, layout.recordedCount);
  ZXnatSampleReader reader(data, size);
  // The debug dump of the analogue reading, appended to ztx.txt in the
  // start folder.
  std::FILE* dump = nullptr;
  if (ZXdebugSwitch()) {
    ZXpath p;
    ZXpathMake(p, "ztx.txt", ZXdirStart(), 0);
    dump = ZXpathAppendOwn(p);
    if (dump != nullptr) std::fprintf(dump, "File name: %s\n", rec.path.fileName.c_str());
  }
  // Closes the dump on every return path below.
  struct Closer {
    std::FILE*& f;
    ~Closer() {
      if (f != nullptr) std::fclose(f);
    }
  } closer{dump};
  const int segs = layout.segmentCount;
  // A segment whose samples the rest of the file cannot hold is a
  // truncated file: refused before anything is allocated for it.
  auto fits = [&](const ZXsegment& s) { return s.count <= reader.MaxSamplesLeft() + 2; };
  const auto truncated = [&] {
    return ZXreasonSet(ZX_ERR_MEMORY, ZXwhy::natEnds, static_cast<long long>(size), reader.what().c_str());
  };

  for (const ZXnatAnaDef& d : header.analogue) {
    ZXanaChan* chan = nullptr;
    // Every analogue record makes a channel and takes a number. A record with INUSE 0 gets no
    // blocks and reads nothing from the file.
    rec.anaCount++;
    if (ZXanaNew(rec.id, rec.anaCount, chan) != ZX_OK) return ZX_ERR_MEMORY;
    if (!d.id.empty()) chan->name = d.id;
    if (!d.unit.empty()) chan->unit = d.unit.substr(0, 9);
    chan->scale = ZXnatScaleOf(d, header);
    // Type-0 (voltage) channels get a rangeUnit of 16; others keep the default.
    if (d.type == 0) chan->rangeUnit = 16;
    if (dump != nullptr) std::fprintf(dump, "Channel name: %s\nChannel number: %d\n", chan->name.c_str(), rec.anaCount);
    reader.SetDump(dump);
    if (d.inUse == 0) continue;
    reader.SetWhat("analogue channel " + std::to_string(rec.anaCount) + " (" + chan->name + ")");
    for (int i = 0; i < segs; ++i) {
      const ZXsegment& s = layout.segments[i];
      if (!fits(s)) return truncated();
      std::int32_t* out = nullptr;
      if (ZXanaAddBlock(chan, s.rate, s.count, 0, s.flag, out, ZX_NAT_BLOCK_ROOM) != ZX_OK) return ZX_ERR_MEMORY;
      int rc = reader.ReadSegment(s.count, true, tables, Doubled(s), out);
      if (rc != ZX_OK) return rc;
    }
  }

  reader.SetDump(nullptr);
  // Digital records by groups of 16, each record a bit of the group's words
  // (the first in bit 15); a trailing group of fewer records has no words.
  // A spare place (INUSE 0) holds its bit but is no channel.
  const size_t digital = header.digital.size();
  std::vector<ZXdigChan*> group;  // a channel per place, null for a spare one
  std::vector<std::int32_t> words;
  // A channel is made for each in-use record as it comes; the group's samples are read once its
  // 16th place is added.
  for (size_t i = 0; i < digital; ++i) {
    ZXdigChan* chan = nullptr;
    if (header.digital[i].inUse != 0) {
      rec.digCount++;
      if (ZXdigNew(rec.id, -1, chan) != ZX_OK) return ZX_ERR_MEMORY;
      if (!header.digital[i].id.empty()) chan->name = header.digital[i].id;
    }
    group.push_back(chan);
    if (group.size() < 16) continue;
    // The label is 1-based: i = 15 gives "digital channels 1 to 16".
    reader.SetWhat("digital channels " + std::to_string(i - 14) + " to " + std::to_string(i + 1));
    for (int k = 0; k < segs; ++k) {
      const ZXsegment& s = layout.segments[k];
      if (!fits(s)) return truncated();
      std::int32_t* outs[16] = {};
      for (int b = 0; b < 16; ++b)
        if (group[static_cast<size_t>(b)] != nullptr &&
            ZXdigAddBlock(group[static_cast<size_t>(b)], s.rate, s.count, 0, s.flag, outs[b], ZX_NAT_BLOCK_ROOM) !=
                ZX_OK)
          return ZX_ERR_MEMORY;
      // The 512 extra values cover the last block's overrun, which adds at most 255 values past
      // count.
      words.assign(static_cast<size_t>(s.count) + 512, 0);
      int rc = reader.ReadSegment(s.count, false, tables, Doubled(s), words.data());
      if (rc != ZX_OK) return rc;
      for (int b = 0; b < 16; ++b) {
        std::int32_t* o = outs[b];
        if (o == nullptr) continue;
        const int shift = 15 - b;
        // Place b takes bit 15 - b of each word, so the word 0x8001 sets places 0 and 15 and
        // clears the others.
        for (int j = 0; j < s.count; ++j) o[j] = (words[static_cast<size_t>(j)] >> shift) & 1;
      }
    }
    // A trailing group of fewer than 16 is never read, so its channels keep no blocks.
    group.clear();
  }

  for (const ZXnatFreqDef& d : header.frequency) {
    if (d.inUse == 0) continue;
    // The error carries the record's 1-based index and comes before any channel is made for that
    // record.
    if (d.res == 0 || !std::isfinite(d.res))
      return ZXreasonSet(ZX_ERR_FORMAT, ZXwhy::natFrequencyRes, static_cast<int>(&d - header.frequency.data()) + 1);
    ZXanaChan* chan = nullptr;
    rec.anaCount++;
    if (ZXanaNew(rec.id, rec.anaCount, chan) != ZX_OK) return ZX_ERR_MEMORY;
    if (!d.id.empty()) chan->name = d.id;
    chan->unit = "Hz";
    chan->scale = static_cast<float>(d.res);
    chan->margin = 10;
    chan->rmsEnabled = 0;
    chan->offset = rec.nominalFrequency;
    double q = rec.nominalFrequency / d.res;
    // base is the nominal frequency in units of RES, truncated. A quotient beyond ±2e9 would not
    // fit an int32, so 0 is used instead. Example: 50 Hz with RES 0.001 gives 50000, and a read
    // value of 50012 becomes 12.
    std::int32_t base = std::fabs(q) < 2e9 ? static_cast<std::int32_t>(q) : 0;
    reader.SetWhat("frequency channel " + std::to_string(&d - header.frequency.data() + 1) + " (" + chan->name + ")");
    for (int i = 0; i < segs; ++i) {
      const ZXsegment& s = layout.segments[i];
      if (!fits(s)) return truncated();
      std::int32_t* out = nullptr;
      if (ZXanaAddBlock(chan, s.rate, s.count, 0, s.flag, out, ZX_NAT_BLOCK_ROOM) != ZX_OK) return ZX_ERR_MEMORY;
      int rc = reader.ReadSegment(s.count, false, tables, Doubled(s), out);
      if (rc != ZX_OK) return rc;
      // Only the segment's count values are shifted; values from an overrunning block past count
      // stay as read.
      for (int j = 0; j < s.count; ++j) out[j] -= base;
    }
  }
  return ZX_OK;
}
