#pragma once
// Samples a COMTRADE recording marks as missing. The 1999 form gives a
// missing sample of an analogue channel as a marker value: 99999 in ASCII
// data, -32768 (0x8000) in 16-bit BINARY data (the 1991 form has none).
// Such a sample is no value: it is read as the sample before it (the first
// samples of a channel, where there is none, as the first sample after
// them), flagged as made up (ZXblock::madeUp), so that it neither shows a
// value the recorder never measured nor widens the channel's range or a
// writer's step.
#include <cstdint>
#include <string>

#include "zentrix/records/comtrade_cfg.h"

constexpr std::int32_t ZX_COM_MISSING_ASCII = 99999;
constexpr std::int32_t ZX_COM_MISSING_BINARY = -32768;

// The marker of the configuration's data (ASCII or BINARY) in the 1999
// form; none (false) in the 1991 form.
bool ZXcomMissingMarker(const ZXcomConfig& cfg, std::int32_t& marker);

// Reads the samples of the record's analogue channels (their blocks, as
// the reader filled them) that hold the marker as missing; the channels
// are looked at side by side. Returns what the open says of them, once
// for the recording ("3 samples of the .DAT hold the missing-data marker
// 99999: analogue channel 2 (IB) 3, from sample 17 to 19; ..."), empty
// when none does. A narrow block that cannot hold the marker is not looked
// at; one whose extremes were not noted gets them noted on the way (the
// range then needs no pass of its own).
std::string ZXcomReadMissing(int recordId, const ZXcomConfig& cfg, std::int32_t marker);
