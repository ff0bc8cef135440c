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

// The value a quarter of the values lie above (linear between neighbours); 0
// for none.
inline double UpperQuartile(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const double at = 0.75 * static_cast<double>(v.size() - 1);
  const size_t below = static_cast<size_t>(at);
  if (below + 1 >= v.size()) return v.back();
  return v[below] + (at - static_cast<double>(below)) * (v[below + 1] - v[below]);
}

struct PairedRuns {
  std::vector<double> figure, reference;
  void Add(double f, double r) {
    figure.push_back(f);
    reference.push_back(r);
  }
  // The rounds' ratios; a round without a reference counts as ratio 0.
  std::vector<double> Ratios() const {
    std::vector<double> ratios;
    for (size_t i = 0; i < figure.size(); ++i) ratios.push_back(reference[i] > 0 ? figure[i] / reference[i] : 0);
    return ratios;
  }
  double MedianRatio() const { return Median(Ratios()); }
  // Counters figure_<unit> and reference_<unit> (the medians times scale),
  // ratio, ratio_upper_quartile, and ratio_lowest and ratio_highest (the
  // spread a loaded machine gives the rounds).
  void Report(benchmark::State& state, const char* unit, double scale) const {
    state.counters[std::string("figure_") + unit] = Median(figure) * scale;
    state.counters[std::string("reference_") + unit] = Median(reference) * scale;
    state.counters["ratio"] = MedianRatio();
    const std::vector<double> ratios = Ratios();
    if (ratios.empty()) return;
    state.counters["ratio_upper_quartile"] = UpperQuartile(ratios);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    state.counters["ratio_lowest"] = *low;
    state.counters["ratio_highest"] = *high;
  }
};

// Runs `rounds` rounds of the figure's work and of the reference's, in
// turns that swap which goes first from round to round, so that a load that
// comes and goes falls on both alike. Each returns its seconds, or a
// negative number when it failed: the rounds end there and the result is
// false.
template <class Figure, class Reference>
bool RunInTurns(int rounds, Figure&& figure, Reference&& reference, PairedRuns& runs) {
  for (int round = 0; round < rounds; ++round) {
    double f = 0, r = 0;
    if (round % 2 == 0) {
      if ((f = figure()) < 0 || (r = reference()) < 0) return false;
    } else {
      if ((r = reference()) < 0 || (f = figure()) < 0) return false;
    }
    runs.Add(f, r);
  }
  return true;
}

}  // namespace tqv::bench
