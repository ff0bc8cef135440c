#pragma once
// The native sample encoder: analogue samples as blocks of differences from
// a sine predicted at the network frequency (plain 16-bit values where the
// differences grow large); digital words as constant blocks.
#include <cstdint>
#include <string>
#include <vector>

#include "zentrix/records/native_samples.h"

// Appends the encoded blocks of one segment of analogue samples to out.
// `doubled`: a 500 per second segment, whose blocks the reader predicts at
// table position 2j (and which get the reduced-rate bit). Every sample is
// kept; what the encoder writes decodes to exactly the samples given,
// which must lie in -32768..32767.
void ZXnatEncodeAnalogue(const std::int32_t* samples, size_t count, const ZXnatTables& tables, bool doubled,
                         bool reducedBit, std::string& out);
// Appends one segment of 16-bit digital words as constant blocks.
void ZXnatEncodeDigital(const std::uint16_t* words, size_t count, bool reducedBit, std::string& out);
