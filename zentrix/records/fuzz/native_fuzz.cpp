#include "zentrix/records/fuzz/native_fuzz.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "zentrix/records/native_header.h"
#include "zentrix/records/native_samples.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_text.h"

namespace {

// The readers log format errors; a fuzz run writes no log file.
struct QuietLog {
  bool was = ZXlogEnable(false);
  ~QuietLog() { ZXlogEnable(was); }
};

}  // namespace

int FuzzZth(const std::uint8_t* data, size_t size) {
  ZXnatHeader h;
  ZXnatParseHeader(std::string_view(reinterpret_cast<const char*>(data), size), h);
  ZXnatLayout layout;
  ZXnatComputeLayout(h, layout);
  return 0;
}

int FuzzZtx(const std::uint8_t* data, size_t size) {
  QuietLog quiet;
  // The first bytes choose the segment: count, rate and kind; the rest is
  // the sample file.
  if (size < 4) return 0;
  int count = 1 + ((data[0] | (data[1] << 8)) & 0x3FFF);
  bool doubled = (data[2] & 1) != 0;
  bool analogue = (data[2] & 2) != 0;
  float f = (data[3] & 1) ? 60.0f : 50.0f / 3.0f;
  ZXnatTables t;
  t.Build(f, 1000, 1024);
  ZXnatSampleReader reader(data + 4, size - 4);
  std::vector<std::int32_t> out(static_cast<size_t>(count) + 512);
  // Read segments until the data ends or an error stops it.
  for (int i = 0; i < 64; ++i) {
    if (reader.ReadSegment(count, analogue, t, doubled, out.data()) != 0) break;
    if (reader.remaining() == 0) break;
  }
  return 0;
}

int FuzzNatRecording(const std::uint8_t* data, size_t size) {
  QuietLog quiet;
  const std::uint8_t* zero = static_cast<const std::uint8_t*>(std::memchr(data, 0, size));
  size_t headerSize = zero ? static_cast<size_t>(zero - data) : size;
  ZXnatHeader h;
  ZXnatParseHeader(std::string_view(reinterpret_cast<const char*>(data), headerSize), h);
  ZXnatLayout layout;
  if (ZXnatComputeLayout(h, layout) != 0) return 0;
  // Keep a run short: recordings beyond a million samples are not what
  // the parsers are fuzzed for.
  if (layout.recordedCount > 1000000) return 0;
  ZXrecord rec;
  rec.id = -4711;  // no loaded record has a negative id
  rec.rate = rec.recordedRate = h.sampleRate;
  rec.nominalFrequency = ZXnatFrequencyOf(h.lFreq);
  const std::uint8_t* samples = zero ? zero + 1 : data + size;
  ZXnatReadSamples(samples, static_cast<size_t>(data + size - samples), h, layout, rec);
  ZXchanFreeRecord(rec.id);
  return 0;
}

#ifdef ZX_LIBFUZZER_REC
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) { return FuzzNatRecording(data, size); }
#endif
#ifdef ZX_LIBFUZZER_ZTH
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) { return FuzzZth(data, size); }
#endif
#ifdef ZX_LIBFUZZER_ZTX
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) { return FuzzZtx(data, size); }
#endif
