/*
 * Parses Google Benchmark's flags and returns 1 without running when unknown arguments remain;
 * otherwise runs the selected benchmarks, shuts down and returns 0.
 */
#include "bench/support/run_benchmarks.h"

namespace tqv::bench {

int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (reporter != nullptr)
    benchmark::RunSpecifiedBenchmarks(reporter);
  else
    benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tqv::bench
