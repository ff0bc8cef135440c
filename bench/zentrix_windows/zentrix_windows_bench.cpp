// A disturbance window's repaint as the program does it, on two lengths of
// recording in the same run:
//   Repaint/<samples>     every canvas of window 1 painted once (32 analogue
//                         and 64 digital rows, the time scale, the zoom bar)
//                         on a recording context, as the kit's paint asks
//   ScrollStep/<samples>  one step of the time scroll bar and the repaint
//   RepaintWhole          every canvas painted once with the whole of a
//                         recording of a million samples in view (zoomed to
//                         100 %), its blocks as the COMTRADE reader fills
//                         them (16-bit values, digital bits): every sample
//                         is met once per row
// The recordings are made in memory (bench/support/zx_memory_recording.h), so the figures show what the window
// costs, not what a file costs to read. Prints repaints per second, the
// time of one repaint (aim: under 30 ms) and the ratio between the two
// lengths (aim: near 1: the work follows the drawn values, not the length).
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
#include "platform/gdi/record.h"
#include "platform/session/session.h"
#include "platform/ui/automation.h"
#include "platform/ui/ui.h"
#include "zentrix/app/zx_draw.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_main.h"
#include "zentrix/app/zx_navigate.h"
#include "zentrix/app/zx_window.h"
#include "zentrix/app/zx_window_fill.h"
#include "zentrix/records/zx_channel.h"
#include "zentrix/records/zx_format_table.h"
#include "zentrix/records/zx_record.h"
#include "zentrix/records/zx_set.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAnalogue = 32;
constexpr int kDigital = 64;
constexpr int kBlock = tqv::bench::MemoryRecordings::kBlock;

struct Window {
  std::vector<DM_ID> canvases;
};
Window g_windows[3];  // by length: 10,000 and 10 million; the whole of a million

char g_arg0[] = "bench";
char* g_argv[] = {g_arg0, nullptr};

fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

void CollectCanvases(DM_ID object, std::vector<DM_ID>& out) {
  const long long cls = ZXkitGetInt(object, DM_Attr::objclass);
  if (cls == DM_CL_CANVAS) {
    if (ZXkitGetBool(object, DM_Attr::visible)) out.push_back(object);
    return;
  }
  if (cls != DM_CL_WINDOW && cls != DM_CL_GROUP) return;
  for (long long i = 1; i <= ZXkitGetInt(object, DM_Attr::childcount); ++i) {
    DM_Value child;
    if (DM_GetValue(object, DM_Attr::child, static_cast<int>(i), &child)) CollectCanvases(child.AsObject(), out);
  }
}

// Opens a recording of `samples` into window n.
bool OpenWindow(tqv::bench::MemoryRecordings& recordings, int n, int samples, bool compact = false) {
  if (recordings.OpenSet(n, samples, kAnalogue, kDigital, BinDir().string(), compact) != 0) return false;
  if (ZXwinFill(n, "NORMAL.TPL") != 0) return false;
  ZXkitSetBool(ZXwinObject(n), DM_Attr::visible, true);
  tqv::ui::automation::Pump();
  Window& w = g_windows[n - 1];
  CollectCanvases(ZXwinObject(n), w.canvases);
  return w.canvases.size() == 2 + kAnalogue + kDigital;
}

// Paints every canvas of the window as the kit's paint event would; the
// number of drawing calls recorded.
size_t Repaint(const Window& w, HDC dc) {
  size_t calls = 0;
  for (DM_ID canvas : w.canvases) {
    DM_Event ev;
    ev.object = canvas;
    ev.type = DM_EV_PAINT;
    ev.hdc = dc;
    ZXpaintEvent(ev);
    calls += tqv::gdi::Records(dc).size();
    tqv::gdi::ClearRecords(dc);
  }
  return calls;
}

void BM_Repaint(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  size_t calls = 0;
  for (auto _ : state) calls = Repaint(g_windows[n - 1], dc);
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations());
  state.counters["calls"] = static_cast<double>(calls);
  state.SetLabel(n == 1 ? "10,000 samples" : "10 million samples");
}
BENCHMARK(BM_Repaint)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_ScrollStep(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  DM_ID bar = ZXwinObject(n, ".GrTimeScale.SbTimeScroll");
  for (auto _ : state) {
    long long next = ZXkitGetInt(bar, DM_Attr::curvalue) + ZXkitGetInt(bar, DM_Attr::linemotion);
    if (next > ZXkitGetInt(bar, DM_Attr::maxvalue)) next = 0;
    ZXkitSetInt(bar, DM_Attr::curvalue, next);
    DistWinTimeScroll(n);
    Repaint(g_windows[n - 1], dc);
  }
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations());
  state.SetLabel(n == 1 ? "10,000 samples" : "10 million samples");
}
BENCHMARK(BM_ScrollStep)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

void BM_RepaintWhole(benchmark::State& state) {
  HDC dc = tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  size_t calls = 0;
  for (auto _ : state) calls = Repaint(g_windows[2], dc);
  DeleteDC(dc);
  state.SetItemsProcessed(state.iterations());
  state.counters["calls"] = static_cast<double>(calls);
  state.SetLabel("1 million samples, all in view");
}
BENCHMARK(BM_RepaintWhole)->Unit(benchmark::kMillisecond);

void PrintPair(const tqv::bench::RateReporter& r, const char* name, const char* what) {
  auto shortRun = r.rates().find(std::string(name) + "/1"), longRun = r.rates().find(std::string(name) + "/2");
  if (shortRun == r.rates().end() || longRun == r.rates().end() || longRun->second <= 0) return;
  std::printf("%-12s %8.1f/s (%.2f ms) at 10,000 samples, %8.1f/s (%.2f ms) at 10 million: ratio %.2f (aim: under 30 ms, "
              "ratio near 1)\n",
              what, shortRun->second, 1000 / shortRun->second, longRun->second, 1000 / longRun->second,
              shortRun->second / longRun->second);
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  fs::current_path(machine.work());
  fs::copy_file(BinDir() / "NORMAL.TPL", machine.work() / "NORMAL.TPL");
  tqv::bench::MemoryRecordings recordings;
  int code = 1;
  if (ZXmainStart(1, g_argv, (BinDir() / "zentrix_nt.bin").string()) == 0 || !OpenWindow(recordings, 1, kBlock) ||
      !OpenWindow(recordings, 2, 1000 * kBlock) || !OpenWindow(recordings, 3, 100 * kBlock, true) ||
      DistWinZoom(3, 100) != 1 || ZXwinFind(3)->width != 100 * kBlock) {
    std::fprintf(stderr, "zentrix_windows_bench: the windows do not open\n");
  } else {
    tqv::bench::RateReporter reporter;
    code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
    if (code == 0) {
      std::printf("\n");
      PrintPair(reporter, "BM_Repaint", "repaint");
      PrintPair(reporter, "BM_ScrollStep", "scroll step");
    }
  }
  ZXappReset();
  ZXstoreReset();
  DM_ShutDown();
  tqv::session::ResetForTests();
  return code;
}
