// The upload program's transfers from a file station, by FTP and from a
// DOLV recorder, each as the medians of five runs:
// - a 1 MiB recording fetched by "SelMFT" through the station computer's
//   command server (tqv-stationsrv, sending with lrzsz sz) over the rig
//   throttled to 921 600 bit/s: the elapsed time against the time the line
//   needs for the bytes it carried both ways (aim 1.2 or less);
// - a 50 MiB zipped recording fetched by FTP through the bridge from the
//   test FTP server, against curl fetching the same file from the same
//   server and an fsync of the file curl wrote (aim 1.2 or less): the fetch
//   puts its file on the disk before it takes its name (a recording fetched
//   may be deleted at the station next), curl does not; the ratio to curl
//   alone is x_curl;
// - the S-record dump of a 2,000-line DOLV recording from the relay
//   simulator over the rig throttled to 115 200 bit/s, from the dump
//   request to the end line, against the line time of the bytes it carried
//   both ways (the recorder sends a line only once the last is answered;
//   aim 1.3 or less).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "movan/comlink/tests/line_rig.h"
#include "movan/dolv/dolv_upload.h"
#include "movan/link/bus_link.h"
#include "movan/link/opc_bridge.h"
#include "movan/remote/file_station.h"
#include "movan/remote/ftp_fetch.h"
#include "movan/state/run_state.h"
#include "movan/tests/movan_test_environment.h"
#include "movan/tests/project_fixture.h"
#include "outside/iec61850bridge/bridge_registration.h"
#include "platform/process/process.h"
#include "platform/testing/test_files.h"
#include "tools/ptypair/line_program.h"
#include "tools/qrbsim/terminal_script.h"
#include "tools/stationsrv/ftp_test_server.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using movan::testing::LineRig;
using movan::testing::MovanMachine;
using movan::testing::RigOptions;
using movan::testing::SimulatorRig;

constexpr int kRuns = 5;
constexpr int kFtpRuns = 9;
constexpr size_t kStationFile = 1u << 20;
constexpr int kStationRate = 921600;
constexpr size_t kFtpFile = 50u << 20;
constexpr int kDolvLines = 2000;
constexpr int kDolvRate = 115200;

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

using tqv::bench::Median;
using tqv::bench::PairedRuns;

struct Summary {
  std::string name, reference;
  double figure, referenceSeconds, ratio, aim;
};
std::vector<Summary> g_summary;

// The row's counters and aim, and its line in the summary at the end.
void Summarise(benchmark::State& state, const std::string& name, const std::string& reference,
               const PairedRuns& runs, double aim) {
  runs.Report(state, "s", 1);
  state.counters["aim"] = aim;
  g_summary.push_back({name, reference, Median(runs.figure), Median(runs.reference), runs.MedianRatio(), aim});
}

double LineSeconds(std::uint64_t bytes, int bitRate) { return static_cast<double>(bytes) * 10.0 / bitRate; }

// A station computer with one 1 MiB recording file, its command server on
// the far side of COM3; "SelMFT" with "R" fetches the file.
void BM_FileStationSz(benchmark::State& state) {
  MovanMachine machine;
  LineRig rig(RigOptions{3, kStationRate, "", false});
  if (!rig.ok()) {
    state.SkipWithError(rig.error().c_str());
    return;
  }
  const fs::path remote = machine.Native("C:\\REMOTE");
  const fs::path remoteUnit = remote / "STN1" / "OBJ1" / "UNIT1";
  fs::create_directories(remoteUnit);
  tqv::testing::WriteFile(remoteUnit / "24063011.ZTX", qrbsim::RandomBytes(kStationFile, 11));
  tqv::testing::WriteFile(machine.unit() / "Tml.txt", "Protocol=QRB\r\n");
  auto server = ptypair::LineProgram::Start(
      {(tqv::testing::BuildBin() / "tqv-stationsrv").string(), "--root", remote.string()}, rig.farDevice(),
      remote.string(), (remote / "server.err").string());
  MVRunState& run = MVRun();
  run.port = 3;
  run.lineKind = 2;
  run.stationType = 1;
  run.projectDir = MovanMachine::kProject;
  run.unitMode = 7;
  run.unitAction = "SelMFT";
  run.unitFile = "R";
  run.unitPath = std::string(MovanMachine::kUnit) + "\\24063011.ZTX";
  if (!server || MVLink_OpenPort(3, kStationRate, 'N', 8, 1, 0) != 1) {
    state.SkipWithError("no command server or port");
    return;
  }
  PairedRuns runs;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      fs::remove(machine.unit() / "24063011.ZTX");
      const std::uint64_t out0 = rig.bytesFromLibrary(), in0 = rig.bytesToLibrary();
      const auto start = Clock::now();
      const int ok = MVUnit_TransferFiles(nullptr);
      const double s = Seconds(start);
      if (ok != 1 || fs::file_size(machine.unit() / "24063011.ZTX") != kStationFile) {
        state.SkipWithError("transfer failed");
        break;
      }
      runs.Add(s, LineSeconds(rig.bytesFromLibrary() - out0 + rig.bytesToLibrary() - in0, kStationRate));
    }
    state.SetIterationTime(Median(runs.figure));
  }
  MVLink_CloseAllPorts();
  server->Signal(9);
  server->Wait(5000);
  if (runs.figure.size() != kRuns) return;
  Summarise(state, "1 MiB through the command server and sz at 921600 bit/s", "line time", runs, 1.2);
}

// A 50 MiB zip on the test FTP server: the unit's FTP fetch through the
// bridge (direct line) against curl, in turns.
void BM_FtpFetchThroughBridge(benchmark::State& state) {
  MovanMachine machine;
  const fs::path served = machine.Native("C:\\FtpRoot");
  fs::create_directories(served);
  tqv::testing::WriteFile(served / "drec_5.zip", qrbsim::RandomBytes(kFtpFile, 5));
  stationsrv::FtpTestServer ftp(served, "rec", "pw 5");
  const HRESULT registered = tqv::iec61850bridge::RegisterBridge(
      (tqv::testing::BuildBin() / tqv::iec61850bridge::kServerLibrary).string());
  MVOpc_Initialise();
  if (!ftp.ok()) {
    state.SkipWithError("no FTP server");
    return;
  }
  if (registered != S_OK || !MVOpc_CreateBridge()) {
    state.SkipWithError("no bridge");
    return;
  }
  MVRun().lineKind = 1;
  tqv::testing::WriteFile(machine.unit() / "Tml.txt", "Protocol=QRB\r\nFTP=1\r\nServerName=" + ftp.address() +
                                                          "\r\nUserName=rec\r\nLo=pw 5\r\n");
  const fs::path ours = machine.unit() / "drec_5.zip";
  const fs::path theirs = machine.Native("C:\\curl.zip");
  PairedRuns runs, curlAlone;
  // One fetch by curl: its seconds without and with the fsync of its file.
  auto curlFetch = [&](double* synced) {
    fs::remove(theirs);
    tqv::process::StartInfo curl;
    curl.program = "/usr/bin/curl";
    curl.args = {"-s", "-S", "--user", "rec:pw 5", "-o", theirs.string(), "ftp://" + ftp.address() + "/drec_5.zip"};
    const auto start = Clock::now();
    auto p = tqv::process::Process::Start(curl);
    if (!p || !p->Wait(120000) || p->ExitCode() != 0 || !fs::exists(theirs) || fs::file_size(theirs) != kFtpFile)
      return -1.0;
    const double alone = Seconds(start);
    const int fd = ::open(theirs.c_str(), O_RDONLY);
    const bool flushed = fd >= 0 && ::fsync(fd) == 0;
    if (fd >= 0) ::close(fd);
    *synced = Seconds(start);
    return flushed ? alone : -1.0;
  };
  for (auto _ : state) {
    for (int i = 0; i < kFtpRuns; ++i) {
      // Taking turns at which goes first.
      double fetch = -1, alone = -1, synced = -1;
      if (i % 2) alone = curlFetch(&synced);
      fs::remove(ours);
      const auto start = Clock::now();
      if (MVFtp_TransferUnitFiles("drec_5.zip", "drec_5.zip") == 1 && fs::exists(ours) && fs::file_size(ours) == kFtpFile)
        fetch = Seconds(start);
      if (i % 2 == 0) alone = curlFetch(&synced);
      if (fetch < 0) {
        state.SkipWithError("FTP fetch through the bridge failed");
        break;
      }
      if (alone < 0) {
        state.SkipWithError("curl failed");
        break;
      }
      runs.Add(fetch, synced);
      curlAlone.Add(fetch, alone);
    }
    state.SetIterationTime(Median(runs.figure));
  }
  MVOpc_Disconnect("FTP");
  MVOpc_Release();
  if (runs.figure.size() != kFtpRuns) return;
  Summarise(state, "50 MiB by FTP through the bridge", "curl+fsync", runs, 1.2);
  state.counters["x_curl"] = curlAlone.MedianRatio();
  state.counters["curl_s"] = Median(curlAlone.reference);
}

// A DOLV recorder with one recording of 2,000 data lines: its dump
// requested and received into dist.dat.
void BM_DolvDump(benchmark::State& state) {
  MovanMachine machine;
  SimulatorRig rig(kDolvRate);
  if (!rig.ok() || !rig.OpenPort() ||
      !rig.Script("dolv 5 interval 0.0005\ndolv 5 recording 1 3.45.30.15.10.05.03.24 " + std::to_string(kDolvLines) +
                  " 0000 0000\n")) {
    state.SkipWithError("no rig");
    return;
  }
  MVRun().baud = kDolvRate;
  MVRun().winDelayDirect = 2000;
  PairedRuns runs;
  for (auto _ : state) {
    for (int i = 0; i < kRuns; ++i) {
      if (!MVDolv_BuildRequest(5, 3, 'M', 1)) {
        state.SkipWithError("dump request not sent");
        break;
      }
      // The request is paced for the recorder; the dump starts at its end.
      const std::uint64_t out0 = rig.rig().bytesFromLibrary(), in0 = rig.rig().bytesToLibrary();
      const auto start = Clock::now();
      bool silent = false;
      const MVDolvDumpResult result = MVDolv_ReceiveDump(&silent);
      const double s = Seconds(start);
      if (result != MVDolvDumpResult::kOk) {
        state.SkipWithError("dump failed");
        break;
      }
      runs.Add(s, LineSeconds(rig.rig().bytesFromLibrary() - out0 + rig.rig().bytesToLibrary() - in0, kDolvRate));
    }
    state.SetIterationTime(Median(runs.figure));
  }
  if (runs.figure.size() != kRuns) return;
  Summarise(state, "DOLV dump of 2000 lines at 115200 bit/s", "line time", runs, 1.3);
}

BENCHMARK(BM_FileStationSz)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_FtpFetchThroughBridge)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DolvDump)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

int main(int argc, char** argv) {
  // The command server and the FTP server run in folders of their own: the
  // build's programs are named by absolute paths (bench.sh runs the
  // benchmarks in the tree's root).
  if (!std::getenv("TQV_BUILD_BIN")) setenv("TQV_BUILD_BIN", fs::absolute(tqv::testing::BuildBin()).c_str(), 1);
  if (!std::getenv("TQV_SOURCE_DIR")) setenv("TQV_SOURCE_DIR", fs::absolute(tqv::testing::SourceDir()).c_str(), 1);
  const int rc = tqv::bench::RunBenchmarks(argc, argv);
  if (!g_summary.empty()) std::printf("\nMedians of the runs:\n");
  for (const Summary& s : g_summary)
    std::printf("  %-58s %8.3f s  %-9s %8.3f s  ratio %.3f (aim <= %.1f)%s\n", s.name.c_str(), s.figure,
                s.reference.c_str(), s.referenceSeconds, s.ratio, s.aim, s.ratio <= s.aim ? "" : "  MISSED");
  return rc;
}
