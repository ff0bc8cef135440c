#pragma once
// Recordings of the disturbance evaluator made in memory for benchmarks:
// the binary recorder row of the format table is replaced while a
// MemoryRecordings lives, and opening a set then makes analogue and digital
// channels of the asked length (one block of 10,000 samples per channel,
// repeated; or, compact, one block of every sample in the form the COMTRADE
// reader fills: 16-bit analogue values, digital bits), so that benchmarks
// measure the evaluator's work, not a file's.
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace tqv::bench {

class MemoryRecordings {
 public:
  static constexpr int kBlock = 10000;
  static constexpr int kRate = 1000;

  MemoryRecordings() : saved_(ZXformatTable[ZX_FMT_BINREC]) {
    ZXformatTable[ZX_FMT_BINREC] = ZXformatOps{};
    ZXformatTable[ZX_FMT_BINREC].open = &Open;
    ZXformatTable[ZX_FMT_BINREC].close = [](int) { return 0; };
  }
  ~MemoryRecordings() { ZXformatTable[ZX_FMT_BINREC] = saved_; }
  MemoryRecordings(const MemoryRecordings&) = delete;
  MemoryRecordings& operator=(const MemoryRecordings&) = delete;

  // Opens set n of `samples` samples (a multiple of kBlock) with the channels.
  int OpenSet(int n, int samples, int analogue, int digital, const std::string& folder, bool compact = false) {
    Shape() = {samples, analogue, digital, compact};
    return ZXsetOpen(n, "R0000001.00" + std::to_string(n), folder, ZX_FMT_BINREC, 0);
  }

 private:
  struct Spec {
    int samples = kBlock, analogue = 1, digital = 1;
    bool compact = false;
  };
  static int Analogue(int channel, int i) { return static_cast<int>(10000 * std::sin(2 * M_PI * 50 * i / kRate + channel)); }
  static int Digital(int channel, int i) { return (i / (channel + 7)) % 2; }
  // Every sample in one block of the compact form.
  static int OpenCompact(const Spec& s, int id) {
    for (int c = 1; c <= s.analogue; ++c) {
      ZXanaChan* chan = nullptr;
      ZXblockWriter writer;
      if (ZXanaNew(id, c, chan) != 0 || ZXanaAddCompactBlock(chan, kRate, s.samples, writer) != 0) return 1;
      chan->unit = c % 2 ? "A" : "kV";
      chan->scale = 0.01f;
      std::vector<int> block(kBlock);
      for (int i = 0; i < kBlock; ++i) block[static_cast<size_t>(i)] = Analogue(c, i);
      for (int i = 0; i < s.samples; ++i) writer.Put(static_cast<size_t>(i), block[static_cast<size_t>(i % kBlock)]);
    }
    for (int c = 1; c <= s.digital; ++c) {
      ZXdigChan* chan = nullptr;
      ZXblockWriter writer;
      if (ZXdigNew(id, c, chan) != 0 || ZXdigAddCompactBlock(chan, kRate, s.samples, writer) != 0) return 1;
      for (int i = 0; i < s.samples; ++i) writer.Put(static_cast<size_t>(i), Digital(c, i % kBlock));
    }
    return 0;
  }
  static Spec& Shape() {
    static Spec spec;
    return spec;
  }
  static int Open(int, ZXpath, int id, ZXrecord& rec) {
    const Spec s = Shape();
    rec.hasFrequency = 1;
    rec.nominalFrequency = 50;
    rec.recordedRate = kRate;
    rec.segmentCount = 1;
    rec.segments[0] = ZXsegment{kRate, s.samples, 1};
    rec.recordedCount = s.samples;
    rec.anaCount = s.analogue;
    rec.digCount = s.digital;
    rec.startTime = ZXtime{1078999507, 0};
    rec.triggerTime = ZXtime{1078999508, 0};
    const int repeat = s.samples / kBlock;
    if (s.compact) {
      if (OpenCompact(s, id) != 0) return 1;
      ZXrecApplyRate(id, kRate);
      ZXrecCalcRanges(id);
      return 0;
    }
    for (int c = 1; c <= s.analogue; ++c) {
      ZXanaChan* chan = nullptr;
      std::int32_t* data = nullptr;
      if (ZXanaNew(id, c, chan) != 0 || ZXanaAddBlock(chan, kRate, kBlock, repeat, 1, data, 0) != 0) return 1;
      chan->unit = c % 2 ? "A" : "kV";
      chan->scale = 0.01f;
      for (int i = 0; i < kBlock; ++i) data[i] = Analogue(c, i);
    }
    for (int c = 1; c <= s.digital; ++c) {
      ZXdigChan* chan = nullptr;
      std::int32_t* data = nullptr;
      if (ZXdigNew(id, c, chan) != 0 || ZXdigAddBlock(chan, kRate, kBlock, repeat, 1, data, 0) != 0) return 1;
      for (int i = 0; i < kBlock; ++i) data[i] = Digital(c, i);
    }
    ZXrecApplyRate(id, kRate);
    ZXrecCalcRanges(id);
    return 0;
  }
  ZXformatOps saved_;
};

}  // namespace tqv::bench
