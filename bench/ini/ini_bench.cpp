// Reads and writes a 10,000-line ini file with CIniFile, and the same bytes
// with plain whole-file reads and atomic writes as the baseline; prints the
// rates and how many times slower the ini class is than the baseline.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "common/IniFile.h"
#include "platform/fs/files.h"
#include "platform/text/numbers.h"

namespace fs = std::filesystem;

namespace {

// Every lines/s counter and the printed lines/s use this count; MakeIni hits it exactly only when
// the section count divides it, as both 1 and 100 do.
constexpr int kLines = 10000;

// Set in main from the machine's work folder before any benchmark runs, since PathFor builds every
// file path from it.
fs::path g_dir;

// sections blocks of one name line, keysPer key lines and a blank line.
std::string MakeIni(int sections) {
  // Two of each block's lines are the name line and the blank line: 1 section gives 10000 - 2 =
  // 9998 keys; 100 sections give 100 - 2 = 98 keys each, so 100 * 100 = 10,000 lines.
  int keysPer = kLines / sections - 2;
  std::string out;
  for (int s = 0; s < sections; ++s) {
    out += tqv::text::Format("[Section%d]\r\n", s);
    // For section 2, key 3 this writes "Key3=Value 2003\t3.5", so every value in the file is
    // distinct.
    for (int k = 0; k < keysPer; ++k) out += tqv::text::Format("Key%d=Value %d\t%d.5\r\n", k, s * 1000 + k, k);
    out += "\r\n";
  }
  return out;
}

std::string PathFor(int sections, const char* what) {
  // For example, 100 sections and "read" give g_dir/read100.ini; each benchmark uses its own
  // prefix, so no benchmark reads another's file.
  return (g_dir / tqv::text::Format("%s%d.ini", what, sections)).string();
}

void BM_IniRead(benchmark::State& state) {
  int sections = static_cast<int>(state.range(0));
  std::string path = PathFor(sections, "read");
  // The file is written outside the timed loop, so only the reads are measured.
  tqv::fs::WriteFileAtomic(path, MakeIni(sections));
  for (auto _ : state) {
    // A new CIniFile each iteration, so every timed read starts from an empty object and includes
    // its construction.
    CIniFile ini(path);
    if (!ini.ReadFile()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ini.GetSectionCount());
  }
  // An iteration-invariant rate multiplies the count by the iterations and divides by the time,
  // which gives lines per second.
  state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RawRead(benchmark::State& state) {
  int sections = static_cast<int>(state.range(0));
  std::string path = PathFor(sections, "raw");
  tqv::fs::WriteFileAtomic(path, MakeIni(sections));
  std::string data;
  for (auto _ : state) {
    tqv::fs::ReadFileBytes(path, data);
    benchmark::DoNotOptimize(data.data());
  }
  state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_IniWrite(benchmark::State& state) {
  int sections = static_cast<int>(state.range(0));
  std::string source = PathFor(sections, "source");
  tqv::fs::WriteFileAtomic(source, MakeIni(sections));
  // The source is read once, untimed; renaming the object afterwards makes every timed WriteFile
  // go to a separate file and leaves the source as it was.
  CIniFile ini(source);
  ini.ReadFile();
  ini.SetFileName(PathFor(sections, "write"));
  for (auto _ : state) {
    if (!ini.WriteFile()) state.SkipWithError("write failed");
  }
  state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_RawWrite(benchmark::State& state) {
  int sections = static_cast<int>(state.range(0));
  std::string data = MakeIni(sections);
  std::string path = PathFor(sections, "rawwrite");
  for (auto _ : state) tqv::fs::WriteFileAtomic(path, data);
  state.counters["lines/s"] = benchmark::Counter(kLines, benchmark::Counter::kIsIterationInvariantRate);
}

// 1 section of 9,998 keys, and 100 sections of 98 keys.
BENCHMARK(BM_IniRead)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawRead)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_IniWrite)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RawWrite)->Arg(1)->Arg(100)->Unit(benchmark::kMicrosecond);

// How many times slower CIniFile is than plain whole-file I/O of the same bytes.
void PrintRatios(const tqv::bench::RateReporter& reporter) {
  const auto& seconds = reporter.secondsPerIteration();
  std::printf("\nCIniFile against plain whole-file I/O of the same bytes (times slower):\n");
  for (const char* arg : {"1", "100"}) {
    for (const auto& [ini, raw] : {std::pair{"BM_IniRead/", "BM_RawRead/"}, std::pair{"BM_IniWrite/", "BM_RawWrite/"}}) {
      auto a = seconds.find(std::string(ini) + arg);
      auto b = seconds.find(std::string(raw) + arg);
      // Skips a pair whose run is missing, such as one filtered out on the command line, and a
      // zero baseline that would divide by zero.
      if (a == seconds.end() || b == seconds.end() || b->second <= 0) continue;
      // a/b is the ratio; 1/a is files per second and kLines/a is lines per second of the ini
      // class.
      std::printf("  %s%s: %.1fx  (%.0f files/s, %.0f lines/s)\n", ini, arg, a->second / b->second, 1.0 / a->second,
                  kLines / a->second);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_dir = machine.work();
  tqv::bench::RateReporter reporter;
  // A nonzero code ends the program before any ratios are printed.
  if (int code = tqv::bench::RunBenchmarks(argc, argv, &reporter)) return code;
  PrintRatios(reporter);
  return 0;
}
