// Runs Bundlex's job kind 3 in-process on a generated BINARY COMTRADE
// recording (200 MB by default, BUNDLEX_BENCH_MB to change) in a temporary
// folder, and prints MB/s of binary data converted, beside a plain copy of
// the same file measured in the same run (the ratio says how many times
// slower the conversion is than copying the bytes).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/run_benchmarks.h"
#include "bundlex/job.h"

namespace fsys = std::filesystem;

namespace {

constexpr int kAnalogue = 12;
constexpr int kDigital = 32;

fsys::path g_dir;
std::uintmax_t g_bytes = 0;
double g_copySeconds = 0;

void Write(const fsys::path& p, const std::string& data) { std::ofstream(p, std::ios::binary) << data; }

// Writes the recording, the job file and measures the copy baseline once.
void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  std::string cfg = "BENCH,1,1999\r\n" + std::to_string(kAnalogue + kDigital) + "," + std::to_string(kAnalogue) + "A," +
                    std::to_string(kDigital) + "D\r\n";
  for (int a = 1; a <= kAnalogue; ++a) cfg += std::to_string(a) + ",U" + std::to_string(a) + ",,,kV,0.01,0,0,-32767,32767\r\n";
  for (int d = 1; d <= kDigital; ++d) cfg += std::to_string(d) + ",D" + std::to_string(d) + ",,,0\r\n";
  const char* mb = std::getenv("BUNDLEX_BENCH_MB");
  const std::uintmax_t target = std::uintmax_t(mb ? std::atoi(mb) : 200) << 20;
  const size_t record = 8 + 2 * kAnalogue + 2 * (kDigital / 16);
  const std::uintmax_t records = target / record;
  cfg += "50\r\n1\r\n1000," + std::to_string(records) +
         "\r\n01/02/2003,10:20:30.000000\r\n01/02/2003,10:20:30.100000\r\nBINARY\r\n1\r\n";
  Write(g_dir / "BENCH.CFG", cfg);
  std::ofstream out(g_dir / "master.dat", std::ios::binary);
  std::vector<char> chunk;
  chunk.reserve(record * 4096);
  for (std::uintmax_t i = 0; i < records; ++i) {
    auto put = [&](std::uint32_t v, int n) {
      for (int b = 0; b < n; ++b) chunk.push_back(char((v >> (8 * b)) & 0xFF));
    };
    put(std::uint32_t(i + 1), 4);
    put(std::uint32_t(i * 1000), 4);
    for (int a = 0; a < kAnalogue; ++a) put(std::uint32_t(std::int16_t((i * (a + 7)) % 60000 - 30000)), 2);
    for (int w = 0; w < kDigital / 16; ++w) put(std::uint32_t(i * 2654435761u >> (w * 7)), 2);
    if (chunk.size() >= record * 4096) {
      out.write(chunk.data(), std::streamsize(chunk.size()));
      chunk.clear();
    }
  }
  out.write(chunk.data(), std::streamsize(chunk.size()));
  out.close();
  g_bytes = fsys::file_size(g_dir / "master.dat");
  // The baseline: one plain copy of the same bytes.
  const auto t0 = std::chrono::steady_clock::now();
  fsys::copy_file(g_dir / "master.dat", g_dir / "copy.dat", fsys::copy_options::overwrite_existing);
  g_copySeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  fsys::remove(g_dir / "copy.dat");
  std::string job = "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\nZipMode=3\r\nZipFileName=" +
                    (g_dir / "BENCH.CFG").string() + "\r\nFileFilter=*.*\r\nSourceDir=Not used\r\nExtractDir=" +
                    g_dir.string() + "/\r\nTempDir=" + (g_dir / "Tmp").string() + "\r\n";
  Write(g_dir / "Bundlex.ini", job);
}

void BM_CopyBaseline(benchmark::State& state) {
  Setup();
  for (auto _ : state) {
    fsys::copy_file(g_dir / "master.dat", g_dir / "copy.dat", fsys::copy_options::overwrite_existing);
  }
  fsys::remove(g_dir / "copy.dat");
  state.SetBytesProcessed(std::int64_t(state.iterations() * g_bytes));
  state.counters["MB"] = double(g_bytes) / (1 << 20);
}

void BM_Kind3BinaryToAscii(benchmark::State& state) {
  Setup();
  bundlex::JobEnvironment env;
  env.word = "ZTX";
  env.programDir = g_dir.string();
  double seconds = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fsys::copy_file(g_dir / "master.dat", g_dir / "BENCH.DAT", fsys::copy_options::overwrite_existing);
    state.ResumeTiming();
    const auto t0 = std::chrono::steady_clock::now();
    if (bundlex::RunJob(env) != "OK") state.SkipWithError("the job failed (see Bundlex.log)");
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  }
  state.counters["times_copy"] = seconds / double(state.iterations()) / g_copySeconds;
  state.SetBytesProcessed(std::int64_t(state.iterations() * g_bytes));
  state.counters["MB"] = double(g_bytes) / (1 << 20);
  state.counters["ASCII_MB"] = double(fsys::file_size(g_dir / "BENCH.DAT")) / (1 << 20);
}

BENCHMARK(BM_CopyBaseline)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Kind3BinaryToAscii)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_dir = machine.work();
  return tqv::bench::RunBenchmarks(argc, argv);
}
