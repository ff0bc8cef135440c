// Reads and writes a 10,000-line ini file with CIniFile, and the same bytes
// with plain whole-file reads and atomic writes as the baseline; prints the
// rates and how many times slower the ini class is than the baseline.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "common/IniFile.h"
#include "platform/fs/files.h"
#include "platform/text/numbers.h"

namespace fs = std::filesystem;

namespace {

constexpr int kLines = 10000;

fs::path g_dir;

// sections blocks of one name line, keysPer key lines and a blank line.
std::string MakeIni(int sections) {
  int keysPer = kLines / sections - 2;
  std::string out;
  for (int s = 0; s < sections; ++s) {
    out += tqv::text::Format("[Section%d]\r\n", s);
    for (int k = 0; k < keysPer; ++k) out += tqv::text::Format("Key%d=Value %d\t%d.5\r\n", k, s * 1000 + k, k);
    out += "\r\n";
  }
  return out;
}

std::string PathFor(int sections, const char* what) {
  return (g_dir / tqv::text::Format("%s%d.ini", what, sections)).string();
}

void BM_IniRead(benchmark::State& state) {
  int sections = static_cast<int>(state.range(0));
  std::string path = PathFor(sections, "read");
  tqv::fs::WriteFileAtomic(path, MakeIni(sections));
  for (auto _ : state) {
    CIniFile ini(path);
    if (!ini.ReadFile()) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(ini.GetSectionCount());
  }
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

// Keeps each run's time per iteration, to print the ratios at the end.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (r.run_type == Run::RT_Iteration && r.iterations > 0)
        seconds_[r.benchmark_name()] = r.real_accumulated_time / static_cast<double>(r.iterations);
    }
    ConsoleReporter::ReportRuns(runs);
  }
  void PrintRatios() const {
    std::printf("\nCIniFile against plain whole-file I/O of the same bytes (times slower):\n");
    for (const char* arg : {"1", "100"}) {
      for (const auto& [ini, raw] : {std::pair{"BM_IniRead/", "BM_RawRead/"}, std::pair{"BM_IniWrite/", "BM_RawWrite/"}}) {
        auto a = seconds_.find(std::string(ini) + arg);
        auto b = seconds_.find(std::string(raw) + arg);
        if (a == seconds_.end() || b == seconds_.end() || b->second <= 0) continue;
        std::printf("  %s%s: %.1fx  (%.0f files/s, %.0f lines/s)\n", ini, arg, a->second / b->second,
                    1.0 / a->second, kLines / a->second);
      }
    }
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  char tmpl[] = "/tmp/tqv-ini-bench-XXXXXX";
  if (!::mkdtemp(tmpl)) return 1;
  g_dir = tmpl;
  ::setenv("TQV_MACHINE", (g_dir / "machine").c_str(), 1);
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  reporter.PrintRatios();
  benchmark::Shutdown();
  std::error_code ec;
  fs::remove_all(g_dir, ec);
  return 0;
}
