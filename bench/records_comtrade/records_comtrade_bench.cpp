// Reads and writes COMTRADE ASCII recordings and reads binary recorder files
// through the record store; prints MB/s and samples/s, and how many times
// slower each is than a plain whole-file read of the same bytes (measured in
// the same run as the baseline).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "bench/support/bench_machine.h"
#include "bench/support/run_benchmarks.h"
#include "platform/fs/files.h"
#include "platform/text/numbers.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace fs = std::filesystem;

namespace {

constexpr int kAnalogue = 6;
constexpr int kDigital = 8;

fs::path g_dir;

std::string Dir() { return g_dir.string() + "/"; }

// A COMTRADE recording of n samples at 1000/s: name.cfg and name.dat.
void MakeComtrade(const std::string& name, int n) {
  std::string cfg = "BENCH,1\r\n" + tqv::text::Format("%d,%dA,%dD\r\n", kAnalogue + kDigital, kAnalogue, kDigital);
  for (int a = 1; a <= kAnalogue; ++a) cfg += tqv::text::Format("%d,U%d,,,kV,0.01,0,0,-32767,32767\r\n", a, a);
  for (int d = 1; d <= kDigital; ++d) cfg += tqv::text::Format("%d,D%d,0\r\n", d, d);
  cfg += tqv::text::Format("50\r\n1\r\n1000,%d\r\n01/02/03,10:20:30.000000\r\n01/02/03,10:20:30.100000\r\nASCII\r\n", n);
  std::string dat;
  dat.reserve(static_cast<size_t>(n) * 64);
  for (int i = 0; i < n; ++i) {
    dat += tqv::text::Format("%d,%d", i + 1, i * 1000);
    for (int a = 0; a < kAnalogue; ++a) dat += tqv::text::Format(",%d", ((i * (a + 3)) % 20000) - 10000);
    for (int d = 0; d < kDigital; ++d) dat += ((i >> d) & 1) ? ",1" : ",0";
    dat += "\r\n";
  }
  tqv::fs::WriteFileAtomic(Dir() + name + ".cfg", cfg);
  tqv::fs::WriteFileAtomic(Dir() + name + ".dat", dat);
}

// A binary recorder file of n samples (at most 16,777,215) at 1000/s.
void MakeRecorder(const std::string& name, int n) {
  std::string b;
  auto p8 = [&](int v) { b += static_cast<char>(v & 0xFF); };
  auto p16 = [&](int v) { p8(v); p8(v >> 8); };
  auto p24 = [&](long v) { p8(static_cast<int>(v)); p8(static_cast<int>(v >> 8)); p8(static_cast<int>(v >> 16)); };
  p8(1); p16(1); p8(3); p24(0); p24(n - 1); p24(n / 10); p8(kDigital / 8); p8(kAnalogue);
  p8(0); p8(0); p16(0); p8(0); p8(0); p8(30); p8(20); p8(10); p8(2); p8(1); p8(103); p24(0); p8(1); p8(0);
  for (int a = 0; a < kAnalogue; ++a) {
    p8(1); p8(a); p8(0);
    for (int at = 0; at < n; at += 255) {
      int k = std::min(255, n - at);
      p8(k); p16(0);
      for (int i = 0; i < k; ++i) {
        int v = (((at + i) * (a + 3)) % 2000 - 1000) * 16;
        p16(a % 2 == 0 ? (v / 16 - 2048) * 16 : v - 32768);
      }
    }
    p8(0);
  }
  p8(0); p8(0); p8(1);
  for (int at = 0; at < n; at += 255) {
    int k = std::min(255, n - at);
    p8(k); p16(0);
    for (int i = 0; i < k; ++i) p8(at + i);
  }
  p8(0); p8(0xFF); p8(0); p8(0x80);
  tqv::fs::WriteFileAtomic(Dir() + name, b);
}

// Seconds per plain whole-file read of the files (the baseline).
double RawReadSeconds(const std::vector<std::string>& files) {
  std::string data;
  const int rounds = 5;
  auto t0 = std::chrono::steady_clock::now();
  for (int r = 0; r < rounds; ++r)
    for (const auto& f : files) {
      tqv::fs::ReadFileBytes(Dir() + f, data);
      benchmark::DoNotOptimize(data.data());
    }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / rounds;
}

size_t SizeOf(const std::vector<std::string>& files) {
  size_t total = 0;
  for (const auto& f : files) total += fs::file_size(g_dir / f);
  return total;
}

void Report(benchmark::State& state, int samples, const std::vector<std::string>& files, double seconds) {
  const size_t bytes = SizeOf(files);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["samples/s"] = benchmark::Counter(static_cast<double>(samples) * (kAnalogue + kDigital),
                                                   benchmark::Counter::kIsIterationInvariantRate);
  const double perIteration = seconds / static_cast<double>(state.iterations());
  state.counters["x_raw_read"] = perIteration / RawReadSeconds(files);
}

void BM_ComtradeRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string name = "read" + std::to_string(n);
  MakeComtrade(name, n);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (ZXsetOpen(1, name + ".cfg", Dir(), ZX_FMT_COMTRADE, 0) != 0) state.SkipWithError("open failed");
    ZXsetClose(1);
  }
  Report(state, n, {name + ".cfg", name + ".dat"},
         std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

void BM_ComtradeWrite(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string source = "R0001." + std::to_string(n % 1000 + 100).substr(0, 3);
  MakeRecorder(source, n);
  ZXsetConverterMode(true);
  if (ZXsetOpen(0, source, Dir(), ZX_FMT_BINREC, 0) != 0) {
    state.SkipWithError("open failed");
    return;
  }
  const std::string target = "write" + std::to_string(n);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state)
    if (ZXsetSaveAs(0, target + ".cfg", Dir(), ZX_FMT_COMTRADE) != 0) state.SkipWithError("save failed");
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  ZXsetClose(0);
  ZXsetConverterMode(false);
  Report(state, n, {target + ".CFG", target + ".DAT"}, seconds);
}

void BM_RecorderRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::string name = "R0002." + std::to_string(n % 1000 + 100).substr(0, 3);
  MakeRecorder(name, n);
  auto t0 = std::chrono::steady_clock::now();
  for (auto _ : state) {
    if (ZXsetOpen(2, name, Dir(), ZX_FMT_BINREC, 0) != 0) state.SkipWithError("open failed");
    ZXsetClose(2);
  }
  Report(state, n, {name}, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
}

BENCHMARK(BM_ComtradeRead)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ComtradeWrite)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecorderRead)->Arg(1000)->Arg(500000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_dir = machine.work();
  return tqv::bench::RunBenchmarks(argc, argv);
}
