// Linkpane through its local server, each rate also given as a multiple of
// the session's plain cross-process call of the same size, measured in the
// same run ("x_plain_call": how many times slower):
//   Exchange/remote     SetData and GetData of a full settings storage on
//                       Linkpane's object in its own process
//   Exchange/inprocess  the same on an object in this process
//   PlainStorageCalls   baseline: two calls of the session's test server
//                       that carry the same storage
//   StepIt/remote       ICommunicationProgress::StepIt across processes
//   PlainSmallCall      baseline: a call of the test server with one long
// Runs on a machine folder of its own in the temporary folder.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <unistd.h>

#include "Linkpn/CommObj.h"
#include "Linkpn/LinkpaneRegistration.h"
#include "Linkpn/tests/settings_fixture.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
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

void Exchange(benchmark::State& state, IDataObject* data) {
  for (auto _ : state) {
    ComPtr<IStorage> out;
    if (Hand(data, g->settings.Get()) != S_OK || Take(data, out) != S_OK) state.SkipWithError("exchange failed");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_ExchangeRemote(benchmark::State& state) { Exchange(state, g->remote.Get()); }
BENCHMARK(BM_ExchangeRemote)->Name("Exchange/remote")->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_ExchangeInProcess(benchmark::State& state) { Exchange(state, g->local.Get()); }
BENCHMARK(BM_ExchangeInProcess)->Name("Exchange/inprocess")->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainStorageCalls(benchmark::State& state) {
  LONG count = 0;
  for (auto _ : state) {
    g->plain->CountElements(g->settings.Get(), &count);
    g->plain->CountElements(g->settings.Get(), &count);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainStorageCalls)->Name("PlainStorageCalls")->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_StepIt(benchmark::State& state) {
  for (auto _ : state) g->progress->StepIt();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StepIt)->Name("StepIt/remote")->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_PlainSmallCall(benchmark::State& state) {
  LONG r = 0;
  for (auto _ : state) g->plain->Small(1, &r);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_PlainSmallCall)->Name("PlainSmallCall")->UseRealTime()->Unit(benchmark::kMicrosecond);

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
  tqv::bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\ncalls per second (x_plain_call: the plain call's rate over this one's)\n");
  const struct {
    const char* run;
    const char* base;
  } pairs[] = {{"Exchange/remote", "PlainStorageCalls"},
               {"Exchange/inprocess", "PlainStorageCalls"},
               {"StepIt/remote", "PlainSmallCall"}};
  for (const auto& p : pairs) {
    // Runs measured in real time carry that in their names.
    const double rate = reporter.Rate(std::string(p.run) + "/real_time");
    const double base = reporter.Rate(std::string(p.base) + "/real_time");
    std::printf("%-20s %10.0f /s  x_plain_call %.2f\n", p.run, rate, rate > 0 ? base / rate : 0.0);
  }
  TearDownWorld();
  benchmark::Shutdown();
  return 0;
}
