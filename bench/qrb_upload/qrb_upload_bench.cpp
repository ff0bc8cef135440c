// The upload program's QRB fetches from the suite's relay simulator over the
// null-modem rig throttled to 19 200 and 115 200 bit/s:
// - a 200 kB recording file by blocks (MVTml_UploadFile) and a 200 kB
//   zipped recording by packets (MVTml_UploadPackets): the elapsed time
//   divided by the time the line needs for the bytes it carried both ways
//   (requests and replies take turns, so 1.0 is a line never idle; the aim
//   is 1.2 or less): figure_s, reference_s (the line time) and ratio;
// - replies checked and parsed per second in-process (checksum, type, data
//   and hex escapes of a block reply), for information.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "movan/link/qrb_client.h"
#include "movan/link/qrb_codec.h"
#include "movan/state/run_state.h"
#include "movan/terminal/terminal.h"
#include "movan/tests/movan_test_environment.h"
#include "tools/qrbsim/slave_model.h"
#include "tools/qrbsim/terminal_model.h"
#include "tools/qrbsim/terminal_script.h"

namespace {

using Clock = std::chrono::steady_clock;
using movan::testing::MovanMachine;
using movan::testing::SimulatorRig;

constexpr long kSize = 200000;
constexpr double kAim = 1.2;

struct LineUse {
  double elapsed = 0;
  double lineTime = 0;
};
std::map<std::string, LineUse> g_lineUse;

void Fetch(benchmark::State& state, bool packets, int bitRate) {
  const std::string name = std::string(packets ? "packets" : "blocks") + " at " + std::to_string(bitRate);
  MovanMachine machine;
  SimulatorRig rig(bitRate);
  if (!rig.ok() || !rig.OpenPort()) {
    state.SkipWithError("no rig");
    return;
  }
  MVRun().baud = bitRate;
  MVRun().winDelayDirect = 2000;
  const std::string script = std::string("terminal 5 state ") + (packets ? "5 type VKF721" : "1 type VKA701 1B") +
                             "\nterminal 5 defaults\n"
                             "recording 5 7 date 24-06-30 time 23.59.58.999 seq 11 testtrig 0\n"
                             "recfile 5 7 random " + std::to_string(kSize) + " 3\n"
                             "reczip 5 7 random " + std::to_string(kSize) + " 4\n";
  if (!rig.Script(script)) {
    state.SkipWithError(rig.error().c_str());
    return;
  }
  const std::vector<MVTmlRecord> list = MVTml_ListRecordings();
  if (list.size() != 2) {
    state.SkipWithError("no list");
    return;
  }
  for (auto _ : state) {
    const std::uint64_t out0 = rig.rig().bytesFromLibrary(), in0 = rig.rig().bytesToLibrary();
    const auto start = Clock::now();
    long size = 0;
    const int ok = packets ? MVTml_UploadPackets(list[0], size) : MVTml_UploadFile(list[1]);
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (ok != 1) {
      state.SkipWithError("fetch failed");
      return;
    }
    state.SetIterationTime(s);
    const std::uint64_t carried = rig.rig().bytesFromLibrary() - out0 + rig.rig().bytesToLibrary() - in0;
    LineUse& use = g_lineUse[name];
    use.elapsed += s;
    use.lineTime += static_cast<double>(carried) * 10.0 / bitRate;
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kSize));
  const LineUse& use = g_lineUse[name];
  if (use.lineTime <= 0) return;
  state.counters["figure_s"] = use.elapsed / static_cast<double>(state.iterations());
  state.counters["reference_s"] = use.lineTime / static_cast<double>(state.iterations());
  state.counters["ratio"] = use.elapsed / use.lineTime;
  state.counters["aim"] = kAim;
}

void BM_Blocks_19200(benchmark::State& state) { Fetch(state, false, 19200); }
void BM_Packets_19200(benchmark::State& state) { Fetch(state, true, 19200); }
void BM_Blocks_115200(benchmark::State& state) { Fetch(state, false, 115200); }
void BM_Packets_115200(benchmark::State& state) { Fetch(state, true, 115200); }

// A block reply as a terminal sends it, checked and parsed as the fetch does.
void BM_ReplyChecks(benchmark::State& state) {
  std::string body = "<5D:" + qrbsim::TerminalBank::Encode(qrbsim::RandomBytes(160, 5)) + ":";
  char field[8];
  std::snprintf(field, sizeof field, "%02X", qrbsim::SlaveModel::Checksum(body));
  const std::string reply = "\n" + body + field + "\r\n";
  for (auto _ : state) {
    int good = MVQrb_CheckReplyChecksum(reply);
    bool data = MVQrb_HasType(reply, 'D');
    std::string value = MVQrb_GetReplyData(reply);
    MVQrb_DecodeHexEscapes(value);
    benchmark::DoNotOptimize(good);
    benchmark::DoNotOptimize(data);
    benchmark::DoNotOptimize(value);
  }
  state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_Blocks_115200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packets_115200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Blocks_19200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Packets_19200)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplyChecks);

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::RateReporter reporter;
  int rc = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  if (!g_lineUse.empty()) {
    std::printf("\nElapsed time / line time of the bytes carried both ways (1.0: the line never idle; aim <= 1.2):\n");
    for (const auto& [name, use] : g_lineUse)
      if (use.lineTime > 0) std::printf("  %-20s %.3f  (%.1f s for %.1f s of line time)\n", name.c_str(),
                                        use.elapsed / use.lineTime, use.elapsed, use.lineTime);
  }
  const double checks = reporter.Rate("BM_ReplyChecks");
  if (checks > 0) std::printf("\nReplies checked and parsed in-process: %.0f per second\n", checks);
  return rc;
}
