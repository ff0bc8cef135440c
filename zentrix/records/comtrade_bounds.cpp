// Values of a COMTRADE data text beyond what a sample holds.
#include "zentrix/records/comtrade_bounds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/base/thread_pool.h"
#include "zentrix/records/zx_channel.h"

namespace {

// The samples of one channel at a bound: how many, the first and the last
// (1-based, over the channel's blocks in order).
struct AtBound {
  std::int64_t count = 0, first = 0, last = 0;
};

AtBound Look(const ZXanaChan& chan) {
  AtBound found;
  std::int64_t sample = 0;
  for (const ZXblock& b : chan.blocks) {
    if (!b.valid || b.count <= 0) continue;
    if (b.form != ZXform::wide) {
      sample += b.count;
      continue;
    }
    for (int i = 0; i < b.count; ++i) {
      ++sample;
      const std::int32_t v = b.data[static_cast<size_t>(i)];
      if (v != INT32_MIN && v != INT32_MAX) continue;
      if (found.count == 0) found.first = sample;
      found.last = sample;
      ++found.count;
    }
  }
  return found;
}

}  // namespace

std::string ZXcomSayBounds(int recordId, const ZXcomConfig& cfg) {
  std::vector<ZXanaChan*> channels(static_cast<size_t>(std::max(0, cfg.anaCount)), nullptr);
  for (size_t i = 0; i < channels.size(); ++i) ZXanaLookup(recordId, static_cast<int>(i) + 1, channels[i]);
  // Most recordings have no wide block at all: nothing to start threads for.
  const bool anyWide = std::any_of(channels.begin(), channels.end(), [](const ZXanaChan* c) {
    return c != nullptr &&
           std::any_of(c->blocks.begin(), c->blocks.end(), [](const ZXblock& b) { return b.form == ZXform::wide; });
  });
  if (!anyWide) return {};
  std::vector<AtBound> found(channels.size());
  tqv::base::ParallelFor(channels.size(), [&](size_t i) {
    if (channels[i] != nullptr) found[i] = Look(*channels[i]);
  });
  std::int64_t total = 0;
  std::string where;
  for (size_t i = 0; i < found.size(); ++i) {
    if (found[i].count == 0) continue;
    total += found[i].count;
    char text[200];
    std::snprintf(text, sizeof text, "%sanalogue channel %zu (%s) %lld, from sample %lld to %lld",
                  where.empty() ? "" : "; ", i + 1, channels[i]->name.c_str(), static_cast<long long>(found[i].count),
                  static_cast<long long>(found[i].first), static_cast<long long>(found[i].last));
    where += text;
  }
  if (total == 0) return {};
  char head[160];
  std::snprintf(head, sizeof head, "%lld %s of the .DAT %s the bounds of a sample, %d and %d: ",
                static_cast<long long>(total), total == 1 ? "sample" : "samples", total == 1 ? "reaches" : "reach",
                INT32_MIN, INT32_MAX);
  return head + where + "; a value beyond them is read as the bound it passes";
}
