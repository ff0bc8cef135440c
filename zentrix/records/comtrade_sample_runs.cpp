// Samples of a COMTRADE record's channels found after reading, and their note.
#include "zentrix/records/comtrade_sample_runs.h"

#include <algorithm>
#include <cstdio>

#include "platform/base/thread_pool.h"
#include "zentrix/records/zx_channel.h"

std::vector<ZXanaChan*> ZXcomAnalogueChannels(int recordId, const ZXcomConfig& cfg) {
  std::vector<ZXanaChan*> channels(static_cast<size_t>(std::max(0, cfg.anaCount)), nullptr);
  for (size_t i = 0; i < channels.size(); ++i) ZXanaLookup(recordId, static_cast<int>(i) + 1, channels[i]);
  return channels;
}

std::vector<ZXcomSampleRun> ZXcomLookAtChannels(const std::vector<ZXanaChan*>& channels,
                                                const std::function<ZXcomSampleRun(ZXanaChan&)>& look) {
  std::vector<ZXcomSampleRun> found(channels.size());
  // Each channel's blocks are its own: they are looked at side by side.
  tqv::base::ParallelFor(channels.size(), [&](size_t i) {
    if (channels[i] != nullptr) found[i] = look(*channels[i]);
  });
  return found;
}

std::string ZXcomSampleNote(const std::vector<ZXanaChan*>& channels, const std::vector<ZXcomSampleRun>& found,
                            const std::function<std::string(std::int64_t total)>& head, std::string_view tail) {
  std::int64_t total = 0;
  std::string where;
  for (size_t i = 0; i < found.size() && i < channels.size(); ++i) {
    if (found[i].count == 0) continue;
    total += found[i].count;
    char text[200];
    std::snprintf(text, sizeof text, "%sanalogue channel %zu (%s) %lld, from sample %lld to %lld",
                  where.empty() ? "" : "; ", i + 1, channels[i]->name.c_str(), static_cast<long long>(found[i].count),
                  static_cast<long long>(found[i].first), static_cast<long long>(found[i].last));
    where += text;
  }
  if (total == 0) return {};
  return head(total) + where + "; " + std::string(tail);
}
