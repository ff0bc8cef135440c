#pragma once
// Google Benchmark's console table, keeping each run's rate and time per
// iteration so that a benchmark can print ratios between its runs at the end.
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace tqv::bench {

class RateReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override;

  // items_per_second of every run that counted items, by benchmark name.
  const std::map<std::string, double>& rates() const { return rates_; }
  // The rate of one run; 0 when it counted none (or did not run).
  double Rate(const std::string& name) const;
  // Real seconds per iteration of every measured run, by benchmark name.
  const std::map<std::string, double>& secondsPerIteration() const { return seconds_; }

  // Prints every rate as a multiple of base's rate, under a heading that
  // gives base's rate in baseUnit ("reads" for "reads/s"); each line gives
  // the run's rate in unit. Prints nothing when base has no rate.
  void PrintRatesRelativeTo(const std::string& base, const char* baseUnit, const char* unit) const;

 private:
  std::map<std::string, double> rates_;
  std::map<std::string, double> seconds_;
};

}  // namespace tqv::bench
