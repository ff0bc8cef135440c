// Linkpane through its local server, each call's time against the
// session's plain cross-process call of the same size, in rounds of 200
// calls that take turns with 200 of the plain call (figure_us and
// reference_us per call, the median of the rounds' ratios: how many times
// slower):
//   ExchangeAcross     SetData and GetData of a full settings storage on
//                      Linkpane's object in its own process, against two
//                      calls of the session's test server that carry the
//                      same storage
//   ExchangeInProcess  the same on an object in this process, against the
//                      same two calls
//   StepItAcross       ICommunicationProgress::StepIt across processes,
//                      against a call of the test server with one long
// Runs on a machine folder of its own in the temporary folder.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "Linkpn/CommObj.h"
#include "Linkpn/LinkpaneRegistration.h"
#include "Linkpn/tests/settings_fixture.h"
#include "bench/support/bench_machine.h"
#include "bench/support/paired_runs.h"
#include "platform/com/activation.h"
#include "platform/com/apartment.h"
#include "platform/registry/registry.h"
#include "platform/session/session.h"
#include "tests/integration/session/local_server_test.h"

namespace {

namespace fs = std::filesystem;
using namespace linkpane::testing;
using tqv::com::ComPtr;

fs::path BinDir() {
  if (const char* b = std::getenv("TQV_BUILD_BIN"); b && *b) return b;
  return fs::read_symlink("/proc/self/exe").parent_path().parent_path() / "bin";
}

struct World {
  tqv::bench::BenchMachine machine;
  ComPtr<IDataObject> remote;
  ComPtr<IDataObject> local;
  ComPtr<ICommunicationProgress> progress;
  ComPtr<ILocalTest> plain;
  ComPtr<IStorage> settings;
};
World* g = nullptr;

void SetUpWorld() {
  g = new World;
  tqv::com::RegisterServerClass(linkpane::LinkpaneRegistration((BinDir() / linkpane::kServerProgramName).string()));
  const std::string server = (BinDir().parent_path() / "tests" / "tqv-local-server-test").string();
  HKEY key = nullptr;
  const std::string sub = "CLSID\\" + tqv::com::GuidToString(CLSID_LocalTest) + "\\LocalServer32";
  RegCreateKeyExA(HKEY_CLASSES_ROOT, sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr);
  RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(server.c_str()), DWORD(server.size() + 1));
  RegCloseKey(key);
  CoInitialize(nullptr);
  CoCreateInstance(CLSID_CommObj, nullptr, CLSCTX_LOCAL_SERVER, IID_IDataObject, g->remote.PutVoid());
  if (g->remote) g->remote.As(IID_ICommunicationProgress, g->progress);
  if (g->progress) g->progress->Create();
  auto factory = ComPtr<IClassFactory>::Adopt(linkpane::NewCommObjFactory());
  factory->CreateInstance(nullptr, IID_IDataObject, g->local.PutVoid());
  CoCreateInstance(CLSID_LocalTest, nullptr, CLSCTX_LOCAL_SERVER, IID_ILocalTest, g->plain.PutVoid());
  g->settings = MakeStorage(FullStreams());
}

void TearDownWorld() {
  g->progress.Reset();
  g->remote.Reset();
  g->local.Reset();
  g->plain.Reset();
  g->settings.Reset();
  CoUninitialize();
  tqv::session::ResetForTests();
  usleep(1500000);  // the test server's idle end (Linkpane's own takes 6 s; it goes with the machine)
  delete g;
  g = nullptr;
}

constexpr int kRounds = 15;
constexpr int kCalls = 200;

using Clock = std::chrono::steady_clock;

// Seconds per call of `kCalls` calls; -1 when one failed.
template <class Call>
double PerCall(Call&& call) {
  const auto start = Clock::now();
  for (int i = 0; i < kCalls; ++i)
    if (!call()) return -1;
  return std::chrono::duration<double>(Clock::now() - start).count() / kCalls;
}

bool Exchange(IDataObject* data) {
  ComPtr<IStorage> out;
  return Hand(data, g->settings.Get()) == S_OK && Take(data, out) == S_OK;
}

bool PlainStorageCalls() {
  LONG count = 0;
  return SUCCEEDED(g->plain->CountElements(g->settings.Get(), &count)) &&
         SUCCEEDED(g->plain->CountElements(g->settings.Get(), &count));
}

bool StepIt() { return SUCCEEDED(g->progress->StepIt()); }

bool PlainSmallCall() {
  LONG r = 0;
  return SUCCEEDED(g->plain->Small(1, &r));
}

// Rounds of the call against the plain call, in turns. No row has an aim:
// see bench/README.md.
template <class Figure, class Reference>
void InTurns(benchmark::State& state, Figure&& figure, Reference&& reference) {
  tqv::bench::PairedRuns runs;
  for (auto _ : state) {
    if (!tqv::bench::RunInTurns(
            kRounds, [&] { return PerCall(figure); }, [&] { return PerCall(reference); }, runs))
      return state.SkipWithError("a call failed");
    state.SetIterationTime(tqv::bench::Median(runs.figure));
  }
  runs.Report(state, "us", 1e6);
}

void BM_ExchangeAcross(benchmark::State& state) {
  InTurns(state, [] { return Exchange(g->remote.Get()); }, PlainStorageCalls);
}
BENCHMARK(BM_ExchangeAcross)->Name("ExchangeAcross")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ExchangeInProcess(benchmark::State& state) {
  InTurns(state, [] { return Exchange(g->local.Get()); }, PlainStorageCalls);
}
BENCHMARK(BM_ExchangeInProcess)->Name("ExchangeInProcess")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_StepItAcross(benchmark::State& state) { InTurns(state, StepIt, PlainSmallCall); }
BENCHMARK(BM_StepItAcross)->Name("StepItAcross")->Iterations(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  SetUpWorld();
  if (!g->remote || !g->progress || !g->plain) {
    std::fprintf(stderr, "linkpane_bench: cannot start Linkpane or the test server (looked in %s)\n",
                 BinDir().c_str());
    TearDownWorld();
    return 1;
  }
  benchmark::RunSpecifiedBenchmarks();
  TearDownWorld();
  benchmark::Shutdown();
  return 0;
}
