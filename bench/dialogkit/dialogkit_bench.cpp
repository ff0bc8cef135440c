// The dialog kit against the same work done directly on the toolkit, in
// the same run:
//   KitLoad            DM_LoadDialog of the evaluator's full dialog file
//                      (zentrix_nt.bin), parse and link (aim: under 50 ms)
//   KitLoadAndStart    load and start: every window and control made
//   DirectCreate       the same windows made directly (CreateWindowExA with
//                      the classes, styles and rectangles the kit used)
//   KitRead/DirectRead     a static text's text: DM_GetValue / GetWindowTextA
//   KitWrite/DirectWrite   DM_SetValue / SetWindowTextA
//   KitDispatch/DirectDispatch  a button's BN_CLICKED to a callback: through
//                      the button's rule / a window procedure calling it
// Prints each rate and the kit's rate as a ratio to the direct one (aim: the
// kit costs less than three times a direct toolkit call).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "outside/dialogkit/dm.h"
#include "platform/session/session.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace {

namespace fs = std::filesystem;

// Measures the dialog kit against the same work done directly on the toolkit, each kit benchmark
// beside a direct one in the same run. main starts the full dialog once, copies every window the
// kit made into g_made through Collect, and shuts the kit down, so BM_DirectCreate can rebuild the
// same windows. The load benchmarks initialize and shut the kit down on each iteration. The read,
// write and dispatch benchmarks share one small dialog that StartBench starts on first use and
// keeps in g, making kCalls calls per iteration. After the run main prints phase times and
// kit-to-toolkit ratios from the reporter.
constexpr int kCalls = 1000;

// StValue is the control the read and write benchmarks use, and PbHit's select rule calls Hit with
// 1, which lets Dispatch count one hit per message.
const char kBenchDialog[] = R"(dialog Bench
function Hit(integer)
window WiBench {
  visible true xleft 0 ytop 0 width 40 height 10
  statictext StValue "0" { xleft 1 ytop 1 width 20 height 1 }
  pushbutton PbHit "Hit" { xleft 1 ytop 3 width 10 height 1 on select { call Hit(1) } }
}
)";

long g_hits = 0;
// Adds its first argument to g_hits; both dispatch paths pass 1, so g_hits grows by one per
// delivered click.
long Hit(const DM_Args& a) {
  g_hits += static_cast<long>(a.Int(0));
  return 1;
}

// Takes TQV_BUILD_BIN when it is set and not empty, otherwise the bin folder beside this
// executable's folder: for /x/bench/dialogkit_bench that is /x/bin.
fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

std::string FullDialog() { return (BinDir() / "zentrix_nt.bin").string(); }

// A one-entry, null-terminated argument vector (argc 1) handed to every DM_Initialize.
char g_arg0[] = "bench";
char* g_argv[] = {g_arg0, nullptr};

// A window of the kit as the toolkit holds it, to be made again directly.
struct Made {
  std::string className;
  std::string text;
  DWORD style = 0;
  // In screen coordinates for a top-level window, in the parent's client coordinates for a child.
  RECT rect{};
  int parent = -1;  // index into the list, -1 for a top-level window
};
// Filled in pre-order by Collect, so each window's parent sits at a lower index than the window
// itself.
std::vector<Made> g_made;

void Collect(HWND hwnd, int parent) {
  Made m;
  char buf[256] = "";
  GetClassNameA(hwnd, buf, sizeof buf);
  m.className = buf;
  GetWindowTextA(hwnd, buf, sizeof buf);
  m.text = buf;
  m.style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  GetWindowRect(hwnd, &m.rect);
  // A child's rectangle is moved into its parent's client coordinates, the form CreateWindowExA
  // takes for a child window.
  if (parent >= 0) {
    POINT tl{m.rect.left, m.rect.top}, br{m.rect.right, m.rect.bottom};
    ScreenToClient(GetParent(hwnd), &tl);
    ScreenToClient(GetParent(hwnd), &br);
    m.rect = RECT{tl.x, tl.y, br.x, br.y};
  }
  m.parent = parent;
  g_made.push_back(m);
  // The index this window got, passed down so each child records where its parent lies.
  int self = static_cast<int>(g_made.size()) - 1;
  for (HWND c : ChildWindows(hwnd)) Collect(c, self);
}

// Returns the started dialog's ID, or 0 if initialization, loading or starting fails; the caller
// shuts the kit down.
DM_ID StartFull() {
  if (!DM_Initialize(1, g_argv)) return 0;
  DM_ID d = DM_LoadDialog(FullDialog());
  return d != 0 && DM_StartDialog(d) ? d : 0;
}

void BM_KitLoad(benchmark::State& state) {
  for (auto _ : state) {
    // Each iteration initializes, loads and shuts down, so the time holds the parse and link but
    // no window creation.
    DM_Initialize(1, g_argv);
    if (DM_LoadDialog(FullDialog()) == 0) {
      state.SkipWithError("the dialog file does not load");
      return;
    }
    DM_ShutDown();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KitLoad)->Unit(benchmark::kMillisecond);

void BM_KitLoadAndStart(benchmark::State& state) {
  for (auto _ : state) {
    if (!StartFull()) {
      state.SkipWithError("the dialog does not start");
      return;
    }
    DM_ShutDown();
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_KitLoadAndStart)->Unit(benchmark::kMillisecond);

void BM_DirectCreate(benchmark::State& state) {
  // This iteration's handles, indexed as g_made; a child finds its parent here already made, since
  // parents come first.
  std::vector<HWND> made(g_made.size());
  for (auto _ : state) {
    for (size_t i = 0; i < g_made.size(); ++i) {
      const Made& m = g_made[i];
      HWND parent = m.parent >= 0 ? made[static_cast<size_t>(m.parent)] : nullptr;
      made[i] = CreateWindowExA(0, m.className.c_str(), m.text.c_str(), m.style, m.rect.left, m.rect.top,
                                m.rect.right - m.rect.left, m.rect.bottom - m.rect.top, parent, nullptr, nullptr,
                                nullptr);
    }
    // Only top-level windows are destroyed; destroying a window destroys its children too, so each
    // iteration starts with none left.
    for (size_t i = 0; i < g_made.size(); ++i)
      if (g_made[i].parent < 0) DestroyWindow(made[i]);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DirectCreate)->Unit(benchmark::kMillisecond);

// State shared by the attribute and dispatch benchmarks: the kit's IDs of StValue and PbHit, the
// toolkit handles of WiBench, StValue and PbHit, and the window of the direct class.
struct Bench {
  bool started = false;
  fs::path work;
  DM_ID text = 0, button = 0;
  HWND window = nullptr, textHwnd = nullptr, buttonHwnd = nullptr, direct = nullptr;
};
Bench g;

// A BN_CLICKED in WM_COMMAND calls Hit with the same one-argument list the dialog's rule passes;
// every other message goes to the default procedure.
LRESULT DirectProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_COMMAND && HIWORD(wParam) == BN_CLICKED) {
    std::vector<DM_Value> args = {DM_Value::Int(1)};
    Hit(DM_Args(std::move(args)));
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

// The small dialog of the attribute and dispatch benchmarks, started once
// the load benchmarks are done with the kit.
bool StartBench() {
  // started is set before any work, so the body runs only on the first call, from whichever
  // benchmark comes first.
  if (g.started) return true;
  g.started = true;
  // Clears whatever kit state the load benchmarks left before the small dialog is loaded.
  DM_ShutDown();
  fs::path file = g.work / "bench.dlg";
  std::FILE* f = std::fopen(file.c_str(), "w");
  if (!f) return false;
  std::fputs(kBenchDialog, f);
  std::fclose(f);
  if (!DM_Initialize(1, g_argv)) return false;
  DM_ID d = DM_LoadDialog(file.string());
  // Binds the rule's Hit to the function Hit before the dialog starts.
  DM_FuncMap table[] = {{"Hit", &Hit}};
  if (d == 0 || !DM_BindCallBacks(table, 1, d) || !DM_StartDialog(d)) return false;
  g.text = DM_PathToID(0, "StValue");
  g.button = DM_PathToID(0, "PbHit");
  DM_ToolkitData t;
  DM_GetToolkitData(DM_PathToID(0, "WiBench"), DM_ToolkitItem::Window, &t);
  g.window = t.hwnd;
  DM_GetToolkitData(g.text, DM_ToolkitItem::Window, &t);
  g.textHwnd = t.hwnd;
  DM_GetToolkitData(g.button, DM_ToolkitItem::Window, &t);
  g.buttonHwnd = t.hwnd;
  WNDCLASSA wc{};
  wc.lpfnWndProc = DirectProc;
  wc.lpszClassName = "BenchDirect";
  RegisterClassA(&wc);
  g.direct = CreateWindowExA(0, "BenchDirect", "direct", WS_OVERLAPPEDWINDOW, 0, 0, 320, 160, nullptr, nullptr,
                             nullptr, nullptr);
  MSG msg;  // the start rules run, as in a program's event loop
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
  return g.window && g.textHwnd && g.buttonHwnd && g.direct;
}

void BM_KitRead(benchmark::State& state) {
  if (!StartBench()) return state.SkipWithError("the bench dialog does not start");
  DM_Value v;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      DM_GetValue(g.text, DM_Attr::text, 0, &v);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_KitRead);

void BM_DirectRead(benchmark::State& state) {
  if (!StartBench()) return state.SkipWithError("the bench dialog does not start");
  char buf[64];
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) {
      GetWindowTextA(g.textHwnd, buf, sizeof buf);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DirectRead);

const char* const kValues[] = {"12.5 kV", "13.0 kV"};

void BM_KitWrite(benchmark::State& state) {
  if (!StartBench()) return state.SkipWithError("the bench dialog does not start");
  // Alternated by i & 1, so consecutive writes never set the text the control already shows;
  // BM_DirectWrite alternates the same two strings.
  const DM_Value values[] = {DM_Value::Str(kValues[0]), DM_Value::Str(kValues[1])};
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) DM_SetValue(g.text, DM_Attr::text, 0, values[i & 1]);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_KitWrite);

void BM_DirectWrite(benchmark::State& state) {
  if (!StartBench()) return state.SkipWithError("the bench dialog does not start");
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) SetWindowTextA(g.textHwnd, kValues[i & 1]);
  }
  state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_DirectWrite);

void Dispatch(benchmark::State& state, HWND Bench::*target) {
  if (!StartBench()) return state.SkipWithError("the bench dialog does not start");
  // The message a click of PbHit sends its parent: its control ID and BN_CLICKED in wParam, its
  // handle in lParam; it goes unchanged to the kit's window or to the direct one.
  WPARAM w = MAKEWPARAM(static_cast<WORD>(GetDlgCtrlID(g.buttonHwnd)), static_cast<WORD>(BN_CLICKED));
  LPARAM l = reinterpret_cast<LPARAM>(g.buttonHwnd);
  long before = g_hits;
  for (auto _ : state) {
    for (int i = 0; i < kCalls; ++i) SendMessageA(g.*target, WM_COMMAND, w, l);
  }
  // Each message must add one hit: after 3 iterations g_hits must have grown by 3000, or the run
  // is marked failed.
  if (g_hits - before != static_cast<long>(state.iterations()) * kCalls) state.SkipWithError("callbacks missed");
  state.SetItemsProcessed(state.iterations() * kCalls);
}
void BM_KitDispatch(benchmark::State& state) { Dispatch(state, &Bench::window); }
BENCHMARK(BM_KitDispatch);
void BM_DirectDispatch(benchmark::State& state) { Dispatch(state, &Bench::direct); }
BENCHMARK(BM_DirectDispatch);

// Where a load and start goes: the file, the windows, the shutdown.
void PrintPhases() {
  using Clock = std::chrono::steady_clock;
  // Averages over 100 rounds the time of initialize and load, of start, and of shutdown, split at
  // the three time points.
  constexpr int kRounds = 100;
  double load = 0, start = 0, stop = 0;
  for (int i = 0; i < kRounds; ++i) {
    auto t0 = Clock::now();
    DM_Initialize(1, g_argv);
    DM_ID d = DM_LoadDialog(FullDialog());
    auto t1 = Clock::now();
    DM_StartDialog(d);
    auto t2 = Clock::now();
    DM_ShutDown();
    auto t3 = Clock::now();
    load += std::chrono::duration<double, std::milli>(t1 - t0).count();
    start += std::chrono::duration<double, std::milli>(t2 - t1).count();
    stop += std::chrono::duration<double, std::milli>(t3 - t2).count();
  }
  std::printf("%-28s load %.2f ms, windows made %.2f ms, shut down %.2f ms\n", "a load and start", load / kRounds,
              start / kRounds, stop / kRounds);
}

void PrintRatio(const tqv::bench::RateReporter& r, const char* kit, const char* direct, const char* what) {
  auto k = r.rates().find(kit), d = r.rates().find(direct);
  // With either rate missing, or a kit rate of 0 or below, nothing is printed instead of dividing
  // by it.
  if (k == r.rates().end() || d == r.rates().end() || k->second <= 0) return;
  // The direct rate over the kit's tells how many toolkit calls one kit call costs: kit 100,000/s
  // against toolkit 300,000/s prints 3.00.
  std::printf("%-28s kit %12.0f/s  toolkit %12.0f/s  kit costs %.2f x the toolkit\n", what, k->second, d->second,
              d->second / k->second);
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  fs::current_path(machine.work());
  g.work = machine.work();
  // The windows the kit makes for the full dialog, to be made directly too.
  DM_ID dialog = StartFull();
  if (dialog == 0) {
    std::fprintf(stderr, "dialogkit_bench: %s does not start\n", FullDialog().c_str());
    return 1;
  }
  DM_Value count;
  DM_GetValue(dialog, DM_Attr::childcount, 0, &count);
  // Children are asked for by index from 1 to childcount; each one whose toolkit handle is found
  // is collected with its whole tree of windows.
  for (int i = 1; i <= count.AsInt(); ++i) {
    DM_Value child;
    DM_ToolkitData t;
    if (DM_GetValue(dialog, DM_Attr::child, i, &child) &&
        DM_GetToolkitData(child.AsObject(), DM_ToolkitItem::Window, &t))
      Collect(t.hwnd, -1);
  }
  // The kit is shut down before the benchmarks so BM_KitLoad starts with no dialog loaded.
  DM_ShutDown();
  tqv::bench::RateReporter reporter;
  // The reporter keeps each benchmark's rate and time per iteration for the summary below, printed
  // only when the run succeeded.
  int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (code == 0) {
    std::printf("\n%zu toolkit windows made for the full dialog\n", g_made.size());
    auto load = reporter.secondsPerIteration().find("BM_KitLoad");
    if (load != reporter.secondsPerIteration().end())
      std::printf("%-28s %.2f ms per load (aim: under 50 ms)\n", "load of zentrix_nt.bin", load->second * 1000);
    PrintRatio(reporter, "BM_KitLoadAndStart", "BM_DirectCreate", "load and start");
    // Ends the small bench dialog StartBench left running before PrintPhases loads the full one
    // again.
    DM_ShutDown();
    PrintPhases();
    PrintRatio(reporter, "BM_KitRead", "BM_DirectRead", "attribute read");
    PrintRatio(reporter, "BM_KitWrite", "BM_DirectWrite", "attribute write");
    PrintRatio(reporter, "BM_KitDispatch", "BM_DirectDispatch", "callback dispatch");
  }
  // Shuts the kit down once more whatever the run's outcome, then clears the in-process session.
  DM_ShutDown();
  tqv::session::ResetForTests();
  return code;
}
