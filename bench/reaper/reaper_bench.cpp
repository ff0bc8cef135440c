// Reaper's scan (the listing of the process list window) of 300 running
// dummy processes against a kill list of 61 existing files, in time per
// process examined, beside the platform's bare listing of the processes in
// the same run: the row ScanAgainstListing (aim: within 3x). A third of the dummies are started from
// listed files, so the scan also finds and lists them.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <memory>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/ratio_row.h"
#include "bench/support/run_benchmarks.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"
#include "platform/session/process_status.h"
#include "platform/session/session.h"
#include "reaper/ModuleList.h"

namespace {

namespace fs = std::filesystem;

constexpr int kDummies = 300;

struct CountingTarget : reaper::ScanTarget {
  std::size_t listed = 0;
  void BeginScan() override { listed = 0; }
  void AddListed(const std::string&, const std::string&) override { ++listed; }
  void AddExamined(const std::string&, const std::string&) override {}
  void EndScan() override {}
  bool ConfirmNtvdm() override { return false; }
};

struct World {
  tqv::bench::BenchMachine machine;
  reaper::ReaperState state;
  std::vector<tqv::process::Process> dummies;
};
World* g = nullptr;

fs::path DriveC() { return *tqv::fs::ToNative("C:\\"); }

void Dummy(const fs::path& at) {
  fs::create_directories(at.parent_path());
  fs::copy_file("/bin/sleep", at, fs::copy_options::overwrite_existing);
}

bool SetUpWorld() {
  g = new World;
  tqv::session::UseInProcessBroker(true);
  auto& s = g->state;
  s.osKind = reaper::kWinNT;
  s.pidWidth = 5;
  s.qmtFolder = "C:\\Qmt";
  s.krtFolder = "C:\\Krt";
  s.windowsFolder = "C:\\WINDOWS";
  // 61 listed files, every one there.
  for (int i = 0; i < reaper::kKillListSlots; ++i) {
    const std::string name = "Program" + std::to_string(i);
    s.killList[static_cast<std::size_t>(i)] = name + ".exe";
    const char* folder = i < reaper::kKrtFirstSlot ? "Qmt" : i < reaper::kSystemFirstSlot ? "Krt" : "WINDOWS";
    Dummy(DriveC() / folder / name);
  }
  Dummy(DriveC() / "Other" / "Unlisted");
  for (int i = 0; i < kDummies; ++i) {
    tqv::process::StartInfo info;
    info.program = i % 3 == 0 ? "C:\\Qmt\\Program" + std::to_string(i % reaper::kKrtFirstSlot) : "C:\\Other\\Unlisted";
    info.args = {"600"};
    auto p = tqv::process::Process::Start(info);
    if (!p) return false;
    g->dummies.push_back(std::move(*p));
  }
  return true;
}

std::size_t ProcessCount() {
  std::vector<DWORD> ids(4096);
  DWORD bytes = 0;
  EnumProcesses(ids.data(), static_cast<DWORD>(ids.size() * 4), &bytes);
  return bytes / 4;
}

void BM_BareListing(benchmark::State& state) {
  std::size_t processes = 0;
  for (auto _ : state) {
    auto list = tqv::process::ListProcesses();
    processes += list.size();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(processes));
}

void BM_ReaperScan(benchmark::State& state) {
  CountingTarget target;
  std::size_t processes = 0;
  for (auto _ : state) {
    reaper::ScanNT(g->state, target, false);
    processes += ProcessCount();
  }
  if (target.listed < kDummies / 3) state.SkipWithError("the scan missed listed dummies");
  state.counters["listed"] = static_cast<double>(target.listed);
  state.SetItemsProcessed(static_cast<int64_t>(processes));
}

BENCHMARK(BM_BareListing)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReaperScan)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  if (!SetUpWorld()) {
    std::fprintf(stderr, "reaper_bench: cannot start the dummy processes\n");
    return 1;
  }
  tqv::bench::RateReporter reporter;
  tqv::bench::RegisterRatioRow({"ScanAgainstListing", "BM_ReaperScan", "BM_BareListing", "us", 3}, reporter);
  int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  for (auto& p : g->dummies) {
    p.Terminate(0);
    p.Wait(10000);
  }
  tqv::session::ResetForTests();
  delete g;  // removes the machine
  return code;
}
