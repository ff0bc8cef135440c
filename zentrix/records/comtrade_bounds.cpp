// Values of a COMTRADE data text beyond what a sample holds.
#include "zentrix/records/comtrade_bounds.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "zentrix/records/comtrade_sample_runs.h"
#include "zentrix/records/zx_channel.h"

namespace {

// The channel's samples at a bound.
ZXcomSampleRun Look(const ZXanaChan& chan) {
  ZXcomSampleRun found;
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
      found.Add(sample);
    }
  }
  return found;
}

}  // namespace

std::string ZXcomSayBounds(int recordId, const ZXcomConfig& cfg) {
  const std::vector<ZXanaChan*> channels = ZXcomAnalogueChannels(recordId, cfg);
  // Most recordings have no wide block at all: nothing to start threads for.
  const bool anyWide = std::any_of(channels.begin(), channels.end(), [](const ZXanaChan* c) {
    return c != nullptr &&
           std::any_of(c->blocks.begin(), c->blocks.end(), [](const ZXblock& b) { return b.form == ZXform::wide; });
  });
  if (!anyWide) return {};
  return ZXcomSampleNote(
      channels, ZXcomLookAtChannels(channels, [](ZXanaChan& chan) { return Look(chan); }),
      [](std::int64_t total) {
        char head[160];
        std::snprintf(head, sizeof head, "%lld %s of the .DAT %s the bounds of a sample, %d and %d: ",
                      static_cast<long long>(total), total == 1 ? "sample" : "samples",
                      total == 1 ? "reaches" : "reach", INT32_MIN, INT32_MAX);
        return std::string(head);
      },
      "a value beyond them is read as the bound it passes");
}
