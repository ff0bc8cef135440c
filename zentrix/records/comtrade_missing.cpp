// Samples a COMTRADE recording marks as missing, read as the sample before.
#include "zentrix/records/comtrade_missing.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <utility>
#include <vector>

#include "zentrix/records/comtrade_sample_runs.h"
#include "zentrix/records/zx_channel.h"

namespace {

// Whether a block can hold the marker; a narrow block's extremes are
// noted on the way where the reader did not note them.
bool MayHold(ZXblock& b, std::int32_t marker) {
  if (!b.valid || b.count <= 0) return false;
  switch (b.form) {
    case ZXform::narrow:
      if (marker < INT16_MIN || marker > INT16_MAX) return false;
      if (!b.extremes) {
        std::int32_t low = 0, high = 0;
        ZXnarrowExtremes(b.narrow.data(), static_cast<size_t>(b.count), low, high);
        b.extremes = true;
        b.low = static_cast<std::int16_t>(low);
        b.high = static_cast<std::int16_t>(high);
      }
      return b.low <= marker && marker <= b.high;
    case ZXform::wide:
      return true;
    default:
      return false;
  }
}

void Put(ZXblock& b, size_t i, std::int32_t v) {
  if (b.form == ZXform::narrow) b.narrow[i] = static_cast<std::int16_t>(v);
  else b.data[i] = v;
}

// Reads the channel's markers as the sample before each (the first ones
// as the first sample after them); what it found.
ZXcomSampleRun ReadChannel(ZXanaChan& chan, std::int32_t marker) {
  ZXcomSampleRun found;
  bool any = false;
  for (ZXblock& b : chan.blocks) any = MayHold(b, marker) || any;
  if (!any) return found;
  bool havePrevious = false;
  std::int32_t previous = 0;
  // Markers before the first sample that is a value: (block, index).
  std::vector<std::pair<ZXblock*, size_t>> leading;
  std::int64_t sample = 0;
  for (ZXblock& b : chan.blocks) {
    if (!b.valid) continue;
    for (size_t i = 0; i < static_cast<size_t>(b.count); ++i) {
      ++sample;
      const std::int32_t v = b.At(i);
      if (v != marker) {
        for (const auto& [block, at] : leading) Put(*block, at, v);
        leading.clear();
        havePrevious = true;
        previous = v;
        continue;
      }
      found.Add(sample);
      b.madeUp.push_back(static_cast<std::int32_t>(i));
      if (havePrevious) Put(b, i, previous);
      else leading.emplace_back(&b, i);
    }
  }
  // A channel of markers only: nothing to read them as but 0.
  for (const auto& [block, at] : leading) Put(*block, at, 0);
  // The extremes of a narrow block are those of the values it now holds.
  for (ZXblock& b : chan.blocks) {
    if (b.form != ZXform::narrow || b.madeUp.empty() || b.count <= 0) continue;
    std::int32_t low = 0, high = 0;
    ZXnarrowExtremes(b.narrow.data(), static_cast<size_t>(b.count), low, high);
    b.extremes = true;
    b.low = static_cast<std::int16_t>(low);
    b.high = static_cast<std::int16_t>(high);
  }
  return found;
}

}  // namespace

bool ZXcomMissingMarker(const ZXcomConfig& cfg, std::int32_t& marker) {
  if (cfg.revision != 2) return false;
  marker = cfg.binary ? ZX_COM_MISSING_BINARY : ZX_COM_MISSING_ASCII;
  return true;
}

std::string ZXcomReadMissing(int recordId, const ZXcomConfig& cfg, std::int32_t marker) {
  const std::vector<ZXanaChan*> channels = ZXcomAnalogueChannels(recordId, cfg);
  const std::vector<ZXcomSampleRun> found =
      ZXcomLookAtChannels(channels, [marker](ZXanaChan& chan) { return ReadChannel(chan, marker); });
  return ZXcomSampleNote(
      channels, found,
      [marker](std::int64_t total) {
        char head[120];
        std::snprintf(head, sizeof head, "%lld %s of the .DAT %s the missing-data marker %d: ",
                      static_cast<long long>(total), total == 1 ? "sample" : "samples", total == 1 ? "holds" : "hold",
                      static_cast<int>(marker));
        return std::string(head);
      },
      "each is read as the sample before it (at the start, as the first one after it) and marked as made up");
}
