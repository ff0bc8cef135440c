// The zone plotter's model on a synthetic configuration of 100 zones of 10
// figures each (a mix of every formula family): building every figure, and
// converting every figure to device points as each paint does. The baseline
// is a plain loop of as many affine transforms as the figures have points.
// Also one short reload (hand-over file read, every figure rebuilt) of the
// sample VKx700 module, which runs whenever the program is activated.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/support/bench_machine.h"
#include "bench/support/rate_reporter.h"
#include "bench/support/run_benchmarks.h"
#include "hexmire/HexmireData.h"
#include "bench/hexmire/sample_install.h"
#include "platform/fs/files.h"
#include "platform/fs/path.h"

namespace {

constexpr int kZones = 100;
constexpr int kFigures = 10;

hexmire::CHexmireData* g_synthetic = nullptr;
hexmire::CHexmireData* g_sample = nullptr;
long g_points = 0;  // world points of all synthetic figures

// Fixed-value parameters and 100 zones mixing the formula families.
void WriteSynthetic(const std::string& folder) {
  std::string defs =
      "[P]\r\nTwo=x\t2\r\nLx=x\t11.34\r\nLr=x\t2\r\nX=x\t8\r\nR=x\t6\r\nX0=x\t20\r\nR0=x\t5\r\nA=x\t15\r\n"
      "B=x\t115\r\nAng=x\t30\r\nRl=x\t40\r\nOne=x\t1\r\nPct=x\t120\r\nAd=x\t60\r\n";
  std::string zones;
  const char* figures[kFigures] = {
      "ZMPPL\tTwo\tLx\tLr\tX\tR\tA\tB",     "ZMPEL\tTwo\tX\tLr\tX0\tR0\tR\tA\tB",
      "ZMPPP\tTwo\tLx\tLr\tX\tR\tA\tB",     "ZMPEP\tTwo\tLx\tLr\tX\tR\tA\tB",
      "GFCPEL\tTwo\tR\tRl\tX\tX\tAng\tX0\tX0", "HSPEP\tTwo\tA\tB\tX\tR",
      "Ld\tTwo\tAng\tRl\tOne\tOne",         "PHS3L\tTwo\tX\tR\tAng\tAd",
      "PSD\tTwo\tX\tR\tPct\tPct\tOne\tOne", "LRPEL\tTwo\tLx\tLr\tX0\tR0"};
  const char* keys[kFigures] = {"5", "6", "9", "10", "7", "11", "13", "14", "15", "3"};
  for (int z = 0; z < kZones; ++z) {
    zones += "[Z" + std::to_string(z) + "]\r\nZoneID=1\r\nOperation=Two\r\n";
    for (int f = 0; f < kFigures; ++f) zones += std::string(keys[f]) + "=" + figures[f] + "\r\n";
  }
  tqv::fs::WriteFileAtomic(tqv::fs::Join(folder, "Synthetic.ini"), defs);
  tqv::fs::WriteFileAtomic(tqv::fs::Join(folder, "zones.ini"), zones);
}

void BM_BuildFigures(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(g_synthetic->m_set.RecalculateZones());
  state.SetItemsProcessed(state.iterations() * kZones * kFigures);
}

void BM_ToDevice(benchmark::State& state) {
  hexmire::CFigureList& figures = g_synthetic->m_vd.m_figures;
  for (auto _ : state) {
    for (int i = 0; i < figures.GetSize(); ++i) {
      std::vector<POINT> points = figures.GetAt(i)->SetArea(400, 300, 3.7, 0);
      benchmark::DoNotOptimize(points.data());
    }
  }
  state.SetItemsProcessed(state.iterations() * figures.GetSize());
}

// The same number of (R, X) -> (x, y) transforms on plain arrays.
void BM_AffineLoop(benchmark::State& state) {
  std::vector<double> r(g_points), x(g_points);
  for (long i = 0; i < g_points; ++i) r[i] = std::sin(i) * 50, x[i] = std::cos(i) * 50;
  std::vector<POINT> out(g_points);
  for (auto _ : state) {
    for (long i = 0; i < g_points; ++i) {
      out[i].x = 400 + static_cast<LONG>(r[i] * 3.7 + 0.5);
      out[i].y = 300 - static_cast<LONG>(x[i] * 3.7 + 0.5);
    }
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * g_points);
}

void BM_ShortReload(benchmark::State& state) {
  for (auto _ : state)
    if (g_sample->Load(0) != 1) state.SkipWithError("reload failed");
}

BENCHMARK(BM_BuildFigures)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ToDevice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AffineLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ShortReload)->Unit(benchmark::kMillisecond);

void PrintSummary(const tqv::bench::RateReporter& reporter) {
  const auto& seconds = reporter.secondsPerIteration();
  auto at = [&](const char* name) {
    auto it = seconds.find(name);
    return it == seconds.end() ? 0.0 : it->second;
  };
  double build = at("BM_BuildFigures"), convert = at("BM_ToDevice"), affine = at("BM_AffineLoop");
  double reload = at("BM_ShortReload");
  int figures = kZones * kFigures;
  std::printf("\n%d figures, %ld world points\n", figures, g_points);
  if (build > 0 && affine > 0)
    std::printf("  figures built:     %.0f figures/s, %.1fx the time of the plain affine loop\n", figures / build,
                build / affine);
  if (convert > 0 && affine > 0)
    std::printf("  device conversion: %.0f figures/s, %.1fx the time of the plain affine loop\n", figures / convert,
                convert / affine);
  if (reload > 0) std::printf("  short reload of the sample module: %.3f ms (aim: well under 10 ms)\n", reload * 1e3);
}

}  // namespace

int main(int argc, char** argv) {
  tqv::bench::BenchMachine machine;
  std::string work = machine.work().string();

  WriteSynthetic(work);
  hexmire::CHexmireData synthetic;
  synthetic.m_set.LoadParameterDefs(tqv::fs::Join(work, "Synthetic.ini"));
  if (synthetic.m_set.ReadZonesCfg(tqv::fs::Join(work, "zones.ini")) != kZones) {
    std::fprintf(stderr, "the synthetic configuration did not load\n");
    return 1;
  }
  for (int i = 0; i < synthetic.m_vd.m_figures.GetSize(); ++i) g_points += synthetic.m_vd.m_figures.GetAt(i)->m_world.GetSize();
  g_synthetic = &synthetic;

  // The sample module as the set-up installs it, with a hand-over of the
  // terminal's default values.
  std::string folder = hexmire::bench::InstallSample(TQV_VKX700_MODEL);
  if (folder.empty()) return 1;
  hexmire::CHexmireData sample;
  sample.m_folder = folder;
  sample.m_configFile = folder + "\\cfg.ini";
  if (sample.Load(1) != 1) {
    std::fprintf(stderr, "the sample module did not load\n");
    return 1;
  }
  g_sample = &sample;

  tqv::bench::RateReporter reporter;
  if (int code = tqv::bench::RunBenchmarks(argc, argv, &reporter)) return code;
  PrintSummary(reporter);
  return 0;
}
