// ZMODEM of the upload program's class library against an outside
// implementation (sz and rz of Debian's lrzsz), on the pseudo-terminal pair,
// each case against sz sending to rz on the same rig in the same run:
// - unthrottled, 10 MiB received from sz and sent to rz: the rate as a ratio
//   to sz to rz's (aim 0.9 or more receiving);
// - throttled to 115 200 bit/s, 64 KiB each way: the same ratio (aim 0.9
//   or more receiving);
// - throttled to 921 600 bit/s, 1 MiB each way: the elapsed time divided by
//   the time the line needs for the bytes it carried in the data's
//   direction (1.0 is a line never idle), with sz to rz for reference;
// - a 1 KiB file, unthrottled, until our reception returns.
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

constexpr double kAim = 0.9;  // our rate against sz to rz's, receiving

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

// The transfers of one run: their seconds in all, or < 0 when one failed.
// Line use is kept under name for throttled runs.
double RunTransfers(benchmark::State& state, const std::string& name, Kind kind, size_t size, int bitRate,
                    bool held) {
  const fs::path& file = Source(size);
  LineRig rig(RigOptions{3, bitRate, "", false});
  if (!rig.ok()) {
    state.SkipWithError(rig.error().c_str());
    return -1;
  }
  double total = 0;
  for (auto _ : state) {
    fs::path target = FreshTarget();
    std::uint64_t out0 = rig.bytesFromLibrary(), in0 = rig.bytesToLibrary();
    double s = Transfer(kind, rig, file, target, held);
    if (s < 0 || !SameFile(file, target / file.filename())) {
      state.SkipWithError("transfer failed");
      return -1;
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
  return total;
}

// One size and line speed, run as sz to rz (the reference, first) and by
// our side in each direction.
struct Case {
  const char* label;
  size_t size;
  int bitRate;  // 0: unthrottled
  int iterations;
  bool sending;      // also our side sending to rz
  bool held;         // our reception counts until it returns
  bool rateRatio;    // the table's ratio is our rate against sz to rz's
};

const Case kCases[] = {
    {"10MiB", 10u << 20, 0, 5, true, false, true},
    {"64KiB_115200", 64u << 10, 115200, 2, true, false, true},
    {"1MiB_921600", 1u << 20, 921600, 1, true, false, false},
    {"1KiB", 1024, 0, 10, false, true, false},
};

// Seconds per transfer of sz to rz, by case; ours by case and direction.
std::map<std::string, double> g_reference;
std::map<std::string, std::map<Kind, double>> g_ours;

std::string RunName(const char* kind, const Case& c) { return std::string(kind) + "/" + c.label; }

void RunCase(benchmark::State& state, const Case& c, Kind kind) {
  const char* who = kind == Kind::kSzToRz ? "sz to rz" : kind == Kind::kOursFromSz ? "ours from sz" : "ours to rz";
  double total = RunTransfers(state, std::string(c.label) + ": " + who, kind, c.size, c.bitRate, c.held);
  if (total <= 0 || state.iterations() == 0) return;
  double seconds = total / static_cast<double>(state.iterations());
  if (kind == Kind::kSzToRz) {
    g_reference[c.label] = seconds;
    return;
  }
  g_ours[c.label][kind] = seconds;
  auto ref = g_reference.find(c.label);
  if (!c.rateRatio || ref == g_reference.end() || seconds <= 0) return;
  double ours = static_cast<double>(c.size) / seconds / 1e3;
  double theirs = static_cast<double>(c.size) / ref->second / 1e3;
  state.counters["figure_kB/s"] = ours;
  state.counters["reference_kB/s"] = theirs;
  state.counters["ratio"] = ours / theirs;
}

void Register() {
  for (const Case& c : kCases) {
    auto add = [&](const char* name, Kind kind) {
      auto* b = benchmark::RegisterBenchmark(RunName(name, c).c_str(),
                                             [&c, kind](benchmark::State& s) { RunCase(s, c, kind); });
      b->Iterations(c.iterations)->UseManualTime()->Unit(c.bitRate > 0 ? benchmark::kSecond : benchmark::kMillisecond);
    };
    add("BM_SzToRz", Kind::kSzToRz);
    add("BM_OursFromSz", Kind::kOursFromSz);
    if (c.sending) add("BM_OursToRz", Kind::kOursToRz);
  }
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_work = machine.work();
  tqv::bench::RateReporter reporter;
  Register();
  int r = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  std::printf("\nOur rate against sz to rz's on the same rig (aim: %.1f or more receiving):\n", kAim);
  for (const Case& c : kCases) {
    auto ref = g_reference.find(c.label);
    auto ours = g_ours.find(c.label);
    if (!c.rateRatio || ref == g_reference.end() || ours == g_ours.end()) continue;
    std::printf("  %-14s sz to rz %8.1f kB/s", c.label, c.size / ref->second / 1e3);
    for (auto [kind, what] : {std::pair{Kind::kOursFromSz, "receiving"}, std::pair{Kind::kOursToRz, "sending"}}) {
      auto it = ours->second.find(kind);
      if (it == ours->second.end()) continue;
      double ratio = ref->second / it->second;
      std::printf("  %s %8.1f kB/s = %.3f%s", what, c.size / it->second / 1e3, ratio,
                  kind == Kind::kOursFromSz && ratio < kAim ? " (MISSED)" : "");
    }
    std::printf("\n");
  }
  for (const Case& c : kCases) {
    auto ref = g_reference.find(c.label);
    auto ours = g_ours.find(c.label);
    if (!c.held || ref == g_reference.end() || ours == g_ours.end() || !ours->second.count(Kind::kOursFromSz)) continue;
    std::printf("\n%s, until our reception returns: %.2fx the time of sz to rz\n", c.label,
                ours->second[Kind::kOursFromSz] / ref->second);
  }
  if (!g_lineUse.empty()) std::printf("\nThrottled: elapsed / line time of the bytes carried in the data's direction:\n");
  for (const auto& [name, use] : g_lineUse)
    std::printf("  %-34s %7.2f s / %6.2f s = %5.3f\n", name.c_str(), use.elapsed, use.lineTime,
                use.lineTime > 0 ? use.elapsed / use.lineTime : 0.0);
  return r;
}
