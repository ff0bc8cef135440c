// Blockseek's BuildFBLists over 100 projects of 20 objects each, asking the
// recording client fake (a local server) for every object's function blocks,
// against writing the same PrjFB.LST sections directly. Prints objects per
// second and the run's rate as a multiple of the direct writes'.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "QmtStart/starterlib/ProjectFiles.h"
#include "Qmtclient/ClientRegistration.h"
#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "blockseek/FbListRun.h"
#include "common/ProjectKeys.h"
#include "common/Reg.h"
#include "platform/com/apartment.h"
#include "platform/com/registration.h"
#include "platform/testing/test_files.h"

namespace {

// Each iteration covers 100 × 20 = 2000 objects, the figure both benchmarks pass to
// SetItemsProcessed.
constexpr int kProjects = 100;
constexpr int kObjects = 20;

// For p = 7 this gives "C:/Bench/P7", which matches the folder c/Bench/P7 that SetUpWorld creates.
std::string ProjectKeyName(int p) { return "C:/Bench/P" + std::to_string(p); }
std::string ObjectName(int o) { return "R" + std::to_string(o); }

struct World {
  tqv::bench::BenchMachine machine;
  blockseek::FbListState state;
};
// Set by SetUpWorld before any benchmark runs and deleted at the end of main.
World* g = nullptr;

void BM_BlockseekRun(benchmark::State& state) {
  for (auto _ : state) blockseek::BuildFBLists(g->state, {});
  state.SetItemsProcessed(state.iterations() * kProjects * kObjects);
  // This is 1 only when the state's log holds the success text once the runs are over, so a fast
  // but failing run is visible.
  state.counters["succeeded"] = g->state.log.find("The operation succeeded.") != std::string::npos ? 1 : 0;
}

void BM_DirectWrites(benchmark::State& state) {
  for (auto _ : state)
    for (int p = 0; p < kProjects; ++p)
      for (int o = 0; o < kObjects; ++o)
        starter::WritePrjFBNames(blockseek::ProjectFolder(ProjectKeyName(p)), ObjectName(o), "FB1;FB2", 2);
  state.SetItemsProcessed(state.iterations() * kProjects * kObjects);
}

// The reporter below uses the direct writes as the baseline for rates, found by the name this
// registration produces.
BENCHMARK(BM_DirectWrites)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_BlockseekRun)->UseRealTime()->Unit(benchmark::kMillisecond)->MinTime(2.0);

bool SetUpWorld(const std::filesystem::path& bin) {
  g = new World;
  if (FAILED(CoInitialize(nullptr))) return false;
  // The fake is looked for in tests/qmtclient-fake beside bin; if registration fails, the set-up
  // stops and main reports the folder.
  if (FAILED(tqv::com::RegisterServerClass(qmt::ClientClassRegistration((bin.parent_path() / "tests" / "qmtclient-fake").string()))))
    return false;
  const auto c = g->machine.work().parent_path() / "c";
  // The fake's list FB1;FB2 is the same text the direct writes use, so both produce the same
  // sections.
  tqv::testing::WriteFile(c / "qmtclient-fake" / "control.ini", "[FBs]\nList=FB1;FB2\n");
  for (int p = 0; p < kProjects; ++p) {
    std::filesystem::create_directories(c / "Bench" / ("P" + std::to_string(p)));
    for (int o = 0; o < kObjects; ++o) {
      CReg object;
      if (object.Create(krt::ProjectObjectKey(ProjectKeyName(p), ObjectName(o))) != 0) return false;
      // Each object key gets an entry under the object's name with data "p-o-1-1", for example
      // "3-5-1-1" for project 3, object 5.
      object.SetString(std::to_string(p) + "-" + std::to_string(o) + "-1-1", ObjectName(o).c_str());
      object.SetString("VKx700", "ObjectType");
    }
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The program's folder's parent holds bin, where the fake's tests folder is found.
  const auto self = std::filesystem::read_symlink("/proc/self/exe");
  const auto bin = self.parent_path().parent_path() / "bin";
  if (!SetUpWorld(bin)) {
    std::fprintf(stderr, "blockseek_bench: cannot set up the machine (looked for the fake in %s)\n", bin.c_str());
    return 1;
  }
  tqv::bench::RateReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // The name must match the registration's MinTime(2.0) and UseRealTime suffixes exactly.
  reporter.PrintRatesRelativeTo("BM_DirectWrites/min_time:2.000/real_time", "objects", "objects");
  // The client is released before CoUninitialize, while COM is still up.
  g->state.client.Reset();
  CoUninitialize();
  delete g;
  benchmark::Shutdown();
  return 0;
}
