// Registry operations per second through the Win32-style API on a fresh
// machine in a temporary folder. Besides Google Benchmark's table it prints
// each operation's rate as a ratio to the plain value read measured in the
// same run.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "platform/machine/machine.h"
#include "platform/registry/registry.h"

namespace {

HKEY OpenBenchKey(const char* path) {
  HKEY k = nullptr;
  RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr);
  return k;
}

void BM_QueryValue(benchmark::State& state) {
  HKEY k = OpenBenchKey("Software\\Bench\\Read");
  const char text[] = "C:\\Projects\\Station 1\\relay.dat";
  RegSetValueExA(k, "Path", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof text);
  char buf[256];
  for (auto _ : state) {
    DWORD cb = sizeof buf;
    if (RegQueryValueExA(k, "path", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &cb) != 0) {
      state.SkipWithError("query failed");
      break;
    }
    benchmark::DoNotOptimize(buf);
  }
  state.SetItemsProcessed(state.iterations());
  RegCloseKey(k);
}
BENCHMARK(BM_QueryValue);

// What a program does for one setting: open the key, read, close.
void BM_OpenQueryClose(benchmark::State& state) {
  HKEY k = OpenBenchKey("Software\\Bench\\Settings\\Station 1");
  DWORD v = 7;
  RegSetValueExA(k, "Mode", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4);
  RegCloseKey(k);
  for (auto _ : state) {
    HKEY h = nullptr;
    DWORD out = 0, cb = 4;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Bench\\Settings\\Station 1", 0, KEY_READ, &h) != 0 ||
        RegQueryValueExA(h, "Mode", nullptr, nullptr, reinterpret_cast<BYTE*>(&out), &cb) != 0) {
      state.SkipWithError("open or query failed");
      break;
    }
    RegCloseKey(h);
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OpenQueryClose);

void BM_SetValue(benchmark::State& state) {
  HKEY k = OpenBenchKey("Software\\Bench\\Write");
  DWORD i = 0;
  for (auto _ : state) {
    ++i;
    if (RegSetValueExA(k, "Counter", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4) != 0) {
      state.SkipWithError("set failed");
      break;
    }
  }
  state.SetItemsProcessed(state.iterations());
  RegCloseKey(k);
}
BENCHMARK(BM_SetValue);

void BM_EnumValues(benchmark::State& state) {
  HKEY k = OpenBenchKey("Software\\Bench\\Enum");
  for (DWORD i = 0; i < 100; ++i) {
    std::string name = "Value" + std::to_string(i);
    RegSetValueExA(k, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&i), 4);
  }
  for (auto _ : state) {
    for (DWORD i = 0;; ++i) {
      char name[64];
      DWORD cch = sizeof name, data = 0, cb = 4;
      if (RegEnumValueA(k, i, name, &cch, nullptr, nullptr, reinterpret_cast<BYTE*>(&data), &cb) != 0) break;
      benchmark::DoNotOptimize(data);
    }
  }
  state.SetItemsProcessed(state.iterations() * 100);
  RegCloseKey(k);
}
BENCHMARK(BM_EnumValues);

void BM_CreateAndDeleteKey(benchmark::State& state) {
  HKEY parent = OpenBenchKey("Software\\Bench\\Keys");
  for (auto _ : state) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(parent, "Temporary", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) != 0) {
      state.SkipWithError("create failed");
      break;
    }
    RegCloseKey(k);
    RegDeleteKeyA(parent, "Temporary");
  }
  state.SetItemsProcessed(state.iterations());
  RegCloseKey(parent);
}
BENCHMARK(BM_CreateAndDeleteKey);

// Keeps each run's rate for the ratios printed at the end.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const auto& run : runs) {
      auto it = run.counters.find("items_per_second");
      if (it != run.counters.end()) rates[run.benchmark_name()] = it->second.value;
    }
  }
  std::map<std::string, double> rates;
};

}  // namespace

int main(int argc, char** argv) {
  std::string dir = (std::filesystem::temp_directory_path() / "tqv-regbench-XXXXXX").string();
  if (!::mkdtemp(dir.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  ::setenv("TQV_MACHINE", dir.c_str(), 1);
  tqv::machine::Reset();

  benchmark::Initialize(&argc, argv);
  RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  auto base = reporter.rates.find("BM_QueryValue");
  if (base != reporter.rates.end() && base->second > 0) {
    std::printf("\nRates relative to BM_QueryValue (%.0f reads/s):\n", base->second);
    for (const auto& [name, rate] : reporter.rates) {
      std::printf("  %-24s %12.0f ops/s  %8.3fx\n", name.c_str(), rate, rate / base->second);
    }
  }
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);
  return 0;
}
