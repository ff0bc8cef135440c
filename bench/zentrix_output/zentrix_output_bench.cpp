// The evaluator's output, each against a baseline measured in the same run:
//   AsciiExport       DistWinAsciiSaveFile of a window showing 1,000,000
//                     samples of 16 analogue signals (physical values, "%f",
//                     tab and new line), in MB/s
//   PlainWrite        the same bytes written with buffered writes of 64 KiB
//                     to a file, in MB/s (aim: the export within 2 x)
//   PrintWhole        ZXprintCurves of the whole recording of 100,000 samples
//                     (4 analogue, 4 digital signals) without a user: 223
//                     pages of 450 points to a PDF, in pages/s
//   DrawPolylines     for as many pages, the same polylines (one of 450 points
//                     per signal) drawn straight onto the printer's context
//                     and ended as pages of a PDF (aim: the page loop adds
//                     little to what drawing costs)
// All four are timed by the wall clock. The recordings are made in memory
// (bench/support/zx_memory_recording.h).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/zx_memory_recording.h"
#include "outside/dialogkit/dm.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/print/print.h"
#include "platform/session/session.h"
#include "platform/ui/ui.h"
#include "zentrix/app/zx_export.h"
#include "zentrix/app/zx_main.h"
#include "zentrix/app/zx_print.h"
#include "zentrix/app/zx_printer.h"
#include "zentrix/app/zx_template.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/app/zx_window_fill.h"
#include "zentrix/records/zx_set.h"
#include "zentrix/records/zx_settings.h"

namespace {

namespace fs = std::filesystem;

constexpr int kExportSamples = 1000000;
constexpr int kExportSignals = 16;
constexpr int kPrintSamples = 100000;
constexpr int kPrintAnalogue = 4;
constexpr int kPrintDigital = 4;
constexpr int kPointsPerPage = 450;

fs::path g_work;
std::string g_exported;  // the export's bytes, for the plain writes
int g_pages = 0;

char g_arg0[] = "bench";
char* g_argv[] = {g_arg0, nullptr};

fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string Folder() { return g_work.string() + "/"; }

void BM_AsciiExport(benchmark::State& state) {
  for (auto _ : state) DistWinAsciiSaveFile(1, "EXPORT.TXT", Folder(), 4, 1, "", "");
  const auto size = static_cast<int64_t>(fs::file_size(g_work / "EXPORT.TXT"));
  state.SetBytesProcessed(state.iterations() * size);
  state.SetItemsProcessed(state.iterations() * size);
}
BENCHMARK(BM_AsciiExport)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_PlainWrite(benchmark::State& state) {
  const fs::path target = g_work / "PLAIN.TXT";
  for (auto _ : state) {
    std::FILE* f = std::fopen(target.c_str(), "w");
    for (size_t at = 0; at < g_exported.size(); at += 65536)
      std::fwrite(g_exported.data() + at, 1, std::min<size_t>(65536, g_exported.size() - at), f);
    std::fclose(f);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(g_exported.size()));
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(g_exported.size()));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

void BM_PrintWhole(benchmark::State& state) {
  for (auto _ : state) {
    if (ZXpriOpen(ZX_PRI_DEFAULT, 1) != 0) return state.SkipWithError("no printer");
    if (ZXprintCurves(2, 1, 0) != 0) state.SkipWithError("the print failed");
    ZXpriClose();
  }
  state.SetItemsProcessed(state.iterations() * g_pages);
}
BENCHMARK(BM_PrintWhole)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_DrawPolylines(benchmark::State& state) {
  std::vector<POINT> line(kPointsPerPage);
  for (auto _ : state) {
    HDC dc = CreateDCA("WINSPOOL", "PDF", nullptr, nullptr);
    DOCINFOA doc;
    doc.lpszDocName = "polylines";
    StartDocA(dc, &doc);
    for (int page = 0; page < g_pages; ++page) {
      StartPage(dc);
      for (int s = 0; s < kPrintAnalogue + kPrintDigital; ++s) {
        for (int k = 0; k < kPointsPerPage; ++k)
          line[static_cast<size_t>(k)] = POINT{150 + k * 6, 500 + s * 300 + static_cast<int>(100 * std::sin(k * 0.1 + page))};
        Polyline(dc, line.data(), kPointsPerPage);
      }
      EndPage(dc);
    }
    EndDoc(dc);
    DeleteDC(dc);
  }
  state.SetItemsProcessed(state.iterations() * g_pages);
}
BENCHMARK(BM_DrawPolylines)->Unit(benchmark::kMillisecond)->UseRealTime();

void PrintRatio(const tqv::bench::RateReporter& r, const char* run, const char* base, const char* what, const char* unit,
                double scale) {
  // Runs are timed by the clock on the wall (writes wait for the disk),
  // which Google Benchmark adds to their names with their iterations.
  auto rate = [&](const std::string& name) {
    for (const auto& [key, value] : r.rates())
      if (key == name || key.rfind(name + "/", 0) == 0) return value;
    return 0.0;
  };
  const double a = rate(run), b = rate(base);
  if (a <= 0 || b <= 0) return;
  std::printf("%-22s %10.1f %s, baseline %10.1f %s: the baseline is %.2f x as fast\n", what, a * scale, unit, b * scale,
              unit, b / a);
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  g_work = machine.work();
  fs::current_path(g_work);
  fs::copy_file(BinDir() / "NORMAL.TPL", g_work / "NORMAL.TPL");
  tqv::print::InstallPrinter("PDF", "WINSPOOL", "FILE:", true);
  const std::string spool = tqv::print::SpoolDir();
  CreateDirectoryA(spool.substr(0, spool.rfind('\\')).c_str(), nullptr);
  CreateDirectoryA(spool.c_str(), nullptr);
  tqv::bench::MemoryRecordings recordings;
  int code = 1;
  if (ZXmainStart(1, g_argv, (BinDir() / "zentrix_nt.bin").string()) == 0 ||
      recordings.OpenSet(1, kExportSamples, kExportSignals, 0, Folder()) != 0 || ZXwinFill(1, "NORMAL.TPL") != 0 ||
      recordings.OpenSet(2, kPrintSamples, kPrintAnalogue, kPrintDigital, Folder()) != 0 || ZXtmplOpen(2, "NORMAL.TPL") != 0) {
    std::fprintf(stderr, "zentrix_output_bench: the recordings do not open\n");
  } else {
    ZXdistWin* w = ZXwinFind(1);
    w->first = 1;
    w->width = kExportSamples;
    ZXiniSet("SAVE SIGNALS", "by value");
    DistWinAsciiSaveFile(1, "EXPORT.TXT", Folder(), 4, 1, "", "");
    tqv::fs::ReadFileBytes((g_work / "EXPORT.TXT").string(), g_exported);
    g_pages = (kPrintSamples + kPointsPerPage - 1) / kPointsPerPage;
    tqv::bench::RateReporter reporter;
    code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
    if (code == 0) {
      std::printf("\nexport of %.1f MB (%d samples x %d signals)\n", g_exported.size() / 1e6, kExportSamples,
                  kExportSignals);
      PrintRatio(reporter, "BM_AsciiExport", "BM_PlainWrite", "ASCII export", "MB/s", 1e-6);
      PrintRatio(reporter, "BM_PrintWhole", "BM_DrawPolylines", "whole print to PDF", "pages/s", 1.0);
    }
  }
  ZXappReset();
  ZXstoreReset();
  DM_ShutDown();
  tqv::session::ResetForTests();
  return code;
}
