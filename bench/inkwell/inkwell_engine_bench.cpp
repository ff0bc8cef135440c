// The print engine on a synthetic terminal of 5,000 parameters: the page
// walk to the PDF printer (pages laid out by the installed page layout) and
// the file walk into the print file, in the same run. Besides Google
// Benchmark's table it prints parameters and pages per second and the page
// walk's rate as a ratio to the file walk's.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>

#include "bench/inkwell/synthetic_terminal.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "inkwell/PrintJob.h"
#include "inkwell/PrinterSettings.h"
#include "platform/com/apartment.h"
#include "platform/fs/path.h"
#include "platform/print/print.h"

namespace {

constexpr int kParameters = 5000;

inkbench::ComPtr<IStorage> g_tree;
inkwell::PrintOptions g_options;
DEVMODEA g_mode;
const char* const kLayout = "C:\\Print\\PageLayout.ini";

void BM_PageWalkToPdf(benchmark::State& state) {
  int pages = 0;
  for (auto _ : state) {
    HDC dc = CreateDCA("WINSPOOL", "PDF", nullptr, &g_mode);
    HRESULT hr = inkwell::PrintOnPaper(g_tree.Get(), dc, kLayout, g_options);
    DeleteDC(dc);
    if (FAILED(hr)) {
      state.SkipWithError("PrintOnPaper failed");
      return;
    }
    auto job = tqv::print::FinishedJobs().back();
    pages = job.pages;
    std::filesystem::remove(job.file);
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
  state.counters["pages"] = pages;
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages) * state.iterations(),
                                                 benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PageWalkToPdf)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FileWalk(benchmark::State& state) {
  for (auto _ : state) {
    if (FAILED(inkwell::PrintToFile(g_tree.Get(), "C:\\Print\\list.txt", g_options, GUID_NULL))) {
      state.SkipWithError("PrintToFile failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kParameters);
}
BENCHMARK(BM_FileWalk)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  CoInitialize(nullptr);
  int code = 0;
  {
    auto c = tqv::fs::ToNative("C:\\Print");
    std::filesystem::create_directories(*c);
    for (const char* f : {"PageLayout.ini", "QmtEnv.ini", "Logo.bmp"})
      std::filesystem::copy_file(inkbench::PrintShareDir() / f, std::filesystem::path(*c) / f);
    // The layout names its logo in the installed print folder.
    auto installed = tqv::fs::ToNative("C:\\Program Files\\Tqv\\Qmt\\Print");
    std::filesystem::create_directories(*installed);
    std::filesystem::copy_file(inkbench::PrintShareDir() / "Logo.bmp", std::filesystem::path(*installed) / "Logo.bmp");
    tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true);
    bool first = false;
    inkwell::LoadPrintSettings(g_options.choices, first);
    DEVMODEA mode = tqv::print::DefaultDevMode("PDF");
    inkwell::SaveDevMode(mode);
    inkwell::LoadDevMode(g_mode);
    g_mode.dmDriverExtra = 0;
    g_options.environment = inkwell::EnvironmentValues::Read("C:\\Print\\QmtEnv.ini");
    g_tree = inkbench::MakeSyntheticTerminal(kParameters);
    std::printf("Synthetic terminal: %d parameters\n", kParameters);
    tqv::bench::RateReporter reporter;
    code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
    if (code == 0) reporter.PrintRatesRelativeTo("BM_FileWalk/real_time", "parameters", "parameters");
    g_tree = nullptr;
  }
  CoUninitialize();
  return code;
}
