// Cross-process calls and messages through the desktop session, each given
// also as a multiple of its in-process counterpart measured in the same run
// ("x_inprocess": how many times slower):
//   SmallCall      a local-server call with one long in and one out
//   Storage1MB     a local-server call carrying a 1 MB storage by value
//   PostedMessage  messages posted to a window of another process
//   CreateRelease  a client's cycle of creating a local server's object,
//                  one call, and releasing it (no pause between cycles, no
//                  other client holding the server); against creating and
//                  releasing the object in-process
//   SmallCallVsRelay   the small call against a raw ping-pong of a message of
//   SmallCallVsDirect  the same size over Unix sockets, through a relay
//                      process (the same two hops as the broker) and
//                      directly; medians of kRounds alternating rounds, as
//                      figure_us, reference_us and ratio
// Runs on a machine folder of its own in the temporary folder.
#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/com/class_factory.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "platform/session/window.h"
#include "platform/storage/storage_interfaces.h"
#include "tests/integration/session/element_count.h"
#include "tests/integration/session/local_server_test.h"
#include "tests/integration/session/storage_value_hooks.h"
#include "platform/testing/memory_storage.h"

extern "C" char** environ;

namespace {

namespace fs = std::filesystem;
using namespace tqv::com;
using Clock = std::chrono::steady_clock;

fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

// The in-process counterpart of the server's object.
class InProcess : public Object<DispatchImpl<ILocalTest>> {
 public:
  HRESULT Echo(BSTR, BSTR*) override { return E_NOTIMPL; }
  HRESULT Join(SAFEARRAY*, BSTR*) override { return E_NOTIMPL; }
  HRESULT CountElements(IStorage* storage, LONG* count) override {
    return tqv::session::testing::CountElements(storage, count);
  }
  HRESULT Fail(BSTR) override { return E_FAIL; }
  HRESULT Modal(LONG) override { return S_OK; }
  HRESULT CallBack(ILocalSink*, LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT ProcessId(LONG* pid) override {
    *pid = 0;
    return S_OK;
  }
  HRESULT Small(LONG n, LONG* r) override {
    *r = n + 1;
    benchmark::DoNotOptimize(r);
    return S_OK;
  }
  HRESULT CallerWindow(LONG* window) override {
    *window = 0;
    return S_OK;
  }
  HRESULT Hold(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT Holding(LONG, LONG*) override { return E_NOTIMPL; }
  HRESULT Keep(ILocalSink*) override { return E_NOTIMPL; }
  HRESULT PingKept(LONG, LONG*) override { return E_NOTIMPL; }
};

struct World {
  tqv::bench::BenchMachine machine;
  ComPtr<ILocalTest> remote;
  ComPtr<ILocalTest> local;
  ComPtr<IStorage> big;
  pid_t peer = -1;
  HWND peerWindow = nullptr;
  HWND mine = nullptr;
  double smallBase = 0, storageBase = 0, postBase = 0, createBase = 0;  // ns per operation in-process
};
World* g = nullptr;

LRESULT MineProc(HWND h, UINT m, WPARAM w, LPARAM l) { return DefWindowProcA(h, m, w, l); }

ComPtr<IStorage> MakeBigStorage() {
  ComPtr<IStorage> stg = tqv::testing::MemoryStorage();
  ComPtr<IStream> s;
  stg->CreateStream(u"Data", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, s.Put());
  std::vector<char> mb(1 << 20, 'x');
  s->Write(mb.data(), static_cast<ULONG>(mb.size()), nullptr);
  return stg;
}

template <class F>
double NsPer(int n, F f) {
  auto t0 = Clock::now();
  for (int i = 0; i < n; ++i) f();
  return std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / n;
}

// Raw ping-pongs over Unix stream sockets, made before any thread starts:
// an echo process answering each message, reached directly and through a
// relay process that passes bytes on in both directions.
constexpr std::size_t kPingBytes = 128;  // about a small call's frame
struct PingPong {
  int direct = -1;   // to the echo process
  int relayed = -1;  // to the relay, which passes on to a second echo process
  std::vector<pid_t> children;
} g_ping;

bool ExactIo(int fd, char* p, std::size_t n, bool write) {
  std::size_t done = 0;
  while (done < n) {
    ssize_t r = write ? ::send(fd, p + done, n - done, MSG_NOSIGNAL) : ::recv(fd, p + done, n - done, 0);
    if (r <= 0) {
      if (r < 0 && errno == EINTR) continue;
      return false;
    }
    done += static_cast<std::size_t>(r);
  }
  return true;
}

[[noreturn]] void EchoLoop(int fd) {
  char buf[kPingBytes];
  while (ExactIo(fd, buf, sizeof buf, false) && ExactIo(fd, buf, sizeof buf, true)) {
  }
  ::_exit(0);
}

// Passes what one side holds to the other, as the broker does with frames.
[[noreturn]] void RelayLoop(int a, int b) {
  std::vector<char> buf(65536);
  pollfd fds[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
  for (;;) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t n = ::recv(fds[i].fd, buf.data(), buf.size(), 0);
      if (n <= 0 || !ExactIo(fds[1 - i].fd, buf.data(), static_cast<std::size_t>(n), true)) ::_exit(0);
    }
  }
  ::_exit(0);
}

void StartPingPong() {
  int d[2], r1[2], r2[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, d) != 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, r1) != 0 ||
      ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, r2) != 0)
    return;
  auto child = [&](auto body) {
    pid_t pid = ::fork();
    if (pid == 0) {
      body();
      ::_exit(0);
    }
    if (pid > 0) g_ping.children.push_back(pid);
  };
  child([&] {
    for (int fd : {d[0], r1[0], r1[1], r2[0]}) ::close(fd);
    ::close(r2[1]);
    EchoLoop(d[1]);
  });
  child([&] {
    for (int fd : {d[0], d[1], r1[0], r2[1]}) ::close(fd);
    RelayLoop(r1[1], r2[0]);
  });
  ::close(r2[0]);
  child([&] {
    for (int fd : {d[0], d[1], r1[0], r1[1]}) ::close(fd);
    EchoLoop(r2[1]);
  });
  ::close(d[1]);
  ::close(r1[1]);
  ::close(r2[1]);
  g_ping.direct = d[0];
  g_ping.relayed = r1[0];
}

void StopPingPong() {
  ::close(g_ping.direct);
  ::close(g_ping.relayed);
  for (pid_t pid : g_ping.children) {
    int status = 0;
    ::waitpid(pid, &status, 0);
  }
}

// ns per round trip of n pings on fd; 0 when the other side has gone.
double PingNs(int fd, int n) {
  char buf[kPingBytes] = {};
  bool ok = true;
  const double ns = NsPer(n, [&] {
    ok = ok && ExactIo(fd, buf, sizeof buf, true) && ExactIo(fd, buf, sizeof buf, false);
  });
  return ok ? ns : 0;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// Medians of alternating rounds: the small call, the relayed ping-pong and
// the direct one, in ns; measured once for both benchmarks that report them.
struct CallFigures {
  double call = 0, relayed = 0, direct = 0;
};
const CallFigures& MeasureCallFigures() {
  static CallFigures f = [] {
    constexpr int kRounds = 5, kCalls = 20000;
    std::vector<double> call, relayed, direct;
    LONG r = 0;
    for (int i = 0; i < kRounds; ++i) {
      call.push_back(NsPer(kCalls, [&] { g->remote->Small(1, &r); }));
      relayed.push_back(PingNs(g_ping.relayed, kCalls));
      direct.push_back(PingNs(g_ping.direct, kCalls));
    }
    return CallFigures{Median(call), Median(relayed), Median(direct)};
  }();
  return f;
}

// Posts n counted messages and waits until the receiver has seen them all.
void PostRound(HWND to, int n) {
  for (int i = 0; i < n; ++i) PostMessageA(to, WM_USER + 80, 0, 0);
  PostMessageA(to, WM_USER + 81, 0, reinterpret_cast<LPARAM>(g->mine));
  MSG m;
  while (GetMessageA(&m, nullptr, 0, 0) > 0) {
    if (m.message == WM_USER + 82) break;
    DispatchMessageA(&m);
  }
}

void SetUpWorld() {
  g = new World;
  std::string server = (BinDir().parent_path() / "tests" / "tqv-local-server-test").string();
  HKEY key = nullptr;
  std::string sub = "CLSID\\" + GuidToString(CLSID_LocalTest) + "\\LocalServer32";
  RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()),
                 static_cast<DWORD>(server.size() + 1));
  RegCloseKey(key);
  CoInitialize(nullptr);
  tqv::session::testing::InstallStorageValueHooks();
  CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, g->remote.PutVoid());
  Object<DispatchImpl<ILocalTest>>::Create<InProcess>(nullptr, IID_ILocalTest, g->local.PutVoid());
  g->big = MakeBigStorage();
  // A peer process with a window, and a window of ours for its answers.
  std::string peer = (BinDir().parent_path() / "tests" / "tqv-session-peer").string();
  char* argv[] = {peer.data(), const_cast<char*>("serve"), const_cast<char*>("Bench Peer"), nullptr};
  posix_spawn(&g->peer, argv[0], nullptr, nullptr, argv, environ);
  for (int i = 0; i < 500 && g->peerWindow == nullptr; ++i) {
    g->peerWindow = FindWindowA(nullptr, "Bench Peer");
    if (!g->peerWindow) usleep(10000);
  }
  WNDCLASSA wc;
  wc.lpfnWndProc = MineProc;
  wc.lpszClassName = "BenchMine";
  RegisterClassA(&wc);
  g->mine = CreateWindowExA(0, "BenchMine", "bench", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
  // Baselines.
  LONG r = 0, c = 0;
  g->smallBase = NsPer(2000000, [&] { g->local->Small(1, &r); });
  g->storageBase = NsPer(200, [&] {
    // What crossing costs at least: a copy of the storage.
    ComPtr<IStorage> copy = tqv::testing::MemoryStorage();
    g->big->CopyTo(0, nullptr, nullptr, copy.Get());
    g->local->CountElements(copy.Get(), &c);
  });
  g->createBase = NsPer(200000, [&] {
    ComPtr<ILocalTest> made;
    Object<DispatchImpl<ILocalTest>>::Create<InProcess>(nullptr, IID_ILocalTest, made.PutVoid());
    made->Small(1, &r);
  });
  g->postBase = NsPer(200000, [&] {
    PostMessageA(g->mine, WM_USER + 80, 0, 0);
    MSG m;
    PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE);
  });
}

void TearDownWorld() {
  g->remote.Reset();
  g->local.Reset();
  g->big.Reset();
  DestroyWindow(g->mine);
  if (g->peer > 0) {
    PostMessageA(g->peerWindow, WM_CLOSE, 0, 0);
    int status = 0;
    waitpid(g->peer, &status, 0);
  }
  CoUninitialize();
  tqv::session::ResetForTests();
  usleep(1500000);  // the server's idle end and the broker's
  delete g;  // and its machine
  g = nullptr;
}

void BM_SmallCall(benchmark::State& state) {
  LONG r = 0;
  for (auto _ : state) g->remote->Small(1, &r);
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["inprocess_ns"] = g->smallBase;
}
BENCHMARK(BM_SmallCall)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_Storage1MB(benchmark::State& state) {
  LONG c = 0;
  for (auto _ : state) g->remote->CountElements(g->big.Get(), &c);
  state.counters["calls_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["inprocess_ns"] = g->storageBase;
}
BENCHMARK(BM_Storage1MB)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_PostedMessage(benchmark::State& state) {
  constexpr int kBatch = 1000;
  for (auto _ : state) PostRound(g->peerWindow, kBatch);
  state.counters["messages_per_s"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kBatch, benchmark::Counter::kIsRate);
  state.counters["inprocess_ns"] = g->postBase;
}
BENCHMARK(BM_PostedMessage)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_CreateRelease(benchmark::State& state) {
  g->remote.Reset();  // nobody else keeps the server
  LONG r = 0;
  long failed = 0;
  for (auto _ : state) {
    ComPtr<ILocalTest> made;
    if (FAILED(CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, made.PutVoid()))) {
      ++failed;
      continue;
    }
    made->Small(1, &r);
  }
  state.counters["cycles_per_s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["failed"] = static_cast<double>(failed);
  state.counters["inprocess_ns"] = g->createBase;
  CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, g->remote.PutVoid());
}
BENCHMARK(BM_CreateRelease)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

void ReportVs(benchmark::State& state, double reference) {
  const CallFigures& f = MeasureCallFigures();
  for (auto _ : state) {
  }
  if (reference <= 0) return state.SkipWithError("the ping-pong processes did not answer");
  state.counters["figure_us"] = f.call / 1000;
  state.counters["reference_us"] = reference / 1000;
  state.counters["ratio"] = reference > 0 ? f.call / reference : 0;
}
void BM_SmallCallVsRelay(benchmark::State& state) {
  if (g_ping.relayed < 0) return state.SkipWithError("no ping-pong processes");
  ReportVs(state, MeasureCallFigures().relayed);
}
BENCHMARK(BM_SmallCallVsRelay)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
void BM_SmallCallVsDirect(benchmark::State& state) {
  if (g_ping.direct < 0) return state.SkipWithError("no ping-pong processes");
  ReportVs(state, MeasureCallFigures().direct);
}
BENCHMARK(BM_SmallCallVsDirect)->Iterations(1)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Prints each result as a multiple of its in-process baseline.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      double perOp = run.GetAdjustedRealTime();  // in the run's unit
      double unitNs = run.time_unit == benchmark::kMillisecond ? 1e6 : run.time_unit == benchmark::kMicrosecond ? 1e3 : 1;
      double ns = perOp * unitNs;
      std::string name = run.benchmark_name();
      if (name.find("Vs") != std::string::npos) continue;  // ratios of their own
      double base = name.find("Small") != std::string::npos     ? g->smallBase
                    : name.find("Storage") != std::string::npos ? g->storageBase
                    : name.find("Create") != std::string::npos  ? g->createBase
                                                                : g->postBase * 1000;
      std::printf("%-24s x_inprocess %.1f\n", name.c_str(), base > 0 ? ns / base : 0.0);
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  StartPingPong();  // before any thread of the session starts
  SetUpWorld();
  if (!g->remote || !g->peerWindow) {
    std::fprintf(stderr, "session_bench: cannot start the test server or peer (looked in %s)\n", BinDir().c_str());
    TearDownWorld();
    return 1;
  }
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  TearDownWorld();
  StopPingPong();
  benchmark::Shutdown();
  return 0;
}
