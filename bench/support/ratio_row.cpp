/*
 * Registers a manually timed, one-iteration benchmark that takes two earlier runs' rates from the
 * reporter and reports their times per item and their ratio as counters, or skips when either rate
 * is missing.
 */
#include "bench/support/ratio_row.h"

#include <benchmark/benchmark.h>

namespace tqv::bench {
namespace {

double PerSecond(const std::string& unit) {
  if (unit == "ns") return 1e9;
  if (unit == "us") return 1e6;
  if (unit == "ms") return 1e3;
  return 1;
}

}  // namespace

void RegisterRatioRow(const RatioRow& row, const RateReporter& reporter) {
  benchmark::RegisterBenchmark(row.name.c_str(), [row, &reporter](benchmark::State& state) {
    const double figure = reporter.Rate(row.figure), reference = reporter.Rate(row.reference);
    for (auto _ : state) state.SetIterationTime(figure > 0 ? 1 / figure : 0);
    if (figure <= 0 || reference <= 0) {
      const std::string why = "needs " + row.figure + " and " + row.reference;
      return state.SkipWithError(why.c_str());
    }
    state.counters["figure_" + row.unit] = PerSecond(row.unit) / figure;
    state.counters["reference_" + row.unit] = PerSecond(row.unit) / reference;
    // Rates are the inverse of times, so reference over figure equals the figure's time over the
    // reference's; for example, rates of 100 and 200 give 2.
    state.counters["ratio"] = reference / figure;
    if (row.aim > 0) state.counters["aim"] = row.aim;
  })->Iterations(1)->UseManualTime();
}

}  // namespace tqv::bench
