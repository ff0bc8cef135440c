// `Movan REMOTELIST:` started in each unit of a generated station whose
// units hold 2,000 native recordings each (header and sample file), in time
// per unit, beside a plain FindFirstFileA walk of the same folders that
// reads each header once, in the same run: the row RemoteListAgainstWalk
// (aim: within 2x). The station has
// MOVAN_WALK_UNITS units (default 20; the full station has 200, which only
// takes longer to make: the measure is per unit).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/support/bench_machine.h"
#include "bench/support/ratio_row.h"
#include "bench/support/run_benchmarks.h"
#include "platform/fs/file_api.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"
#include "platform/process/process.h"

namespace {

namespace fs = std::filesystem;

// Each recording is written as two files (.ZTH header and .ZTX samples), so each unit folder holds
// 4,000 files.
constexpr int kRecordings = 2000;

// Allocated by SetUpWorld and deleted at the end of main, so the machine lives for the whole run.
struct World {
  tqv::bench::BenchMachine machine;
  // Overridden by MOVAN_WALK_UNITS; a value that is non-numeric or below 1 gives 1.
  int units = 20;
  std::string object;  // Windows form
};
World* g = nullptr;

// Creates any missing parent folders; write errors are not reported.
void Write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

// Timestamp fields come from the number: day 1 + number/100, minutes and seconds both number % 60;
// e.g. 1234 gives "Time=13-01-24,10:34:34.000!" and Recording=34.
std::string Header(int number) {
  char time[64];
  std::snprintf(time, sizeof time, "Time=%02d-01-24,10:%02d:%02d.000!\n", 1 + number / 100, number % 60, number % 60);
  return std::string("! This file is created by MOVAN V2.0-02\n\n") + time + "Trig=Trip L1!\nTestTrig=0!\n" +
         "Recording=" + std::to_string(number % 100) + "!\nFaultLocLoop=1!\nFaultLocDist=12.5!\n" +
         "+AnalogueChannels!\n#1,id=U1,InUse=1,Prim=1.000,Sec=1.000,Type=1,TrigL=0,Low=0,EnabL=0,TrigH=0,High=0,"
         "EnabH=0,Val=0,Res=1.000000,prRMS=0.000,poRMS=0.000,prANG=0.000,poANG=0.000,\n-AnalogueChannels!\n"
         "+DigitalChannels!\n#1,id=D1,Setting=0,Enabled=1,Value=0,Trig=0,\n-DigitalChannels!\n";
}

bool SetUpWorld() {
  g = new World;
  if (const char* n = std::getenv("MOVAN_WALK_UNITS")) g->units = std::max(1, std::atoi(n));
  const fs::path c = *tqv::fs::ToNative("C:\\");
  const fs::path station = c / "WALK" / "S001";
  Write(c / "WALK" / "CHOICES.DSC", "PROJECT,Walk\r\nS001,Station\r\n");
  Write(station / "MVN-STN.VAL", "#INF-HDL 4\r\n");
  Write(station / "PHN-STN.DAT", "CONNECTION=DIRECT\r\n");
  Write(station / "SPIN.CNF", "DEVICE=COM9\r\n");
  Write(station / "CHOICES.DSC", "S001,Station\r\nO001,Bay\r\n");
  Write(station / "O001" / "MVN-OBJ.VAL", "#SET-USE 0\r\n");
  // The bay's list starts with its own line, gains one line per unit in the loop, and is written
  // only after the loop.
  std::string units = "O001,Bay\r\n";
  for (int u = 0; u < g->units; ++u) {
    char name[16];
    std::snprintf(name, sizeof name, "U%03d", u);
    units += std::string(name) + ",Relay " + std::to_string(u) + "\r\n";
    const fs::path unit = station / "O001" / name;
    Write(unit / "CHOICES.DSC", std::string(name) + ",MOVAN VKX7XXV1\r\nCOMM,Communication\r\n");
    Write(unit / "COMM" / "SLAVE.DAT", "5\r\n");
    for (int r = 0; r < kRecordings; ++r) {
      char file[32];
      // Names are 2401 + day + number % 100; e.g. r = 1234 gives 24011334.ZTH and 24011334.ZTX,
      // the header built from the same r.
      std::snprintf(file, sizeof file, "2401%02d%02d", 1 + r / 100, r % 100);
      Write(unit / (std::string(file) + ".ZTH"), Header(r));
      // Sample files are 64 bytes of filler; only the headers are read by the plain walk.
      Write(unit / (std::string(file) + ".ZTX"), std::string(64, 'x'));
    }
  }
  Write(station / "O001" / "CHOICES.DSC", units);
  g->object = "C:\\WALK\\S001\\O001";
  return true;
}

// E.g. Unit(7) gives C:\WALK\S001\O001\U007.
std::string Unit(int u) {
  char name[16];
  std::snprintf(name, sizeof name, "\\U%03d", u);
  return g->object + name;
}

void BM_PlainWalk(benchmark::State& state) {
  // Totals across all iterations, so the counter is iterations times 2,000 times units when every
  // header reads.
  size_t headers = 0;
  for (auto _ : state) {
    for (int u = 0; u < g->units; ++u) {
      const std::string dir = Unit(u);
      WIN32_FIND_DATAA found;
      HANDLE h = FindFirstFileA((dir + "\\*.*").c_str(), &found);
      // A unit folder that cannot be listed is skipped without error.
      if (h == INVALID_HANDLE_VALUE) continue;
      do {
        const std::string name = found.cFileName;
        // A case-sensitive suffix test; .ZTX and the unit's other files are listed but not opened.
        if (name.size() > 4 && name.compare(name.size() - 4, 4, ".ZTH") == 0) {
          std::string text;
          tqv::fs::ReadFileBytes(dir + "\\" + name, text);
          headers += text.size() > 0;
        }
      } while (FindNextFileA(h, &found));
      FindClose(h);
    }
  }
  state.counters["headers"] = static_cast<double>(headers);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * g->units);
}

void BM_MovanRemoteList(benchmark::State& state) {
  const std::string movan = (tqv::testing::BuildBin() / "Movan").string();
  for (auto _ : state) {
    // One Movan process per unit, run one after another with the unit folder as its current
    // directory, so process start and exit are in the time.
    for (int u = 0; u < g->units; ++u) {
      tqv::process::StartInfo info;
      info.program = movan;
      info.args = {"REMOTELIST:"};
      info.currentDir = Unit(u);
      auto p = tqv::process::Process::Start(info);
      // Waits up to 120,000 ms (two minutes) for each process.
      if (!p || !p->Wait(120000)) state.SkipWithError("Movan did not run");
    }
  }
  std::string list;
  // Only unit 0's output is checked, after timing.
  tqv::fs::ReadFileBytes(Unit(0) + "\\MVN-DATA.TMP", list);
  // Needs at least 75 bytes per recording, 150,000 bytes for 2,000.
  if (list.size() < 75 * kRecordings) state.SkipWithError("the unit list is short");
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * g->units);
}

// Real time is used for both rows because the Movan row's work runs in child processes, and the
// ratio row compares the two /real_time figures.
BENCHMARK(BM_PlainWalk)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MovanRemoteList)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  SetUpWorld();
  tqv::bench::RateReporter reporter;
  tqv::bench::RegisterRatioRow(
      {"RemoteListAgainstWalk", "BM_MovanRemoteList/real_time", "BM_PlainWalk/real_time", "ms", 2}, reporter);
  const int code = tqv::bench::RunBenchmarks(argc, argv, &reporter);
  delete g;
  return code;
}
