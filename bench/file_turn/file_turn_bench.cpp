// The turn at a work file taken when it comes at once (nobody in line,
// nobody holding the file): WorkFileHold::Take with a bound to wait,
// Release, as a program that starts Bundlex takes its folder's job file.
// Its reference is the bare hold the turn is built on, done directly: an
// open of the file, its flock and the close. Rounds of both in turns; the
// ratio is what the turn's line costs on top of the hold. A second row
// takes the turn without a place in line (Take without a wait).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "bench/support/bench_machine.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "platform/fs/file_turn.h"

namespace {

constexpr int kTurns = 2000;
constexpr int kRounds = 15;

tqv::bench::BenchMachine* g_machine = nullptr;

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// kTurns bare holds of the file: open, flock, close; negative on a failure.
double BareHolds(const std::string& native) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTurns; ++i) {
    const int fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0 || ::flock(fd, LOCK_EX | LOCK_NB) != 0) return -1;
    ::close(fd);
  }
  return Seconds(start);
}

// kTurns turns at the file, each taken and let go; negative on a failure.
double Turns(const std::string& path, unsigned waitMs) {
  tqv::fs::WorkFileHold hold;
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kTurns; ++i) {
    if (!hold.Take(path, waitMs)) return -1;
    hold.Release();
  }
  return Seconds(start);
}

void Run(benchmark::State& state, unsigned waitMs) {
  const std::filesystem::path folder = g_machine->driveC() / "turn";
  std::filesystem::create_directories(folder);
  const std::filesystem::path native = folder / "Bundlex.ini";
  const std::string path = "C:\\turn\\Bundlex.ini";
  for (auto _ : state) {
    tqv::bench::PairedRuns runs;
    if (!tqv::bench::RunInTurns(
            kRounds, [&] { return Turns(path, waitMs); }, [&] { return BareHolds(native.string()); }, runs)) {
      state.SkipWithError("a turn or a hold failed");
      return;
    }
    runs.Report(state, "us", 1e6 / kTurns);
  }
}

// The turn as Bundlex's callers take it, with a bound to wait in line.
void BM_TurnThatComesAtOnce(benchmark::State& state) { Run(state, 600000); }
BENCHMARK(BM_TurnThatComesAtOnce)->Iterations(1)->Unit(benchmark::kMillisecond);

// The hold without a place in line.
void BM_TakeWithoutAWait(benchmark::State& state) { Run(state, 0); }
BENCHMARK(BM_TakeWithoutAWait)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_machine = &machine;
  return tqv::bench::RunBenchmarks(argc, argv);
}
