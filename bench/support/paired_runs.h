#pragma once
// Medians of a benchmark's rounds, each timing the work measured (the
// figure) beside a reference made the same way: the medians of both and
// the median of the rounds' ratios.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tqv::bench {

// The middle value (the mean of the two middle ones for an even count); 0
// for none.
inline double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

struct PairedRuns {
  std::vector<double> figure, reference;
  void Add(double f, double r) {
    figure.push_back(f);
    reference.push_back(r);
  }
  // A round without a reference counts as ratio 0.
  double MedianRatio() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < figure.size(); ++i) ratios.push_back(reference[i] > 0 ? figure[i] / reference[i] : 0);
    return Median(ratios);
  }
  // Counters figure_<unit> and reference_<unit> (the medians times scale)
  // and ratio.
  void Report(benchmark::State& state, const char* unit, double scale) const {
    state.counters[std::string("figure_") + unit] = Median(figure) * scale;
    state.counters[std::string("reference_") + unit] = Median(reference) * scale;
    state.counters["ratio"] = MedianRatio();
  }
};

}  // namespace tqv::bench
