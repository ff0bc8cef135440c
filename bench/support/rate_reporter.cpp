/*
 * Prints each batch of runs as the console table, then keeps, by benchmark name, its
 * items_per_second and real seconds per iteration; a later run of the same name overwrites both,
 * and PrintRatesRelativeTo divides the kept rates by a base one.
 */
#include "bench/support/rate_reporter.h"

#include <cstdio>

namespace tqv::bench {

void RateReporter::ReportRuns(const std::vector<Run>& runs) {
  ConsoleReporter::ReportRuns(runs);
  for (const Run& run : runs) {
    auto it = run.counters.find("items_per_second");
    if (it != run.counters.end()) rates_[run.benchmark_name()] = it->second.value;
    // Aggregate rows and runs with no iterations are skipped, which also avoids dividing by zero.
    if (run.run_type == Run::RT_Iteration && run.iterations > 0)
      seconds_[run.benchmark_name()] = run.real_accumulated_time / static_cast<double>(run.iterations);
  }
}

double RateReporter::Rate(const std::string& name) const {
  auto it = rates_.find(name);
  return it == rates_.end() ? 0.0 : it->second;
}

void RateReporter::PrintRatesRelativeTo(const std::string& base, const char* baseUnit, const char* unit) const {
  auto b = rates_.find(base);
  // A zero base would make every ratio a division by zero, so nothing prints.
  if (b == rates_.end() || b->second <= 0) return;
  std::printf("\nRates relative to %s (%.0f %s/s):\n", base.c_str(), b->second, baseUnit);
  for (const auto& [name, rate] : rates_)
    std::printf("  %-24s %12.0f %s/s  %8.3fx\n", name.c_str(), rate, unit, rate / b->second);
}

}  // namespace tqv::bench
