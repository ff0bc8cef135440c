// ZMODEM of the upload program's class library against an outside
// implementation (sz and rz of Debian's lrzsz), on the pseudo-terminal pair.
// Every row is the medians of rounds in which our side and sz to rz (on a
// rig of their own, started afresh for each transfer) take turns at going
// first:
// - Receiving/10MiB, Sending/10MiB: 10 MiB unthrottled, received from sz or
//   sent to rz; our rate against sz to rz's (aim receiving: our time
//   within 1.1 of sz to rz's, a rate of 1 / 1.1 or more).
//   Sending waits for the receiver's answer at the end of every 4096-byte
//   window, as the library's sender does, where sz streams: the time that
//   adds per window is round_trip_us;
// - Receiving/64KiB_115200, Sending/64KiB_115200: throttled to 115 200
//   bit/s, the same ratio (the same aim receiving);
// - LineUse/1MiB_921600/receiving and /sending: throttled to 921 600
//   bit/s, the elapsed time against the time the line needs for the bytes
//   it carried in the data's direction (1.0 is a line never idle); sz to
//   rz's own is sz_line_use;
// - Held/1KiB: a 1 KiB file, unthrottled, until our reception returns,
//   against sz to rz.
//
// A transfer ends when the sending side is done: when we receive, when sz
// has ended (our side may still wait a short while for sz's closing "OO",
// which sz throws away on a pseudo-terminal as it ends); when we send, when
// our Send returns; sz to rz, when sz has ended. Every time includes the
// start of the outside programs. Our reception starts as the upload
// program starts it, once the sender is up (the station has answered the
// request to send): it purges the sender's start-up request and so does
// not pause for it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <thread>

#include "bench/support/bench_machine.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "movan/transfer/tests/zmodem_peer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using movan::testing::LineRig;
using movan::testing::RigOptions;

constexpr double kReceivingAim = 1 / 1.1;  // our rate against sz to rz's
constexpr double kSendingAim = 0.19;   // the same, sending: see bench/README.md
constexpr long kWindow = 4096;         // the library's sender waits for an answer after each
constexpr std::uint64_t kStartRequest = 24;  // sz's "rz\r" and its hex ZRQINIT

fs::path g_work;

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
double Transfer(Kind kind, LineRig& rig, const fs::path& file, const fs::path& target, bool held) {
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
  // purges the sender's start-up request ("rz", CR and a hex ZRQINIT). All
  // of it: a request that arrived in part would leave a ZRQINIT to read,
  // which the reception answers after a 200 ms pause.
  while (rig.bytesToLibrary() - before < kStartRequest && Seconds(start, Clock::now()) < 10)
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

// One size and line speed.
struct Case {
  const char* label;
  size_t size;
  int bitRate;  // 0: as fast as the pair goes
  int rounds;
};

constexpr Case k10MiB{"10MiB", 10u << 20, 0, 7};
constexpr Case k64KiB{"64KiB_115200", 64u << 10, 115200, 3};
constexpr Case k1MiB{"1MiB_921600", 1u << 20, 921600, 1};
constexpr Case k1KiB{"1KiB", 1024, 0, 9};

// The seconds of a transfer and the line time of the bytes it carried in
// the data's direction (0 unthrottled).
struct Timed {
  double seconds = -1;
  double lineSeconds = 0;
};

Timed RunOne(const Case& c, Kind kind, bool held) {
  const fs::path& file = Source(c.size);
  LineRig rig(RigOptions{3, c.bitRate, "", false});
  if (!rig.ok()) return {};
  fs::path target = FreshTarget();
  const std::uint64_t out0 = rig.bytesFromLibrary(), in0 = rig.bytesToLibrary();
  Timed t;
  t.seconds = Transfer(kind, rig, file, target, held);
  if (t.seconds < 0 || !SameFile(file, target / file.filename())) return {};
  // The data's direction: from the library's side when it sends or when rz
  // runs there (sz to rz has sz on the far side).
  const std::uint64_t carried =
      kind == Kind::kOursToRz ? rig.bytesFromLibrary() - out0 : rig.bytesToLibrary() - in0;
  if (c.bitRate > 0) t.lineSeconds = static_cast<double>(carried) * 10.0 / c.bitRate;
  return t;
}

// Rounds of our transfer and sz to rz's in turns; false when one failed.
// Each pair is our seconds and sz to rz's; lines, where given, gets the
// line times of both.
bool InTurns(benchmark::State& state, const Case& c, Kind ours, bool held, tqv::bench::PairedRuns& runs,
             tqv::bench::PairedRuns* lines = nullptr) {
  for (auto _ : state) {
    Timed mine, theirs;
    const bool ok = tqv::bench::RunInTurns(
        c.rounds, [&] { return (mine = RunOne(c, ours, held)).seconds; },
        [&] { return (theirs = RunOne(c, Kind::kSzToRz, false)).seconds; }, runs);
    if (!ok) {
      state.SkipWithError("transfer failed");
      return false;
    }
    if (lines) lines->Add(mine.lineSeconds, theirs.lineSeconds);
    state.SetIterationTime(tqv::bench::Median(runs.figure));
  }
  return true;
}

// Our rate against sz to rz's: figure_kB/s, reference_kB/s and the median
// of the rounds' rate ratios, held to aim (none: 0).
void RateRow(benchmark::State& state, const Case& c, Kind ours, double aim) {
  tqv::bench::PairedRuns runs;
  if (!InTurns(state, c, ours, false, runs)) return;
  const double kB = static_cast<double>(c.size) / 1e3;
  state.counters["figure_kB/s"] = kB / tqv::bench::Median(runs.figure);
  state.counters["reference_kB/s"] = kB / tqv::bench::Median(runs.reference);
  std::vector<double> rateRatios;
  for (double r : runs.Ratios()) rateRatios.push_back(r > 0 ? 1 / r : 0);
  state.counters["ratio"] = tqv::bench::Median(rateRatios);
  state.counters["ratio_lowest"] = *std::min_element(rateRatios.begin(), rateRatios.end());
  state.counters["ratio_highest"] = *std::max_element(rateRatios.begin(), rateRatios.end());
  if (aim > 0) state.counters["aim_at_least"] = aim;
  if (ours == Kind::kOursToRz && c.bitRate == 0) {
    const double windows = static_cast<double>((static_cast<long>(c.size) + kWindow - 1) / kWindow);
    state.counters["round_trip_us"] = (tqv::bench::Median(runs.figure) - tqv::bench::Median(runs.reference)) / windows * 1e6;
  }
}

void BM_Receiving10MiB(benchmark::State& state) { RateRow(state, k10MiB, Kind::kOursFromSz, kReceivingAim); }
void BM_Sending10MiB(benchmark::State& state) { RateRow(state, k10MiB, Kind::kOursToRz, kSendingAim); }
void BM_Receiving64KiB(benchmark::State& state) { RateRow(state, k64KiB, Kind::kOursFromSz, kReceivingAim); }
void BM_Sending64KiB(benchmark::State& state) { RateRow(state, k64KiB, Kind::kOursToRz, 0); }

// Elapsed time against the line time of the bytes carried.
void LineUseRow(benchmark::State& state, Kind ours) {
  tqv::bench::PairedRuns runs, lines;
  if (!InTurns(state, k1MiB, ours, false, runs, &lines)) return;
  tqv::bench::PairedRuns use;
  for (size_t i = 0; i < runs.figure.size(); ++i) use.Add(runs.figure[i], lines.figure[i]);
  use.Report(state, "s", 1);
  state.counters["sz_line_use"] = tqv::bench::Median(runs.reference) / tqv::bench::Median(lines.reference);
}

void BM_LineUseReceiving(benchmark::State& state) { LineUseRow(state, Kind::kOursFromSz); }
void BM_LineUseSending(benchmark::State& state) { LineUseRow(state, Kind::kOursToRz); }

void BM_Held1KiB(benchmark::State& state) {
  tqv::bench::PairedRuns runs;
  if (InTurns(state, k1KiB, Kind::kOursFromSz, true, runs)) runs.Report(state, "ms", 1000);
}

void Register() {
  auto add = [](const char* name, void (*run)(benchmark::State&), benchmark::TimeUnit unit) {
    benchmark::RegisterBenchmark(name, run)->Iterations(1)->UseManualTime()->Unit(unit);
  };
  add("Receiving/10MiB", BM_Receiving10MiB, benchmark::kMillisecond);
  add("Sending/10MiB", BM_Sending10MiB, benchmark::kMillisecond);
  add("Receiving/64KiB_115200", BM_Receiving64KiB, benchmark::kSecond);
  add("Sending/64KiB_115200", BM_Sending64KiB, benchmark::kSecond);
  add("LineUse/1MiB_921600/receiving", BM_LineUseReceiving, benchmark::kSecond);
  add("LineUse/1MiB_921600/sending", BM_LineUseSending, benchmark::kSecond);
  add("Held/1KiB", BM_Held1KiB, benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_work = machine.work();
  Register();
  return tqv::bench::RunBenchmarks(argc, argv);
}
