// "Read a control's text" through the automation across processes, 1,000
// requests per iteration, against the same request in process:
//   RemoteReadText     to the edit control of the helper program (another
//                      process: on the direct link between the two)
//   InProcessReadText  the same request to an edit control of another thread
//                      of this process (queue to queue, no broker)
//   DirectGetText      the text read on the window's own thread with no
//                      request at all (the floor)
//   RemoteAgainstInProcess/aim:2x  both reads in rounds that alternate which
//                      goes first, with every thread of this process and of
//                      the helper on one processor: figure_us (a request
//                      across processes), reference_us (in process), ratio
//                      (the median of the rounds' own), held to at most 2.
//                      On one processor the row weighs what the two paths
//                      cost, not where the system places their threads
//                      (bench/support/one_processor.h): a request across
//                      processes wakes the helper on a processor of its own,
//                      while two threads of one process often share one.
//                      pingpong_us: a plain socket round trip between two
//                      processes on the processors the run was given, the
//                      machine's part; the reads above run where the system
//                      puts them.
// Prints requests per second and each rate as a ratio to InProcessReadText.
// Runs on a machine folder of its own with the real session broker.
#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/one_processor.h"
#include "bench/support/paired_runs.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "platform/session/session.h"
#include "platform/ui/remote_client.h"
#include "platform/ui/ui.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tqv::ui::remote;

constexpr int kRequests = 1000;
constexpr int kEdit = 101;

struct World {
  pid_t helper = -1;
  HWND remote = nullptr;
  HWND local = nullptr;  // a dialog of the worker thread
  HWND mine = nullptr;   // an edit control of the benchmark's thread
  std::thread worker;
};
World* g = nullptr;

fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

DialogTemplate EditDialog() {
  DialogTemplate t;
  t.caption = "Bench";
  t.items.push_back(MakeDialogItem("Edit", "Station 7", kEdit, WS_BORDER, 4, 4, 100, 12));
  return t;
}

bool SetUpWorld() {
  g = new World;
  std::string helper = (BinDir().parent_path() / "tests" / "tqv-ui-remote-helper").string();
  char* argv[] = {helper.data(), nullptr};
  if (posix_spawn(&g->helper, argv[0], nullptr, nullptr, argv, environ) != 0) return false;
  Client client;
  auto found = client.Find(WindowRef::Caption("Station Setup"), 20000);
  if (!found.ok() || !client.Type(WindowRef::Handle(found.value), ControlRef::Id(kEdit), "Station 7").ok()) {
    return false;
  }
  g->remote = found.value;
  std::promise<HWND> made;
  g->worker = std::thread([&made] {
    DialogTemplate t = EditDialog();
    HWND dlg = CreateDialogIndirectParamA(nullptr, &t, nullptr, nullptr, 0);
    made.set_value(dlg);
    MSG m;
    while (GetMessageA(&m, nullptr, 0, 0) > 0) DispatchMessageA(&m);
    DestroyWindow(dlg);
  });
  g->local = made.get_future().get();
  DialogTemplate t = EditDialog();
  g->mine = GetDlgItem(CreateDialogIndirectParamA(nullptr, &t, nullptr, nullptr, 0), kEdit);
  return g->local && g->mine;
}

void TearDownWorld() {
  if (g->local) {
    PostMessageA(g->local, WM_QUIT, 0, 0);
    g->worker.join();
  }
  if (g->helper > 0) {
    kill(g->helper, SIGKILL);
    int status = 0;
    waitpid(g->helper, &status, 0);
  }
  tqv::session::ResetForTests();
  delete g;
}

void ReadThrough(benchmark::State& state, HWND window) {
  Client client;
  const WindowRef ref = WindowRef::Handle(window);
  const ControlRef edit = ControlRef::Id(kEdit);
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      auto text = client.Text(ref, edit);
      if (!text.ok() || text.value != "Station 7") {
        state.SkipWithError(("read failed: " + text.error).c_str());
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}

// Seconds for kRequests reads of the edit control of window; negative on a failure.
double TimeReads(Client& client, HWND window) {
  const WindowRef ref = WindowRef::Handle(window);
  const ControlRef edit = ControlRef::Id(kEdit);
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kRequests; ++i) {
    auto text = client.Text(ref, edit);
    if (!text.ok() || text.value != "Station 7") return -1;
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

constexpr double kAimRatio = 2.0;
constexpr int kRounds = 9;

// Microseconds a byte takes there and back between this process and a child
// over a socket pair, where the system places the two (the median of three
// runs of 2,000); negative when the child cannot be made.
double PingPongUs() {
  constexpr int kTrips = 2000;
  std::vector<double> runs;
  for (int run = 0; run < 3; ++run) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    const pid_t child = fork();
    if (child < 0) return -1;
    if (child == 0) {
      close(pair[0]);
      char byte;
      while (read(pair[1], &byte, 1) == 1 && write(pair[1], &byte, 1) == 1) {
      }
      _exit(0);
    }
    close(pair[1]);
    char byte = 0;
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kTrips; ++i) {
      if (write(pair[0], &byte, 1) != 1 || read(pair[0], &byte, 1) != 1) break;
    }
    runs.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
                   kTrips);
    close(pair[0]);
    int status = 0;
    waitpid(child, &status, 0);
  }
  return tqv::bench::Median(runs);
}

void BM_RemoteAgainstInProcess(benchmark::State& state) {
  Client client;
  tqv::bench::PairedRuns rounds;
  const int processor = tqv::bench::FirstProcessor();
  for (auto _ : state) {
    tqv::bench::OnOneProcessor pinned(processor, {getpid(), g->helper});
    for (int round = 0; round < kRounds; ++round) {
      double r = 0, l = 0;
      if (round % 2 == 0) {
        l = TimeReads(client, g->local);
        r = TimeReads(client, g->remote);
      } else {
        r = TimeReads(client, g->remote);
        l = TimeReads(client, g->local);
      }
      if (r <= 0 || l <= 0) return state.SkipWithError("a read failed");
      rounds.Add(r, l);
    }
  }
  rounds.Report(state, "us", 1e6 / kRequests);
  state.counters["aim"] = kAimRatio;
  state.counters["processor"] = processor;
  state.counters["pingpong_us"] = PingPongUs();
}
BENCHMARK(BM_RemoteAgainstInProcess)
    ->Name("RemoteAgainstInProcess/aim:2x")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void BM_RemoteReadText(benchmark::State& state) { ReadThrough(state, g->remote); }
BENCHMARK(BM_RemoteReadText)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_InProcessReadText(benchmark::State& state) { ReadThrough(state, g->local); }
BENCHMARK(BM_InProcessReadText)->UseRealTime()->Unit(benchmark::kMillisecond);

// The session's transport alone: a plain message sent to the same window of
// the helper and answered by its dialog procedure.
void BM_RemotePlainSend(benchmark::State& state) {
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      DWORD_PTR r = 0;
      if (!SendMessageTimeoutA(g->remote, WM_NULL, 0, 0, 0, 10000, &r)) {
        state.SkipWithError("send failed");
        return;
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_RemotePlainSend)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_DirectGetText(benchmark::State& state) {
  char buf[64];
  for (auto _ : state) {
    for (int i = 0; i < kRequests; ++i) {
      GetWindowTextA(g->mine, buf, sizeof buf);
      benchmark::DoNotOptimize(buf);
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequests);
}
BENCHMARK(BM_DirectGetText)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  if (!SetUpWorld()) {
    std::fprintf(stderr, "ui_remote_bench: cannot start the helper (looked in %s)\n", BinDir().c_str());
    TearDownWorld();
    return 1;
  }
  tqv::bench::RateReporter reporter;
  int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (code == 0) reporter.PrintRatesRelativeTo("BM_InProcessReadText/real_time", "requests", "requests");
  TearDownWorld();
  return code;
}
