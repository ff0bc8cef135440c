// A dialog that offers a value opening, and a long list dropping, on the
// X11 display (an Xvfb started for the run), as a person waits for them:
//   KitDialogOpens  a dialog of the dialog kit whose field offers "0" (the
//                   evaluator's Go to Time) opened 20 times: the median
//                   time from the program's open to the dialog painted on
//                   the server with its field taking the keys (open_ms)
//   ListDrops       a drop-down list of 999 numbers (Linkpane's slave
//                   numbers) dropped by F4 20 times: the median time from
//                   the key to the dropped list painted on the server
//                   (drop_ms)
// The aim is the build before's time (a paired run: this program built on
// both, run by turns; bench/README.md).
// Skipped (an error line) when Xvfb is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/run_benchmarks.h"
#include "outside/dialogkit/dm.h"
#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/x_server.h"
#include "platform/ui/controls.h"
#include "platform/ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

struct World {
  tqv::testing::XServer server;
  std::string skip;
};
World g;

constexpr int kRounds = 20;
constexpr int kCombo = 202;

const char kGotoDialog[] = R"(dialog Bench
window WiMain "Bench Main" {
  xleft 1 ytop 1 width 40 height 6 visible true
  menu MnView "&View" { item MiGoto "Go to ti&me..." { on select { open WiGoto } } }
}
window WiGoto "Bench Go to Time" {
  xleft 34 ytop 8 width 30 height 5
  statictext StGotoLabel "Time (ms):" { xleft 1 ytop 1 width 17 height 1 }
  edittext EdGotoTime "0" { xleft 19 ytop 1 width 10 height 1 }
  pushbutton PbGotoOK "&OK" { xleft 4 ytop 3 width 11 height 1 on select { close WiGoto } }
  pushbutton PbGotoCancel "Cancel" { xleft 16 ytop 3 width 11 height 1 on select { close WiGoto } }
}
)";

void PumpOnce() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

// Serves the thread's messages (through the dialog's keys when one is
// given) until done; false after ms.
bool PumpUntil(const std::function<bool()>& done, int ms, HWND dialog = nullptr) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
      if (dialog && IsDialogMessageA(dialog, &msg)) continue;
      TranslateMessage(&msg);
      DispatchMessageA(&msg);
    }
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::yield();
  }
}

// The window and every child painted, and the window on the server with
// what was presented there.
bool OnServerPainted(HWND root) {
  if (!root || tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(root)) == 0) return false;
  RECT r;
  if (GetUpdateRect(root, &r, FALSE)) return false;
  for (HWND c : ChildWindows(root))
    if (IsWindowVisible(c) && GetUpdateRect(c, &r, FALSE)) return false;
  return tqv::display::Sync(5000);
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

double MsSince(Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); }

void KitDialogOpens(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  const std::filesystem::path file = std::filesystem::current_path() / "bench_goto.dlg";
  std::ofstream(file) << kGotoDialog;
  static char arg0[] = "bench";
  static char* argv[] = {arg0, nullptr};
  if (!DM_Initialize(1, argv)) {
    state.SkipWithError("the kit does not start");
    return;
  }
  const DM_ID dialog = DM_LoadDialog(file.string());
  if (dialog == 0 || !DM_StartDialog(dialog)) {
    state.SkipWithError("the dialog does not load");
    return;
  }
  const DM_ID gotoWindow = DM_PathToID(0, "WiGoto"), field = DM_PathToID(0, "EdGotoTime");
  DM_ToolkitData window{}, edit{};
  DM_GetToolkitData(gotoWindow, DM_ToolkitItem::Window, &window);
  DM_GetToolkitData(field, DM_ToolkitItem::Window, &edit);
  std::vector<double> opens;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      const Clock::time_point t0 = Clock::now();
      DM_SetValue(gotoWindow, DM_Attr::visible, 0, DM_Value::Bool(true));
      if (PumpUntil([&] { return GetFocus() == edit.hwnd && OnServerPainted(window.hwnd); }, 5000)) {
        opens.push_back(MsSince(t0));
      } else {
        ++missed;
      }
      DM_SetValue(gotoWindow, DM_Attr::visible, 0, DM_Value::Bool(false));
      PumpUntil([&] { return !IsWindowVisible(window.hwnd); }, 5000);
      PumpOnce();
    }
  }
  DM_ShutDown();
  state.counters["open_ms"] = Median(opens);
  state.counters["missed"] = missed;
}
BENCHMARK(KitDialogOpens)->Unit(benchmark::kMillisecond)->Iterations(1);

INT_PTR NumbersProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg != WM_INITDIALOG) return FALSE;
  for (int n = 1; n <= 999; ++n)
    SendDlgItemMessageA(dialog, kCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(std::to_string(n).c_str()));
  SendDlgItemMessageA(dialog, kCombo, CB_SETCURSEL, 0, 0);
  return TRUE;
}

void ListDrops(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  DialogTemplate t;
  t.caption = "Bench Slave Number";
  t.style |= WS_VISIBLE;
  t.cx = 140;
  t.cy = 60;
  t.items = {MakeDialogItem("ComboBox", "", kCombo, CBS_DROPDOWNLIST | WS_TABSTOP, 14, 15, 76, 100),
             MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 7, 40, 50, 14)};
  HWND dialog = CreateDialogIndirectParamA(nullptr, &t, nullptr, NumbersProc, 0);
  HWND combo = GetDlgItem(dialog, kCombo);
  SetForegroundWindow(dialog);
  SetFocus(combo);
  if (!PumpUntil([&] { return OnServerPainted(dialog); }, 10000, dialog)) {
    state.SkipWithError("the dialog did not reach the display");
    DestroyWindow(dialog);
    return;
  }
  auto dropped = [] { return FindWindowA("TqvDropList", nullptr); };
  std::vector<double> drops;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < kRounds; ++i) {
      const Clock::time_point t0 = Clock::now();
      PostMessageA(combo, WM_KEYDOWN, VK_F4, 1);
      if (PumpUntil([&] { return OnServerPainted(dropped()); }, 5000, dialog)) {
        drops.push_back(MsSince(t0));
      } else {
        ++missed;
      }
      PostMessageA(combo, WM_KEYDOWN, VK_ESCAPE, 1);
      PumpUntil([&] { return dropped() == nullptr; }, 5000, dialog);
    }
  }
  DestroyWindow(dialog);
  PumpOnce();
  state.counters["drop_ms"] = Median(drops);
  state.counters["missed"] = missed;
}
BENCHMARK(ListDrops)->Unit(benchmark::kMillisecond)->Iterations(1);

bool SetUp() {
  if (!tqv::testing::StartXvfb(&g.server, &g.skip)) return false;
  setenv("DISPLAY", g.server.display.c_str(), 1);
  setenv("TQV_DISPLAY", "x11", 1);
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  SetUp();
  int rc = tqv::bench::RunBenchmarks(argc, argv);
  tqv::testing::StopXServer(&g.server);
  return rc;
}
