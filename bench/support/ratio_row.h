#pragma once
// A row of the table made from two runs of the same program that count
// items: the figure's time per item against the reference's (figure_<unit>,
// reference_<unit>, and ratio: the figure's time over the reference's),
// with the aim it is held to. Registered after both runs, it runs after
// them and takes their rates from the reporter; when either did not run
// (filtered out, failed) the row says so as its error.
#include <string>

#include "bench/support/rate_reporter.h"

namespace tqv::bench {

struct RatioRow {
  std::string name;       // the row's name in the table
  std::string figure;     // the runs' names as the reporter keeps them
  std::string reference;  // (a run timed by the wall clock ends in "/real_time")
  std::string unit;       // of the times per item: "ns", "us", "ms" or "s"
  double aim = 0;         // the ratio at most; 0: none
};

// Registers the row; `reporter` must be the one the run reports to.
void RegisterRatioRow(const RatioRow& row, const RateReporter& reporter);

}  // namespace tqv::bench
