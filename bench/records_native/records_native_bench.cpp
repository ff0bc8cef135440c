// Native disturbance files: reading (header, block decoding into the
// record store) and writing (sample encoder, whole save), for a small
// recording and a large one (10 million samples x 6 analogue + 8 digital
// channels), in MB/s of file and samples/s. The baseline is a plain copy
// of the same samples as 16-bit values, measured in the same run.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/run_benchmarks.h"
#include "zentrix/records/native_encoder.h"
#include "zentrix/records/native_header.h"
#include "zentrix/records/native_samples.h"
#include "zentrix/records/native_writer.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_time.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAnalogue = 6;
constexpr int kDigital = 8;
constexpr int kRate = 4000;

fs::path g_dir;

fs::path Folder() { return g_dir; }

void Channel(int ch, size_t n, std::vector<std::int32_t>& x) {
  x.resize(n);
  std::mt19937 rng(static_cast<unsigned>(ch));
  std::normal_distribution<double> noise(0, 2);
  for (size_t i = 0; i < n; ++i) {
    double a = (i / 4000) % 7 == 3 ? 9000 : 2000;  // faults now and then
    x[i] = static_cast<std::int32_t>(std::lround(a * std::sin(2 * M_PI * 50 * static_cast<double>(i) / kRate + ch) + noise(rng)));
  }
}

int DigitalBit(int ch, size_t i) { return ((i / (1000 + 37 * ch)) & 1) != 0; }

// Writes a recording of n samples a channel with the encoder; returns the
// bytes of both files.
size_t WriteRecording(const std::string& base, size_t n) {
  std::string h = "Time=01-06-24,12:00:00.000\nSampleRate=" + std::to_string(kRate) +
                  "\nLFreq=0\nTPRE=1000\nTTOT=" + std::to_string(n * 1000 / kRate) + "\n+AnalogueChannels\n";
  for (int i = 0; i < kAnalogue; ++i)
    h += "#" + std::to_string(i + 1) + ",id=U" + std::to_string(i + 1) + ",Type=0,Prim=110,Sec=1,Res=0.01\n";
  h += "-AnalogueChannels\n+DigitalChannels\n";
  for (int i = 0; i < 16; ++i) h += "#" + std::to_string(i + 1) + ",id=B" + std::to_string(i + 1) + "\n";
  h += "-DigitalChannels\n";
  ZXnatTables t;
  t.Build(50, kRate, static_cast<std::int64_t>(n));
  std::string x;
  std::vector<std::int32_t> samples;
  for (int c = 0; c < kAnalogue; ++c) {
    Channel(c, n, samples);
    ZXnatEncodeAnalogue(samples.data(), n, t, false, false, x);
  }
  std::vector<std::uint16_t> words(n, 0);
  for (int d = 0; d < kDigital; ++d)
    for (size_t i = 0; i < n; ++i)
      if (DigitalBit(d, i)) words[i] = static_cast<std::uint16_t>(words[i] | (1u << (15 - d)));
  ZXnatEncodeDigital(words.data(), n, false, x);
  std::ofstream(Folder() / (base + ".ZTH"), std::ios::binary) << h;
  std::ofstream(Folder() / (base + ".ZTX"), std::ios::binary) << x;
  return h.size() + x.size();
}

size_t Samples(size_t n) { return n * (kAnalogue + kDigital); }

// Baseline: copying the same samples as 16-bit values.
double BaselineSamplesPerSecond(size_t n) {
  std::vector<std::int16_t> a(Samples(n), 7), b(Samples(n));
  auto t0 = std::chrono::steady_clock::now();
  std::memcpy(b.data(), a.data(), a.size() * 2);
  benchmark::DoNotOptimize(b.data());
  double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return static_cast<double>(a.size()) / std::max(s, 1e-9);
}

void Report(benchmark::State& state, size_t n, size_t fileBytes, double seconds) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(fileBytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(Samples(n)));
  state.counters["file_MB"] = static_cast<double>(fileBytes) / 1e6;
  state.counters["sample_MB/s"] = benchmark::Counter(static_cast<double>(Samples(n)) * 2 / 1e6,
                                                     benchmark::Counter::kIsIterationInvariantRate);
  // How many times faster a plain copy of the same 16-bit samples is.
  static double baseline = BaselineSamplesPerSecond(n);
  double ours = static_cast<double>(Samples(n)) * static_cast<double>(state.iterations()) / std::max(seconds, 1e-9);
  state.counters["copy_is_x_faster"] = baseline / ours;
}

double Since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_NativeRead(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::string base = "R" + std::to_string(n);
  size_t bytes = WriteRecording(base, n);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    int rc = ZXsetOpen(1, base + ".ZTH", Folder().string(), ZX_FMT_NATIVE, 0);
    if (rc != 0) state.SkipWithError("open failed");
    ZXsetClose(1);
  }
  Report(state, n, bytes, Since(t0));
}

void BM_NativeEncode(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::vector<std::int32_t> x;
  Channel(0, n, x);
  ZXnatTables t;
  t.Build(50, kRate, static_cast<std::int64_t>(n));
  std::string out;
  for (auto _ : state) {
    out.clear();
    ZXnatEncodeAnalogue(x.data(), n, t, false, false, out);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(out.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(n));
  state.counters["bits_per_sample"] = 8.0 * static_cast<double>(out.size()) / static_cast<double>(n);
}

// The whole save of a set through the native writer. The recording comes
// from a generating format in row 0, so that the writer encodes (a single
// native record would be copied).
size_t g_genSamples = 0;
int GenOpen(int, ZXpath, int id, ZXrecord& rec) {
  size_t n = g_genSamples;
  rec.rate = rec.recordedRate = kRate;
  rec.hasFrequency = 1;
  rec.nominalFrequency = 50;
  ZXtimeMake(2024, 5, 1, 12, 0, 0, 0, rec.triggerTime);
  rec.startTime = ZXtimeAddMs(rec.triggerTime, -1000);
  rec.segmentCount = 1;
  rec.segments[0] = ZXsegment{kRate, static_cast<int>(n), 1};
  rec.recordedCount = static_cast<int>(n);
  std::vector<std::int32_t> x;
  for (int c = 0; c < kAnalogue; ++c) {
    ZXanaChan* ch = nullptr;
    ZXanaNew(id, c + 1, ch);
    ch->unit = "kV";
    rec.anaCount++;
    std::int32_t* data = nullptr;
    if (ZXanaAddBlock(ch, kRate, static_cast<int>(n), 0, 1, data) != 0) return 1;
    Channel(c, n, x);
    std::memcpy(data, x.data(), n * 4);
  }
  for (int d = 0; d < kDigital; ++d) {
    ZXdigChan* ch = nullptr;
    ZXdigNew(id, -1, ch);
    rec.digCount++;
    std::int32_t* data = nullptr;
    if (ZXdigAddBlock(ch, kRate, static_cast<int>(n), 0, 1, data) != 0) return 1;
    for (size_t i = 0; i < n; ++i) data[i] = DigitalBit(d, i);
  }
  return ZXrecApplyRate(id, kRate);
}

void BM_NativeSave(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  g_genSamples = n;
  ZXformatOps saved = ZXformatTable[0];
  ZXformatTable[0] = ZXformatOps{};
  ZXformatTable[0].open = GenOpen;
  if (ZXsetOpen(2, "gen", Folder().string(), ZX_FMT_BINREC, 0) != 0) {
    state.SkipWithError("generating open failed");
    ZXformatTable[0] = saved;
    return;
  }
  ZXsetConverterMode(true);  // overwrite the target on every iteration
  size_t bytes = 0;
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (ZXsetSaveAs(2, "W" + std::to_string(n) + ".ZTH", Folder().string(), ZX_FMT_NATIVE) != 0)
      state.SkipWithError("save failed");
  }
  double seconds = Since(t0);
  ZXsetConverterMode(false);
  ZXsetClose(2);
  ZXformatTable[0] = saved;
  std::error_code ec;
  for (auto* ext : {".ZTH", ".ZTX"}) bytes += fs::file_size(Folder() / ("W" + std::to_string(n) + ext), ec);
  Report(state, n, bytes, seconds);
}

}  // namespace

BENCHMARK(BM_NativeEncode)->Arg(4000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeRead)->Arg(4000)->Arg(10000000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NativeSave)->Arg(4000)->Arg(10000000)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_dir = machine.work();
  return tqv::bench::RunBenchmarks(argc, argv);
}
