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
// which must lie in -32768..32767 (others go into blocks of sixteenths).
void ZXnatEncodeAnalogue(const std::int32_t* samples, size_t count, const ZXnatTables& tables, bool doubled,
                         bool reducedBit, std::string& out);
// The 16-bit words of n samples of a group of up to 16 digital channels:
// channel i's values are bits[i * stride ...] (sample j in bit j % 64 of
// word j / 64), and go to bit 15 - i of words[j]; the bits of channels
// past `channels` are 0.
void ZXnatDigitalWords(const std::uint64_t* bits, size_t channels, size_t stride, size_t n, std::uint16_t* words);
// Appends one segment of 16-bit digital words as constant blocks.
void ZXnatEncodeDigital(const std::uint16_t* words, size_t count, bool reducedBit, std::string& out);

// The same a stretch at a time: the blocks that the values given decide
// are appended (all of them when `last`: the segment ends with these
// values) and the number of values they hold is returned; the others must
// begin the next call. Stretch by stretch, the bytes are those of one call
// on the whole segment.
size_t ZXnatEncodeAnalogueSome(const std::int32_t* samples, size_t count, bool last, const ZXnatTables& tables,
                               bool doubled, bool reducedBit, std::string& out);
size_t ZXnatEncodeDigitalSome(const std::uint16_t* words, size_t count, bool last, bool reducedBit,
                              std::string& out);
