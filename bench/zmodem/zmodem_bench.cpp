// ZMODEM of the upload program's class library against an outside
// implementation (sz and rz of Debian's lrzsz), on the pseudo-terminal pair:
// - unthrottled, 10 MiB received from sz and sent to rz, in MB/s, against
//   sz sending to rz on the same rig in the same run;
// - throttled to 921 600 bit/s, 1 MiB each way: the elapsed time divided by
//   the time the line needs for the bytes it carried in the data's
//   direction (1.0 is a line never idle), with sz to rz for reference.
//
// A transfer ends when the sending side is done: when we receive, when sz
// has ended (our side may still wait up to 2.5 s for sz's closing "OO",
// which sz throws away on a pseudo-terminal as it ends); when we send, when
// our Send returns; sz to rz, when sz has ended. Every time includes the
// start of the outside programs. Our reception starts as the upload
// program starts it, once the sender is up (the station has answered the
// request to send): it purges the sender's start-up request and so does
// not pause for it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "movan/transfer/tests/zmodem_peer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using movan::testing::LineRig;
using movan::testing::RigOptions;

constexpr size_t kBig = 10u << 20;
constexpr size_t kSmall = 1u << 20;
constexpr int kThrottle = 921600;

fs::path g_work;

struct LineUse {
  double elapsed = 0;  // seconds
  double lineTime = 0;  // seconds the bytes of the data's direction need
};
std::map<std::string, LineUse> g_lineUse;

const fs::path& Source(size_t size) {
  static std::map<size_t, fs::path> files;
  auto it = files.find(size);
  if (it != files.end()) return it->second;
  fs::path dir = g_work / ("src" + std::to_string(size));
  fs::create_directories(dir);
  fs::path file = dir / "data.bin";
  movan::testing::MakeFile(file, size, 7, 1700000001);
  return files[size] = file;
}

fs::path FreshTarget() {
  fs::path dir = g_work / "dst";
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

double Seconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double>(to - from).count();
}

// Which side runs which program.
enum class Kind { kSzToRz, kOursFromSz, kOursToRz };

// One transfer over the rig; the seconds it took, or < 0 when it failed.
// With `held`, our reception counts until it returns (the time the caller
// is held, the wait for the sender's closing "OO" included); else until
// the earlier of that and the sender's end.
double Transfer(Kind kind, LineRig& rig, const fs::path& file, const fs::path& target, bool held = false) {
  std::string log = (g_work / "peer.log").string();
  auto start = Clock::now();
  if (kind == Kind::kSzToRz) {
    auto rz = ptypair::LineProgram::Start({"rz", "-q", "-b"}, rig.libraryDevice(), target.string(), log);
    auto sz = ptypair::LineProgram::Start({"sz", "-q", "-b", file.filename().string()}, rig.farDevice(),
                                          file.parent_path().string(), log);
    if (!rz || !sz || !sz->Wait(600000) || sz->ExitCode() != 0) return -1;
    double s = Seconds(start, Clock::now());
    rz->Wait(1000);
    return s;
  }
  movan::CTransferStatus status;
  movan::testing::OurSide ours(rig, &status);
  if (kind == Kind::kOursToRz) {
    auto rz = ptypair::LineProgram::Start({"rz", "-q", "-b"}, rig.farDevice(), target.string(), log);
    if (!rz || ours.Send(file.string()) != 0) return -1;
    double s = Seconds(start, Clock::now());
    rz->Wait(1000);
    return s;
  }
  std::uint64_t before = rig.bytesToLibrary();
  auto sz = ptypair::LineProgram::Start({"sz", "-q", "-b", file.filename().string()}, rig.farDevice(),
                                        file.parent_path().string(), log);
  if (!sz) return -1;
  // As the upload program does (the station's "$>" is answered before the
  // reception starts): the reception starts once the sender is up, and
  // purges the sender's start-up request.
  while (rig.bytesToLibrary() == before && Seconds(start, Clock::now()) < 10)
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  Clock::time_point senderDone{};
  std::thread watch([&] {
    if (sz->Wait(600000)) senderDone = Clock::now();
  });
  int result = ours.Receive(target.string());
  auto returned = Clock::now();
  watch.join();
  if (result != 0 || senderDone == Clock::time_point{}) return -1;
  return Seconds(start, held ? returned : std::min(returned, senderDone));
}

bool SameFile(const fs::path& a, const fs::path& b) {
  return fs::exists(b) && fs::file_size(a) == fs::file_size(b) && movan::testing::MtimeOf(a) == movan::testing::MtimeOf(b);
}

void RunTransfers(benchmark::State& state, const char* name, Kind kind, size_t size, int bitRate,
                  bool held = false) {
  const fs::path& file = Source(size);
  LineRig rig(RigOptions{3, bitRate, "", false});
  if (!rig.ok()) {
    state.SkipWithError(rig.error().c_str());
    return;
  }
  double total = 0;
  for (auto _ : state) {
    fs::path target = FreshTarget();
    std::uint64_t out0 = rig.bytesFromLibrary(), in0 = rig.bytesToLibrary();
    double s = Transfer(kind, rig, file, target, held);
    if (s < 0 || !SameFile(file, target / file.filename())) {
      state.SkipWithError("transfer failed");
      return;
    }
    state.SetIterationTime(s);
    total += s;
    // The data's direction: from the library's side when it sends or when
    // rz runs there (sz to rz has sz on the far side).
    std::uint64_t carried = kind == Kind::kOursToRz ? rig.bytesFromLibrary() - out0 : rig.bytesToLibrary() - in0;
    if (bitRate > 0) {
      LineUse& use = g_lineUse[name];
      use.elapsed += s;
      use.lineTime += static_cast<double>(carried) * 10.0 / bitRate;
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * size));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * size));
}

void BM_SzToRz(benchmark::State& state) { RunTransfers(state, "sz to rz", Kind::kSzToRz, kBig, 0); }
void BM_OursFromSz(benchmark::State& state) { RunTransfers(state, "ours from sz", Kind::kOursFromSz, kBig, 0); }
void BM_OursToRz(benchmark::State& state) { RunTransfers(state, "ours to rz", Kind::kOursToRz, kBig, 0); }
void BM_SzToRz_921600(benchmark::State& state) {
  RunTransfers(state, "sz to rz", Kind::kSzToRz, kSmall, kThrottle);
}
void BM_OursFromSz_921600(benchmark::State& state) {
  RunTransfers(state, "ours from sz", Kind::kOursFromSz, kSmall, kThrottle);
}
void BM_OursToRz_921600(benchmark::State& state) {
  RunTransfers(state, "ours to rz", Kind::kOursToRz, kSmall, kThrottle);
}

// A 1 KiB file, unthrottled: what one short reception holds its caller,
// against sz to rz.
void BM_SzToRz_1KiB(benchmark::State& state) { RunTransfers(state, "sz to rz", Kind::kSzToRz, 1024, 0); }
void BM_OursFromSz_1KiB(benchmark::State& state) {
  RunTransfers(state, "ours from sz", Kind::kOursFromSz, 1024, 0, true);
}

BENCHMARK(BM_SzToRz)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursFromSz)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursToRz)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SzToRz_921600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursFromSz_921600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_OursToRz_921600)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_SzToRz_1KiB)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OursFromSz_1KiB)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_work = machine.work();
  tqv::bench::RateReporter reporter;
  int r = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  double base = reporter.Rate("BM_SzToRz/iterations:5/manual_time");
  if (base > 0) {
    std::printf("\n10 MiB over the unthrottled rig (sz to rz: %.1f MB/s):\n", base / 1e6);
    for (const char* name : {"BM_OursFromSz/iterations:5/manual_time", "BM_OursToRz/iterations:5/manual_time"})
      std::printf("  %-40s %7.1f MB/s  %6.2fx sz to rz\n", name, reporter.Rate(name) / 1e6, reporter.Rate(name) / base);
  }
  const double small = reporter.Rate("BM_SzToRz_1KiB/iterations:10/manual_time");
  const double ours = reporter.Rate("BM_OursFromSz_1KiB/iterations:10/manual_time");
  if (small > 0 && ours > 0)
    std::printf("\n1 KiB, until our reception returns: %.2fx the time of sz to rz\n", small / ours);
  if (!g_lineUse.empty()) std::printf("\n1 MiB at %d bit/s: elapsed / line time of the bytes carried:\n", kThrottle);
  for (const auto& [name, use] : g_lineUse)
    std::printf("  %-40s %7.2f s / %6.2f s = %5.3f\n", name.c_str(), use.elapsed, use.lineTime,
                use.lineTime > 0 ? use.elapsed / use.lineTime : 0.0);
  return r;
}
