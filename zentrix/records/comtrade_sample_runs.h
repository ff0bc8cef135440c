#pragma once
// Samples of a COMTRADE record's analogue channels that the open looks for
// after reading (the missing-data marker, values at a sample's bounds), and
// the one note that names them channel by channel.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/comtrade_cfg.h"
#include "zentrix/records/zx_channel_data.h"

// What one channel held of what was looked for: how many, the first and the
// last sample (1-based, over the channel's blocks in order).
struct ZXcomSampleRun {
  std::int64_t count = 0, first = 0, last = 0;
  void Add(std::int64_t sample) {
    if (count == 0) first = sample;
    last = sample;
    ++count;
  }
};

// The record's analogue channels 1 .. the cfg's count (null where none).
std::vector<ZXanaChan*> ZXcomAnalogueChannels(int recordId, const ZXcomConfig& cfg);

// What look found in each channel, the channels looked at side by side.
std::vector<ZXcomSampleRun> ZXcomLookAtChannels(const std::vector<ZXanaChan*>& channels,
                                                const std::function<ZXcomSampleRun(ZXanaChan&)>& look);

// head(total) + "analogue channel 1 (IA) 3, from sample 2 to 4; ..." for
// each channel where something was found + "; " + tail; empty when nothing was.
std::string ZXcomSampleNote(const std::vector<ZXanaChan*>& channels, const std::vector<ZXcomSampleRun>& found,
                            const std::function<std::string(std::int64_t total)>& head, std::string_view tail);
