// The evaluator's output, each in rounds that take turns with a baseline
// doing the same output plainly (figure_ms, reference_ms, the median of the
// rounds' ratios and its aim):
//   AsciiExport  DistWinAsciiSaveFile of a window showing 1,000,000 samples
//                of 16 analogue signals (physical values, "%f", tab and new
//                line, 167 MB), against the same bytes written with buffered
//                writes of 64 KiB over the file the last round wrote, which
//                frees it (the export frees the file it replaced on its
//                closing thread after it has returned: waited for between
//                the parts, out of both times) (aim: 1.8)
//   PrintWhole   ZXprintCurves of the whole recording of 100,000 samples
//                (4 analogue, 4 digital signals) without a user: 223 pages
//                of 450 points to a PDF, against the same polylines (one of
//                450 points per signal) drawn straight onto the printer's
//                context and ended as pages of a PDF
// All are timed by the wall clock. The recordings are made in memory
// (bench/support/zx_memory_recording.h).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "bench/support/zx_memory_recording.h"
#include "outside/dialogkit/dm.h"
#include "platform/fs/background_close.h"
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
constexpr int kExportRounds = 7;
constexpr int kPrintRounds = 5;
constexpr double kExportAim = 1.8;

using Clock = std::chrono::steady_clock;
using tqv::bench::PairedRuns;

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

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// The export, until it returns to the person. The file it replaced is freed
// by the program's closing thread after that; it is waited for here, out
// of the time, so that it falls into no reference's time that follows.
double Export() {
  const auto start = Clock::now();
  const bool written = DistWinAsciiSaveFile(1, "EXPORT.TXT", Folder(), 4, 1, "", "") == 1;
  const double seconds = Seconds(start);
  tqv::fs::FinishBackgroundCloses();
  return written ? seconds : -1;
}

double PlainWrite() {
  const auto start = Clock::now();
  std::FILE* f = std::fopen((g_work / "PLAIN.TXT").c_str(), "w");
  if (f == nullptr) return -1;
  for (size_t at = 0; at < g_exported.size(); at += 65536)
    std::fwrite(g_exported.data() + at, 1, std::min<size_t>(65536, g_exported.size() - at), f);
  return std::fclose(f) == 0 ? Seconds(start) : -1;
}

double PrintWhole() {
  const auto start = Clock::now();
  if (ZXpriOpen(ZX_PRI_DEFAULT, 1) != 0) return -1;
  const bool printed = ZXprintCurves(2, 1, 0) == 0;
  ZXpriClose();
  return printed ? Seconds(start) : -1;
}

double DrawPolylines() {
  const auto start = Clock::now();
  std::vector<POINT> line(kPointsPerPage);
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
  return Seconds(start);
}

// Rounds of the figure's output and the reference's in turns.
template <class Figure, class Reference>
void InTurns(benchmark::State& state, int rounds, Figure&& figure, Reference&& reference) {
  PairedRuns runs;
  for (auto _ : state) {
    if (!tqv::bench::RunInTurns(rounds, figure, reference, runs)) return state.SkipWithError("the output failed");
    state.SetIterationTime(tqv::bench::Median(runs.figure));
  }
  runs.Report(state, "ms", 1000);
}

void BM_AsciiExport(benchmark::State& state) {
  InTurns(state, kExportRounds, Export, PlainWrite);
  state.counters["aim"] = kExportAim;
  state.counters["MB_per_s"] = static_cast<double>(g_exported.size()) / 1e6 / (state.counters["figure_ms"] / 1000);
}
BENCHMARK(BM_AsciiExport)->Name("AsciiExport")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PrintWhole(benchmark::State& state) {
  InTurns(state, kPrintRounds, PrintWhole, DrawPolylines);
  state.counters["pages_per_s"] = g_pages / (state.counters["figure_ms"] / 1000);
}
BENCHMARK(BM_PrintWhole)->Name("PrintWhole")->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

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
    code = tqv::bench::RunBenchmarks(argc, argv);
  }
  ZXappReset();
  ZXstoreReset();
  DM_ShutDown();
  tqv::session::ResetForTests();
  return code;
}
