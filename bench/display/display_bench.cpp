// Painting on the X11 display (an Xvfb started for the run) against painting
// into memory, and the time from a person's click to the repaint:
//   Repaint         a 1,000-row list view filling a 1,000x700 window,
//                   invalidated and repainted: onto the display (presented
//                   and handled by the server) against a snapshot into a
//                   memory bitmap, the same number of frames each; counters
//                   figure_fps (display), reference_fps (memory) and ratio
//                   (memory frames per second over the display's); shm 1
//                   when the pixels went through shared memory
//                   (TQV_DISPLAY_NO_SHM=1 measures the plain path).
//                   A snapshot makes a new bitmap each time, so kept_fps
//                   also gives the display's own work without the display
//                   (the area repainted into a bitmap kept between
//                   frames, pixels read) and kept_ratio (kept_fps over
//                   figure_fps: the display's own overhead).
//   ClickToRepaint  100 clicks by xdotool on rows of the list: the median
//                   time from starting the click to the repainted row being
//                   on the server (click_ms), the median time xdotool takes
//                   to start and end without a click (start_ms), and their
//                   difference (net_ms); after_ms: from the list's
//                   NM_CLICK to the repaint on the server; missed counts clicks not seen
//                   within 3 s.
//   CommonDialogOpens  a Save As dialog (no scripted answer: the person's
//                   dialog) opened 20 times: the median time from the call
//                   to its first paint being on the server (open_ms); the
//                   issue's bound is 100 ms.
//   TypeIntoFileName  60 characters typed by xdotool at 30 keys per second
//                   into the Save As dialog's name field: the keys per
//                   second the field kept up with until its last character
//                   was painted on the server (kept_keys_per_s), the time
//                   from xdotool's last key to that (lag_ms), and the
//                   characters lost (lost).
//   EditTyping      60 characters typed by xdotool at 30 keys per second
//                   at the end of an edit that already holds 10,000
//                   (/0 single-line, /1 multi-line in rows of about 60):
//                   kept_keys_per_s, lag_ms and lost as above; beside it
//                   the edit's own time per key in process, the character
//                   handled and the edit painted (figure_us), against the
//                   same in an edit holding 10 characters (reference_us;
//                   ratio: what the length costs a key).
//   EditPaste       Ctrl+V of 1 MB of lines into a multi-line edit, from
//                   the key (xdotool started) until the text is in the
//                   edit and painted on the server: from the session's
//                   clipboard (figure_ms, another of the suite's programs
//                   copied it) and from another X11 program (xclip, the
//                   text coming in pieces: outside_paste_ms, -1 without
//                   xclip); reference_ms: the same text set with
//                   SetWindowTextA and painted (ratio figure_ms over it),
//                   start_ms: xdotool's own start and end, which both
//                   paste times include.
//   DialogCloseKeysBack  a dialog of the window with the keys in its field
//                   goes, 20 times: a modeless one hidden (as the dialog
//                   kit closes its dialogs) against a modal one ended; the
//                   median time from its end to the keys being back in
//                   the window (figure_ms, reference_ms; aim_figure_ms 50),
//                   missed: modeless ones after which they did not come
//                   back within a second.
//   IdleModal       a person's message box and a person's pop-up menu, each
//                   left open and untouched for 3 s: the process's CPU time
//                   over that time, in per cent of one core
//                   (dialog_cpu_pct, menu_cpu_pct); a modal loop that sleeps
//                   until something comes uses next to none.
// Skipped (an error line) when Xvfb or xdotool is missing.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/run_benchmarks.h"
#include "platform/display/display.h"
#include "platform/session/session.h"
#include "platform/testing/command_output.h"
#include "platform/testing/x_server.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/snapshot.h"
#include "platform/ui/ui.h"

namespace {

using Clock = std::chrono::steady_clock;

struct World {
  tqv::testing::XServer server;
  std::string skip;
  HWND window = nullptr;
  HWND list = nullptr;
  int clicks = 0;
  Clock::time_point clickedAt;  // the last NM_CLICK
};
World g;

void PumpOnce() {
  MSG msg;
  while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageA(&msg);
  }
}

bool PumpUntil(bool (*done)(), int timeoutMs) {
  auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    PumpOnce();
    if (done()) return true;
    if (Clock::now() > until) return false;
    std::this_thread::yield();
  }
}

bool ListPainted() {
  RECT r;
  return !GetUpdateRect(g.list, &r, FALSE);
}

LRESULT HostProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NOTIFY) {
    auto* hdr = reinterpret_cast<NMHDR*>(lParam);
    if (hdr->code == LVN_GETDISPINFOA) {
      auto* info = reinterpret_cast<NMLVDISPINFOA*>(lParam);
      static std::string text;
      text = "Station " + std::to_string(info->item.iItem) + " / column " + std::to_string(info->item.iSubItem);
      if (info->item.mask & LVIF_TEXT) info->item.pszText = const_cast<char*>(text.c_str());
    } else if (hdr->code == NM_CLICK) {
      ++g.clicks;
      g.clickedAt = Clock::now();
    }
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

std::string WindowId() {
  return std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(g.window)));
}

bool SetUp() {
  if (!tqv::testing::HaveProgram("xdotool")) {
    g.skip = "xdotool is not installed";
    return false;
  }
  if (!tqv::testing::StartXvfb(&g.server, &g.skip)) return false;
  setenv("DISPLAY", g.server.display.c_str(), 1);
  setenv("TQV_DISPLAY", "x11", 1);
  tqv::session::UseInProcessBroker(true);
  tqv::ui::Init();
  WNDCLASSA wc{};
  wc.lpfnWndProc = HostProc;
  wc.lpszClassName = "TqvDisplayBench";
  RegisterClassA(&wc);
  g.window = CreateWindowExA(0, "TqvDisplayBench", "Rows", WS_POPUP | WS_CAPTION | WS_SYSMENU, 0, 0, 1000, 700, nullptr,
                             nullptr, nullptr, nullptr);
  RECT c;
  GetClientRect(g.window, &c);
  g.list = CreateWindowExA(0, "SysListView32", "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDATA, 0, 0, c.right,
                           c.bottom, g.window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  for (int i = 0; i < 4; ++i) {
    LVCOLUMNA col{};
    col.mask = LVCF_TEXT | LVCF_WIDTH;
    col.cx = 240;
    std::string t = "Column " + std::to_string(i + 1);
    col.pszText = t.data();
    SendMessageA(g.list, LVM_INSERTCOLUMNA, i, reinterpret_cast<LPARAM>(&col));
  }
  SendMessageA(g.list, LVM_SETITEMCOUNT, 1000, 0);
  ShowWindow(g.window, SW_SHOW);
  if (!PumpUntil([] { return tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(g.window)) != 0; },
                 10000)) {
    g.skip = "the window did not reach the display";
    return false;
  }
  PumpOnce();
  tqv::display::Sync(5000);
  return true;
}

void Repaint(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  constexpr int kFrames = 60;
  double displaySeconds = 0, memorySeconds = 0, keptSeconds = 0;
  for (auto _ : state) {
    auto t0 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      InvalidateRect(g.list, nullptr, TRUE);
      PumpUntil(ListPainted, 5000);
      tqv::display::Sync(5000);
    }
    auto t1 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      tqv::gdi::Pixels px = tqv::ui::RenderWindow(g.window);
      benchmark::DoNotOptimize(px.data.data());
    }
    auto t2 = Clock::now();
    // The display's own work without the display: the list's area painted
    // into a bitmap kept from frame to frame, and its pixels read.
    RECT area;
    GetWindowRect(g.list, &area);
    RECT frame;
    GetWindowRect(g.window, &frame);
    OffsetRect(&area, -frame.left, -frame.top);
    HBITMAP kept = CreateCompatibleBitmap(nullptr, frame.right - frame.left, frame.bottom - frame.top);
    auto t3 = Clock::now();
    for (int i = 0; i < kFrames; ++i) {
      tqv::ui::detail::PaintWindowArea(g.window, kept, area);
      auto px = tqv::gdi::BitmapPixels(kept);
      benchmark::DoNotOptimize(px->data.data());
    }
    auto t4 = Clock::now();
    DeleteObject(kept);
    displaySeconds += std::chrono::duration<double>(t1 - t0).count();
    memorySeconds += std::chrono::duration<double>(t2 - t1).count();
    keptSeconds += std::chrono::duration<double>(t4 - t3).count();
  }
  double frames = static_cast<double>(kFrames) * static_cast<double>(state.iterations());
  double displayFps = frames / displaySeconds, memoryFps = frames / memorySeconds;
  state.counters["figure_fps"] = displayFps;
  state.counters["reference_fps"] = memoryFps;
  state.counters["ratio"] = memoryFps / displayFps;  // how many times slower the display is
  state.counters["kept_fps"] = frames / keptSeconds;
  state.counters["kept_ratio"] = frames / keptSeconds / displayFps;
  state.counters["shm"] = tqv::display::UsesSharedMemory() ? 1 : 0;
}
BENCHMARK(Repaint)->Unit(benchmark::kMillisecond)->Iterations(3);

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Runs a tool while pumping the window's messages. The times, from the
// start: `done` first true (with the server caught up) and the tool ended;
// a negative time when it did not happen within 3 s. The tool is always
// waited for, so that the next one starts after it.
struct Run {
  double doneMs = -1;
  double endedMs = -1;
};

Run RunTool(const std::vector<std::string>& argv, bool (*done)()) {
  Run run;
  auto t0 = Clock::now();
  auto since = [&] { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
  pid_t pid = tqv::testing::Spawn(argv);
  auto until = t0 + std::chrono::seconds(3);
  while (Clock::now() < until && (run.doneMs < 0 || run.endedMs < 0)) {
    PumpOnce();
    if (run.endedMs < 0 && tqv::testing::Reap(pid, false) != -1) run.endedMs = since();
    if (run.doneMs < 0 && done()) {
      tqv::display::Sync(5000);
      run.doneMs = since();
    }
    // Short sleeps rather than spinning: Xvfb and xdotool need the cores.
    if (run.doneMs < 0 || run.endedMs < 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
  if (run.endedMs < 0) tqv::testing::Reap(pid, true);
  return run;
}

int g_wantClicks = 0;
size_t g_wantLength = 0;
HWND g_edit = nullptr;

void ClickToRepaint(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  std::vector<double> clicks, starts, afters;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i) {
      // Rows 1..10 in turn: each click selects another row and repaints.
      int y = 24 + 16 * (1 + i % 10) + 8;
      RunTool({"xdotool", "mousemove", "--window", WindowId(), "300", std::to_string(y + 30)}, [] { return true; });
      g_wantClicks = g.clicks + 1;
      Clock::time_point t0 = Clock::now();
      Run click = RunTool({"xdotool", "click", "1"}, [] { return g.clicks >= g_wantClicks && ListPainted(); });
      if (click.doneMs < 0) {
        ++missed;
      } else {
        clicks.push_back(click.doneMs);
        afters.push_back(click.doneMs - std::chrono::duration<double, std::milli>(g.clickedAt - t0).count());
      }
      // The same tool starting, connecting and ending without a click.
      Run start = RunTool({"xdotool", "sleep", "0"}, [] { return true; });
      if (start.endedMs >= 0) starts.push_back(start.endedMs);
    }
  }
  double click = Median(clicks), start = Median(starts);
  state.counters["click_ms"] = click;
  state.counters["start_ms"] = start;
  state.counters["net_ms"] = std::max(0.0, click - start);
  state.counters["after_ms"] = Median(afters);
  state.counters["missed"] = missed;
}
BENCHMARK(ClickToRepaint)->Unit(benchmark::kMillisecond)->Iterations(1);

// No window of the dialog's tree waits to be painted.
bool TreePainted(HWND root) {
  RECT r;
  if (GetUpdateRect(root, &r, FALSE)) return false;
  for (HWND c : ChildWindows(root))
    if (IsWindowVisible(c) && GetUpdateRect(c, &r, FALSE)) return false;
  return true;
}

// The person's Save As dialog: shown from this thread (its modal loop
// serves it) while watch runs on a thread of its own with the dialog's
// handle, painted and on the server; the dialog is then cancelled.
void WithSaveDialog(const std::function<void(HWND)>& watch) {
  std::thread watcher([&] {
    HWND dlg = nullptr;
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until) {
      dlg = FindWindowA(nullptr, "Bench Save");
      if (dlg && tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(dlg)) != 0 && TreePainted(dlg) &&
          tqv::display::Sync(5000))
        break;
      dlg = nullptr;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (dlg) watch(dlg);
    if (dlg) PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
  });
  char file[260] = "";
  OPENFILENAMEA ofn;
  ofn.hwndOwner = g.window;
  ofn.lpstrFile = file;
  ofn.nMaxFile = sizeof file;
  ofn.lpstrTitle = "Bench Save";
  ofn.lpstrFilter = "Text files (*.txt)\0*.txt\0All files\0*.*\0";
  ofn.lpstrDefExt = "txt";
  GetSaveFileNameA(&ofn);
  watcher.join();
}

void CommonDialogOpens(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  std::vector<double> opens;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      Clock::time_point t0 = Clock::now(), shown{};
      WithSaveDialog([&](HWND) { shown = Clock::now(); });
      if (shown != Clock::time_point{}) opens.push_back(std::chrono::duration<double, std::milli>(shown - t0).count());
      PumpOnce();
    }
  }
  state.counters["open_ms"] = Median(opens);
  state.counters["missed"] = static_cast<double>(20 * state.iterations() - opens.size());
}
BENCHMARK(CommonDialogOpens)->Unit(benchmark::kMillisecond)->Iterations(1);

void TypeIntoFileName(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  const std::string typed = "station report of bay seven with all setting groups 1 to 4";
  double kept = 0, lag = 0;
  size_t lost = 0;
  for (auto _ : state) {
    WithSaveDialog([&](HWND dlg) {
      HWND name = GetDlgItem(dlg, 1152);
      std::string id = std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(dlg)));
      Clock::time_point t0 = Clock::now();
      pid_t pid = tqv::testing::Spawn({"xdotool", "windowfocus", "--sync", id, "type", "--delay", "33", typed});
      tqv::testing::Reap(pid, true);
      Clock::time_point ended = Clock::now();
      std::string text;
      auto until = ended + std::chrono::seconds(5);
      while (Clock::now() < until) {
        char buf[256] = "";
        SendMessageA(name, WM_GETTEXT, sizeof buf, reinterpret_cast<LPARAM>(buf));
        text = buf;
        if (text.size() >= typed.size() && TreePainted(dlg) && tqv::display::Sync(5000)) break;
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      Clock::time_point done = Clock::now();
      lost = typed.size() - std::min(typed.size(), text.size());
      kept = static_cast<double>(typed.size()) / std::chrono::duration<double>(done - t0).count();
      lag = std::chrono::duration<double, std::milli>(done - ended).count();
    });
  }
  state.counters["kept_keys_per_s"] = kept;
  state.counters["lag_ms"] = lag;
  state.counters["lost"] = static_cast<double>(lost);
}
BENCHMARK(TypeIntoFileName)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Edits ----

// A window with a single-line and a multi-line edit, shown on the display.
struct Edits {
  HWND window = nullptr, single = nullptr, multi = nullptr;
};
Edits g_edits;

bool ShowEdits() {
  if (g_edits.window) return true;
  g_edits.window = CreateWindowExA(0, "TqvDisplayBench", "Edits", WS_POPUP | WS_CAPTION | WS_SYSMENU, 40, 40, 920, 560,
                                   nullptr, nullptr, nullptr, nullptr);
  g_edits.single = CreateWindowExA(0, "Edit", "", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 10, 10, 880, 24,
                                   g_edits.window, reinterpret_cast<HMENU>(1), nullptr, nullptr);
  g_edits.multi = CreateWindowExA(0, "Edit", "",
                                  WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | ES_MULTILINE | ES_AUTOVSCROLL |
                                      ES_WANTRETURN,
                                  10, 44, 880, 460, g_edits.window, reinterpret_cast<HMENU>(2), nullptr, nullptr);
  SendMessageA(g_edits.multi, EM_LIMITTEXT, 0, 0);
  ShowWindow(g_edits.window, SW_SHOW);
  return PumpUntil([] { return tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(g_edits.window)) != 0; },
                   10000) &&
         tqv::display::Sync(5000);
}

std::string EditsId() {
  return std::to_string(tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(g_edits.window)));
}

// Words of a report, n characters, in rows of about 60 when rows is set.
std::string Report(size_t n, bool rows, const char* lineEnd = "\r\n") {
  std::string s;
  for (int i = 0; s.size() < n; ++i) {
    s += "bay " + std::to_string(i % 97) + " trip ";
    if (rows && i % 8 == 7) s += lineEnd;
  }
  s.resize(n);
  if (!s.empty() && s.back() == '\r') s.back() = 'x';
  return s;
}

// The edit's own time per typed character in process: handled and painted
// (WM_PAINT straight to the edit, which leaves nothing for the display to
// present: the display's part is in the typing figures).
double KeyMicroseconds(HWND edit, size_t length, bool rows) {
  SetWindowTextA(edit, Report(length, rows).c_str());
  SendMessageA(edit, EM_SETSEL, length, length);
  SetFocus(edit);
  PumpOnce();
  constexpr int kKeys = 200;
  auto t0 = Clock::now();
  for (int i = 0; i < kKeys; ++i) {
    SendMessageA(edit, WM_CHAR, static_cast<WPARAM>('a' + i % 26), 1);
    SendMessageA(edit, WM_PAINT, 0, 0);
  }
  return std::chrono::duration<double, std::micro>(Clock::now() - t0).count() / kKeys;
}

void EditTyping(benchmark::State& state) {
  if (!g.skip.empty() || !ShowEdits()) {
    state.SkipWithError(g.skip.empty() ? "the edits did not reach the display" : g.skip.c_str());
    return;
  }
  const bool rows = state.range(0) != 0;
  HWND edit = rows ? g_edits.multi : g_edits.single;
  const std::string typed = "station report of bay seven with all setting groups 1 to 4";
  double kept = 0, lag = 0;
  size_t lost = 0;
  double keyUs = 0, referenceUs = 0;
  for (auto _ : state) {
    referenceUs = KeyMicroseconds(edit, 10, rows);
    keyUs = KeyMicroseconds(edit, 10000, rows);
    SetWindowTextA(edit, Report(10000, rows).c_str());
    SendMessageA(edit, EM_SETSEL, 10000, 10000);
    SetFocus(edit);
    PumpUntil([] { return TreePainted(g_edits.window); }, 5000);
    tqv::display::Sync(5000);
    const size_t want = 10000 + typed.size();
    Clock::time_point t0 = Clock::now();
    pid_t pid = tqv::testing::Spawn({"xdotool", "windowfocus", "--sync", EditsId(), "type", "--delay", "33", typed});
    while (tqv::testing::Reap(pid, false) == -1) {
      PumpOnce();
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    Clock::time_point ended = Clock::now();
    g_wantLength = want;
    g_edit = edit;
    PumpUntil([] { return static_cast<size_t>(GetWindowTextLengthA(g_edit)) >= g_wantLength &&
                          TreePainted(g_edits.window); },
              5000);
    tqv::display::Sync(5000);
    Clock::time_point done = Clock::now();
    size_t got = static_cast<size_t>(GetWindowTextLengthA(edit)) - std::min<size_t>(10000, GetWindowTextLengthA(edit));
    lost = typed.size() - std::min(typed.size(), got);
    kept = static_cast<double>(typed.size()) / std::chrono::duration<double>(done - t0).count();
    lag = std::chrono::duration<double, std::milli>(done - ended).count();
  }
  state.counters["kept_keys_per_s"] = kept;
  state.counters["lag_ms"] = lag;
  state.counters["lost"] = static_cast<double>(lost);
  state.counters["figure_us"] = keyUs;
  state.counters["reference_us"] = referenceUs;
  state.counters["ratio"] = referenceUs > 0 ? keyUs / referenceUs : 0;
  state.counters["aim_at_least_kept_keys_per_s"] = 30;  // the pace the keys are typed at
}
BENCHMARK(EditTyping)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1);

// Ctrl+V into the multi-line edit until its text is all there and painted
// on the server: milliseconds from starting xdotool.
double PasteMs(size_t want) {
  SetWindowTextA(g_edits.multi, "");
  SetFocus(g_edits.multi);
  PumpUntil([] { return TreePainted(g_edits.window); }, 5000);
  tqv::display::Sync(5000);
  g_wantLength = want;
  g_edit = g_edits.multi;
  Run paste = RunTool({"xdotool", "windowfocus", "--sync", EditsId(), "key", "ctrl+v"}, [] {
    return static_cast<size_t>(GetWindowTextLengthA(g_edit)) >= g_wantLength && TreePainted(g_edits.window);
  });
  return paste.doneMs;
}

void EditPaste(benchmark::State& state) {
  if (!g.skip.empty() || !ShowEdits()) {
    state.SkipWithError(g.skip.empty() ? "the edits did not reach the display" : g.skip.c_str());
    return;
  }
  const std::string text = Report(1 << 20, true);
  double pasteMs = 0, outsideMs = -1, referenceMs = 0, startMs = 0;
  for (auto _ : state) {
    // Set and painted directly.
    auto t0 = Clock::now();
    SetWindowTextA(g_edits.multi, text.c_str());
    PumpUntil([] { return TreePainted(g_edits.window); }, 5000);
    tqv::display::Sync(5000);
    referenceMs = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
    // From the session's clipboard.
    tqv::ui::SetClipboardText(g_edits.window, text);
    pasteMs = PasteMs(text.size());
    // From another X11 program.
    if (tqv::testing::HaveProgram("xclip")) {
      std::string lf;
      for (char c : text)
        if (c != '\r') lf += c;
      std::string file = "/tmp/tqv_display_bench_paste.txt";
      std::ofstream(file, std::ios::binary) << lf;
      Run give = RunTool({"xclip", "-i", "-selection", "clipboard", file}, [] { return true; });
      (void)give;
      for (int i = 0; i < 100 && tqv::testing::CommandOutput("timeout 10 xclip -o -selection clipboard").size() != lf.size();
           ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
      }
      std::remove(file.c_str());
      outsideMs = PasteMs(text.size());
    }
    Run start = RunTool({"xdotool", "sleep", "0"}, [] { return true; });
    startMs = start.endedMs;
  }
  state.counters["figure_ms"] = pasteMs;
  state.counters["outside_paste_ms"] = outsideMs;
  state.counters["reference_ms"] = referenceMs;
  state.counters["ratio"] = referenceMs > 0 ? pasteMs / referenceMs : 0;
  state.counters["start_ms"] = startMs;
  state.counters["aim_figure_ms"] = 1000;
}
BENCHMARK(EditPaste)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- The keys back after a dialog ----

HWND ShownOnServer(HWND h);

// The keys are in the bench window again (its list, which had them).
bool KeysBackInWindow() {
  HWND f = GetFocus();
  return f && GetAncestorRoot(f) == g.window;
}

Clock::time_point g_dialogEnded;

INT_PTR EndingProc(HWND dialog, UINT msg, WPARAM, LPARAM) {
  if (msg == WM_INITDIALOG) return TRUE;
  if (msg == WM_APP) {
    g_dialogEnded = Clock::now();
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// A dialog of the window, with the keys in its field, goes: a modeless
// one hidden (as the dialog kit closes its dialogs: the keys come back
// through the activation) against a modal one ended (its loop gives the
// keys back as it returns: the path the client's and the plotter's
// dialogs always had). The median time from the dialog's end to the keys
// being in the window again, 20 times each: figure_ms (modeless),
// reference_ms (modal); missed: modeless dialogs after which the keys did
// not come back within a second.
void DialogCloseKeysBack(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  DialogTemplate t;
  t.caption = "Bench Close";
  t.items = {MakeDialogItem("Edit", "", 10, WS_BORDER | WS_TABSTOP, 7, 7, 100, 12),
             MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 7, 25, 50, 14)};
  std::vector<double> modeless, modal;
  int missed = 0;
  for (auto _ : state) {
    for (int i = 0; i < 20; ++i) {
      SetForegroundWindow(g.window);
      SetFocus(g.list);
      t.style |= WS_VISIBLE;
      HWND dialog = CreateDialogIndirectParamA(nullptr, &t, g.window, nullptr, 0);
      SetForegroundWindow(dialog);
      PumpUntil([] { return !KeysBackInWindow(); }, 1000);
      tqv::display::Sync(5000);
      const Clock::time_point ended = Clock::now();
      ShowWindow(dialog, SW_HIDE);
      if (PumpUntil(KeysBackInWindow, 1000)) {
        modeless.push_back(std::chrono::duration<double, std::milli>(Clock::now() - ended).count());
      } else {
        ++missed;
      }
      DestroyWindow(dialog);
      PumpOnce();
      SetFocus(g.list);
      t.style &= ~WS_VISIBLE;
      PostMessageA(g.window, WM_NULL, 0, 0);
      std::thread ender([] {
        HWND d = nullptr;
        for (int n = 0; n < 2000 && !(d = ShownOnServer(FindWindowA(nullptr, "Bench Close"))); ++n)
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (d) PostMessageA(d, WM_APP, 0, 0);
      });
      DialogBoxIndirectParamA(nullptr, &t, g.window, EndingProc, 0);
      ender.join();
      if (PumpUntil(KeysBackInWindow, 1000))
        modal.push_back(std::chrono::duration<double, std::milli>(Clock::now() - g_dialogEnded).count());
    }
  }
  state.counters["figure_ms"] = Median(modeless);
  state.counters["reference_ms"] = Median(modal);
  state.counters["missed"] = missed;
  state.counters["aim_figure_ms"] = 50;
}
BENCHMARK(DialogCloseKeysBack)->Unit(benchmark::kMillisecond)->Iterations(1);

// ---- Modal loops left alone ----

// The process's CPU time (every thread) in per cent of one core while the
// window found by `find` stays open untouched for 3 s; `close` then ends
// it. Runs on a thread of its own while this thread's modal loop runs.
std::thread IdleWatcher(double* percent, HWND (*find)(), void (*close)(HWND)) {
  return std::thread([=] {
    HWND h = nullptr;
    auto until = Clock::now() + std::chrono::seconds(10);
    while (Clock::now() < until && !(h = find())) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (!h) return;
    tqv::display::Sync(5000);
    std::clock_t cpu0 = std::clock();
    Clock::time_point t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));  // the time measured
    double cpu = static_cast<double>(std::clock() - cpu0) / CLOCKS_PER_SEC;
    *percent = 100.0 * cpu / std::chrono::duration<double>(Clock::now() - t0).count();
    close(h);
  });
}

HWND ShownOnServer(HWND h) {
  return h && tqv::display::ServerWindow(reinterpret_cast<tqv::display::Key>(h)) != 0 ? h : nullptr;
}

void IdleModal(benchmark::State& state) {
  if (!g.skip.empty()) {
    state.SkipWithError(g.skip.c_str());
    return;
  }
  double dialogPct = -1, menuPct = -1;
  for (auto _ : state) {
    std::thread box = IdleWatcher(
        &dialogPct, [] { return ShownOnServer(FindWindowA(nullptr, "Bench Idle")); },
        [](HWND h) { PostMessageA(h, WM_COMMAND, IDOK, 0); });
    MessageBoxA(g.window, "Left alone", "Bench Idle", MB_OK);
    box.join();
    HMENU menu = CreatePopupMenu();
    AppendMenuA(menu, MF_STRING, 1, "First");
    AppendMenuA(menu, MF_STRING, 2, "Second");
    std::thread popup = IdleWatcher(
        &menuPct, [] { return ShownOnServer(FindWindowA("TqvMenuWindow", nullptr)); },
        [](HWND) { PostMessageA(g.window, WM_KEYDOWN, VK_ESCAPE, 1); });
    TrackPopupMenu(menu, TPM_RETURNCMD, 100, 100, 0, g.window, nullptr);
    popup.join();
    DestroyMenu(menu);
    PumpOnce();
  }
  state.counters["dialog_cpu_pct"] = dialogPct;
  state.counters["menu_cpu_pct"] = menuPct;
  state.counters["aim_dialog_cpu_pct"] = 1;
  state.counters["aim_menu_cpu_pct"] = 1;
}
BENCHMARK(IdleModal)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  SetUp();
  int rc = tqv::bench::RunBenchmarks(argc, argv);
  if (g.window) DestroyWindow(g.window);
  tqv::testing::StopXServer(&g.server);
  return rc;
}
