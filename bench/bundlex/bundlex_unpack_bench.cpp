// Bundlex's job kind 2 (the upload program's: unpack a relay's archive,
// convert and name the set) as the upload program starts it, on archives
// that carry the relay's three files and many further small entries. The
// time per entry at 16,000 entries against the time per entry at 2,000
// (ratio; aim: the work grows no faster than the entries, 1.5 allowing for
// the noise of a loaded machine). Medians of UNPACK_BENCH_RUNS (3) rounds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/build_programs.h"
#include "bench/support/paired_runs.h"
#include "bench/support/run_benchmarks.h"
#include "outside/zipcontrol/zip_archive.h"
#include "outside/zipcontrol/zip_control.h"
#include "outside/zipcontrol/zip_registration.h"
#include "platform/process/process.h"
#include "platform/registry/registry.h"
#include "platform/testing/machine_folder.h"

namespace fsys = std::filesystem;

namespace {

constexpr double kAim = 1.5;
constexpr int kFew = 2000;
constexpr int kMany = 16000;

tqv::bench::BenchMachine* g_machine = nullptr;

int Rounds() {
  const char* v = std::getenv("UNPACK_BENCH_RUNS");
  return v && std::atoi(v) > 0 ? std::atoi(v) : 3;
}

// The installation Bundlex finds through the registry, the zip control it
// uses, and an archive of the relay's files with `entries` more; its path.
fsys::path Archive(int entries) {
  const fsys::path c = g_machine->driveC();
  fsys::create_directories(c / "Tqv" / "ZIP");
  HKEY key = nullptr;
  if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Krt740", 0, nullptr, 0, KEY_ALL_ACCESS,
                      nullptr, &key, nullptr) == ERROR_SUCCESS) {
    const char dir[] = "C:\\Tqv";
    RegSetValueExA(key, "InstalledDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(dir), sizeof dir);
    RegCloseKey(key);
  }
  tqv::zipcontrol::RegisterZipControl((tqv::bench::BuildPrograms() / tqv::zipcontrol::kServerLibrary).string());
  const fsys::path source = g_machine->work() / ("entries" + std::to_string(entries));
  fsys::remove_all(source);
  fsys::create_directories(source);
  const fsys::path samples = tqv::testing::SourceDir() / "movan" / "samples" / "ftp";
  for (const char* name : {"Dist.cfg", "Dist.dat", "Dist.hdr"}) fsys::copy_file(samples / name, source / name);
  for (int i = 0; i < entries; ++i) std::ofstream(source / ("entry" + std::to_string(i) + ".txt")) << "x";
  tqv::zipcontrol::ZipOptions zip;
  zip.sourceDir = source.string();
  zip.archive = (g_machine->work() / ("entries" + std::to_string(entries) + ".zip")).string();
  tqv::zipcontrol::ZipFolder(zip);
  fsys::remove_all(source);
  return zip.archive;
}

// One job on a copy of the archive in an empty unit folder: its seconds,
// negative when it failed.
double Unpack(const fsys::path& archive) {
  const fsys::path c = g_machine->driveC();
  const fsys::path unit = c / "Unit";
  fsys::remove_all(unit);
  fsys::create_directories(unit);
  fsys::copy_file(archive, unit / "drec_1.zip");
  std::ofstream(c / "Tqv" / "ZIP" / "Bundlex.ini", std::ios::binary | std::ios::trunc)
      << "! Ini file for KRT 740 Zip program Bundlex.exe\r\n\r\nZipMode=2\r\nZipFileName=C:\\Unit\\drec_1.zip\r\n"
         "FileFilter=*.*\r\nSourceDir=Not used\r\nExtractDir=C:\\Unit\r\nTempDir=C:\\Tqv\\Tmp\r\n";
  tqv::process::StartInfo info;
  info.program = (tqv::bench::BuildPrograms() / "Bundlex").string();
  info.args = {"MVN"};
  info.showCommand = 0;
  const auto t0 = std::chrono::steady_clock::now();
  auto p = tqv::process::Process::Start(info);
  if (!p || !p->Wait(600000) || p->ExitCode() != 0) return -1;
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return fsys::exists(unit / "05032107.cfg") ? seconds : -1;
}

using tqv::bench::Median;

void BM_Kind2ArchiveOfManyEntries(benchmark::State& state) {
  const fsys::path few = Archive(kFew);
  const fsys::path many = Archive(kMany);
  std::vector<double> perFew, perMany, ratio;
  for (auto _ : state) {
    for (int i = 0; i < Rounds(); ++i) {
      const double a = Unpack(few);
      const double b = Unpack(many);
      if (a <= 0 || b <= 0) return state.SkipWithError("the job failed (see C:\\Tqv\\ZIP\\Bundlex.log)");
      perFew.push_back(a / kFew);
      perMany.push_back(b / kMany);
      ratio.push_back((b / kMany) / (a / kFew));
    }
    state.SetIterationTime(Median(perMany) * kMany);
  }
  state.counters["figure_us"] = Median(perMany) * 1e6;
  state.counters["reference_us"] = Median(perFew) * 1e6;
  state.counters["ratio"] = Median(ratio);
  state.counters["aim"] = kAim;
}

BENCHMARK(BM_Kind2ArchiveOfManyEntries)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  g_machine = &machine;
  return tqv::bench::RunBenchmarks(argc, argv);
}
