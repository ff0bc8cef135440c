// Registry operations per second through the Win32-style API on a fresh
// machine in a temporary folder. Besides Google Benchmark's table it prints
// each operation's rate as a ratio to the plain value read measured in the
// same run.
#include <benchmark/benchmark.h>

#include <string>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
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

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::bench::RateReporter reporter;
  if (int code = tqv::bench::RunBenchmarks(argc, argv, &reporter)) return code;
  reporter.PrintRatesRelativeTo("BM_QueryValue", "reads", "ops");
  return 0;
}
