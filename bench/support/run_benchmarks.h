#pragma once
// The main of a benchmark program: Google Benchmark's run of the benchmarks
// the command line selects.
#include <benchmark/benchmark.h>

namespace tqv::bench {

// Runs the selected benchmarks, reported by reporter (the console table when
// null); 1 when the command line holds arguments Google Benchmark does not
// know, else 0.
int RunBenchmarks(int argc, char** argv, benchmark::BenchmarkReporter* reporter = nullptr);

}  // namespace tqv::bench
