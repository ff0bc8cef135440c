// Where the time stamps of a COMTRADE data text disagree with the rates.
#include "zentrix/records/comtrade_stamps.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "zentrix/records/comtrade_number.h"

namespace {

std::string Microseconds(double v) {
  char text[40];
  if (v == std::floor(v)) std::snprintf(text, sizeof text, "%.0f", v);
  else std::snprintf(text, sizeof text, "%.1f", v);
  return text;
}

}  // namespace

ZXcomStampWatch::ZXcomStampWatch(const ZXcomConfig& cfg) : binary_(cfg.binary) {
  int highest = 0;
  for (const ZXsegment& s : cfg.segments) highest = std::max(highest, s.rate);
  if (highest <= 0) return;
  half_ = 0.5e6 / highest;
  std::int64_t first = 0;
  double start = 0;
  for (const ZXsegment& s : cfg.segments) {
    if (s.count > 0 && s.rate > 0) {
      const double period = 1e6 / s.rate;
      checks_.push_back({first, start});
      if (s.count > 1) checks_.push_back({first + s.count - 1, start + (s.count - 1) * period});
      start += s.count * period;
    }
    first += std::max(0, s.count);
  }
}

std::int64_t ZXcomStampWatch::NextWanted(std::int64_t index) const {
  const auto at = std::lower_bound(checks_.begin(), checks_.end(), index,
                                   [](const Check& c, std::int64_t i) { return c.index < i; });
  return at == checks_.end() ? INT64_MAX : at->index;
}

void ZXcomStampWatch::Take(std::int64_t index, std::string_view line) {
  const auto at = std::lower_bound(checks_.begin(), checks_.end(), index,
                                   [](const Check& c, std::int64_t i) { return c.index < i; });
  if (at == checks_.end() || at->index != index) return;
  line = line.substr(0, line.find('\n'));
  // The second field: after the sample number's comma, up to the next.
  const size_t comma = line.find(',');
  std::string_view field = comma == std::string_view::npos ? std::string_view() : line.substr(comma + 1);
  field = field.substr(0, field.find(','));
  double stamp = 0;
  const bool number = comma != std::string_view::npos && ZXcomRealField(field, stamp);  // else left out or none
  std::lock_guard<std::mutex> hold(mutex_);
  at->stamp = stamp;
  at->taken = number;
}

std::string ZXcomStampWatch::Disagreement(const ZXcomConfig& cfg) const {
  std::lock_guard<std::mutex> hold(mutex_);
  for (const Check& c : checks_) {
    if (!c.taken) continue;
    const double stamp = (binary_ && c.stamp < 0 ? c.stamp + 4294967296.0 : c.stamp) * cfg.timeMultiplier;
    if (!(std::fabs(stamp - c.expected) > half_)) continue;
    char text[300];
    std::snprintf(text, sizeof text,
                  "the time stamps of the .DAT are not read: data line %lld is stamped %s microseconds, where the "
                  "rates place it at %s (more than half a sample, %s microseconds, apart)",
                  static_cast<long long>(c.index + 1), Microseconds(std::round(stamp)).c_str(),
                  Microseconds(std::round(c.expected)).c_str(), Microseconds(half_).c_str());
    return text;
  }
  return {};
}
