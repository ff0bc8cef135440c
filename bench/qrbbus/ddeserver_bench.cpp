// Values a DDE server delivers to an advising client in another process,
// against plain messages posted to that client's window in the same run.
// The server, the client and the session's broker run on one processor (the
// first the run may use, bench/support/one_processor.h), so that the ratio
// weighs the round trips through the broker each side makes, not how long
// idle processors take to wake for them.
//
// The server side is the DDE server toolkit with a protocol that, once its
// point is advised, delivers values with DbNewValueFromDevice (kBatch per
// protocol tick, as a protocol delivers its replies); the client (this
// program again, "--client") counts the WM_DDE_DATA messages, then asks the
// server to post the same number of plain messages and counts those.
// The client prints values_per_s, posted_per_s and their ratio (posted /
// values: how many times slower a value is than a plain posted message);
// the row ValuesToAdvisingClient gives them as the time per value
// (figure_us) against the time per posted message (reference_us), with the
// aim: the 2.1-2.4x bench/README.md gave for it, and 20 %.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/one_processor.h"
#include "bench/support/run_benchmarks.h"
#include "outside/ddeserverkit/ddekit.h"
#include "platform/dde/dde.h"
#include "platform/session/atoms.h"
#include "platform/session/queue.h"
#include "platform/session/sync.h"
#include "platform/session/window.h"

extern "C" char** environ;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kValues = 20000;
constexpr int kBatch = 500;
constexpr UINT kStartPosting = WM_USER + 1;
constexpr UINT kPlain = WM_USER + 2;
constexpr double kAim = 2.9;

// --- server -----------------------------------------------------------------

class BenchServer : public ddekit::ProtServer {
 public:
  ddekit::Kit kit{*this};
  ddekit::HDB point = 0;
  bool active = false;
  int sent = 0;

  std::string ProtGetDriverName() override { return "DDEBENCH"; }
  BOOL ProtInit() override {
    SetTimer(kit.MainWindow(), 1, 10, nullptr);
    return 1;
  }
  DWORD ProtGetValidDataTimeout() override { return 10000; }
  void ProtClose() override {}
  void ProtTimer(DWORD) override {
    for (int i = 0; active && i < kBatch && sent < kValues; ++i) {
      ddekit::PTVALUE v{};
      v.integer = ++sent;
      kit.DbNewValueFromDevice(point, v);
    }
  }
  LRESULT ProtWndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) override {
    if (msg == kStartPosting) {
      HWND client = reinterpret_cast<HWND>(wParam);
      for (int i = 1; i <= kValues; ++i) PostMessageA(client, kPlain, i, 0);
      return 0;
    }
    return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
  ddekit::HLOGDEV ProtAllocateLogicalDevice(const char*, ddekit::IDLD) override { return this; }
  BOOL ProtFreeLogicalDevice(ddekit::HLOGDEV) override { return 1; }
  ddekit::HPROT ProtCreatePoint(ddekit::HLOGDEV, ddekit::HDB hDb, const char*, int* ptType) override {
    point = hDb;
    *ptType = ddekit::PT_INTEGER;
    return this;
  }
  BOOL ProtActivatePoint(ddekit::HLOGDEV, ddekit::HPROT) override { return active = true; }
  BOOL ProtNewValueForDevice(ddekit::HLOGDEV, ddekit::HPROT, ddekit::PTVALUE) override { return 0; }
  BOOL ProtDeactivatePoint(ddekit::HLOGDEV, ddekit::HPROT) override {
    active = false;
    return 1;
  }
  BOOL ProtDeletePoint(ddekit::HLOGDEV, ddekit::HPROT) override { return 1; }
  BOOL ProtExecute(ddekit::HLOGDEV, const char*) override {
    PostMessageA(kit.MainWindow(), WM_CLOSE, 0, 0);
    return 1;
  }
};

// --- client -----------------------------------------------------------------

HWND g_server = nullptr;
int g_values = 0;
int g_plain = 0;
Clock::time_point g_firstValue, g_lastValue, g_firstPlain, g_lastPlain;

LRESULT ClientProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_DDE_ACK) {
    tqv::dde::TakeAck(&g_server, wParam, lParam);
    return 0;
  }
  if (msg == WM_DDE_DATA) {
    UINT_PTR lo = 0, hi = 0;
    UnpackDDElParam(WM_DDE_DATA, lParam, &lo, &hi);
    FreeDDElParam(WM_DDE_DATA, lParam);
    if (lo) GlobalFree(reinterpret_cast<HGLOBAL>(lo));
    GlobalDeleteAtom(static_cast<ATOM>(hi));
    if (g_values++ == 0) g_firstValue = Clock::now();
    g_lastValue = Clock::now();
    return 0;
  }
  if (msg == kPlain) {
    if (g_plain++ == 0) g_firstPlain = Clock::now();
    g_lastPlain = Clock::now();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

template <typename Done>
bool Serve(int ms, Done done) {
  auto until = Clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    MSG m;
    while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&m);
    if (done()) break;
    if (Clock::now() > until) return false;
    MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
  }
  return true;
}

int RunClient() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = ClientProc;
  wc.lpszClassName = "DdeBenchClient";
  RegisterClassA(&wc);
  HWND self = CreateWindowExA(0, "DdeBenchClient", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  for (int i = 0; i < 200 && !g_server; ++i) {
    ATOM a = GlobalAddAtomA("DDEBENCH"), t = GlobalAddAtomA("T");
    SendMessageA(HWND_BROADCAST, WM_DDE_INITIATE, reinterpret_cast<WPARAM>(self), a | (static_cast<LPARAM>(t) << 16));
    GlobalDeleteAtom(a);
    GlobalDeleteAtom(t);
    if (!g_server) Serve(50, [] { return false; });
  }
  if (!g_server) return 1;
  DDEADVISE options{};
  options.cfFormat = 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof options);
  std::memcpy(GlobalLock(h), &options, sizeof options);
  GlobalUnlock(h);
  PostMessageA(g_server, WM_DDE_ADVISE, reinterpret_cast<WPARAM>(self),
               PackDDElParam(WM_DDE_ADVISE, reinterpret_cast<UINT_PTR>(h), GlobalAddAtomA("V")));
  GlobalFree(h);
  if (!Serve(120000, [] { return g_values >= kValues; })) return 1;
  HWND main = FindWindowA("DDEBENCH", nullptr);
  PostMessageA(main, kStartPosting, reinterpret_cast<WPARAM>(self), 0);
  if (!Serve(120000, [] { return g_plain >= kValues; })) return 1;
  double valueS = std::chrono::duration<double>(g_lastValue - g_firstValue).count();
  double plainS = std::chrono::duration<double>(g_lastPlain - g_firstPlain).count();
  double values = (kValues - 1) / valueS, plain = (kValues - 1) / plainS;
  std::printf("values_per_s %.0f\nposted_per_s %.0f\nratio %.2f\n", values, plain, plain / values);
  std::fflush(stdout);
  const char exitText[] = "EXIT";
  HGLOBAL cmd = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, sizeof exitText);
  std::memcpy(GlobalLock(cmd), exitText, sizeof exitText);
  GlobalUnlock(cmd);
  PostMessageA(g_server, WM_DDE_EXECUTE, reinterpret_cast<WPARAM>(self), reinterpret_cast<LPARAM>(cmd));
  Serve(500, [] { return false; });
  return 0;
}


// Starts this program as the client with its standard output on a pipe;
// the pipe's read end, or -1.
int StartClient(pid_t* pid) {
  int out[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  std::vector<char*> args{self.data(), const_cast<char*>("--client"), nullptr};
  const int started = posix_spawn(pid, self.c_str(), &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  if (started != 0) {
    ::close(out[0]);
    return -1;
  }
  return out[0];
}

double Figure(const std::string& text, const char* name) {
  const size_t at = text.find(std::string(name) + " ");
  return at == std::string::npos ? 0 : std::atof(text.c_str() + at + std::strlen(name) + 1);
}

void BM_ValuesToAdvisingClient(benchmark::State& state) {
  double values = 0, posted = 0;
  for (auto _ : state) {
    pid_t pid = 0;
    const int out = StartClient(&pid);
    if (out < 0) return state.SkipWithError("the client did not start");
    {
      BenchServer server;
      server.kit.Start();  // until the client's EXIT
    }
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = ::read(out, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(n));
    ::close(out);
    int status = 0;
    waitpid(pid, &status, 0);
    std::fputs(text.c_str(), stdout);
    values = Figure(text, "values_per_s");
    posted = Figure(text, "posted_per_s");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || values <= 0 || posted <= 0)
      return state.SkipWithError("the client measured nothing");
    state.SetIterationTime(kValues / values);
  }
  state.counters["figure_us"] = 1e6 / values;
  state.counters["reference_us"] = 1e6 / posted;
  state.counters["ratio"] = posted / values;
  state.counters["values_per_s"] = values;
  state.counters["posted_per_s"] = posted;
  state.counters["aim"] = kAim;
}
BENCHMARK(BM_ValuesToAdvisingClient)
    ->Name("ValuesToAdvisingClient")
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--client") == 0) return RunClient();
  tqv::bench::OnOneProcessor pinned(tqv::bench::FirstProcessor(), {getpid()});
  tqv::bench::BenchMachine machine;
  std::printf("%d values to an advising client in another process, %d per tick of 10 ms\n", kValues, kBatch);
  std::fflush(stdout);
  return tqv::bench::RunBenchmarks(argc, argv);
}
