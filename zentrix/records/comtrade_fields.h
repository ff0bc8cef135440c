#pragma once
// Reading the fields of ASCII data lines a word of eight bytes at a time.
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zx_com_fields {

// The eight bytes at p, the first one lowest.
inline std::uint64_t Load8(const char* p) {
  std::uint64_t w;
  std::memcpy(&w, p, sizeof w);
  if constexpr (std::endian::native == std::endian::big) w = __builtin_bswap64(w);
  return w;
}

constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Fu;

// The top bit of each byte of w that is c (no carry crosses a byte).
inline std::uint64_t BytesOf(std::uint64_t w, char c) {
  const std::uint64_t x = w ^ (0x0101010101010101u * static_cast<unsigned char>(c));
  return ~(((x & kLow7) + kLow7) | x | kLow7);
}

// Four fields of one digit 0 or 1, each followed by a comma, at the start
// of the word w ("0,1,0,0,"): what digital channels' fields mostly are.
inline bool FourBits(std::uint64_t w) { return (w & 0xFFFEFFFEFFFEFFFEu) == 0x2C302C302C302C30u; }

// The same four fields as the last ones of a line: the fourth one followed
// by its line's end ("0,1,0,0\n" or "0,1,0,0\r").
inline bool LastFourBits(std::uint64_t w) {
  const std::uint64_t end = w >> 56;
  return (w & 0x00FEFFFEFFFEFFFEu) == 0x00302C302C302C30u && (end == '\n' || end == '\r');
}

// The values of FourBits' or LastFourBits' fields into values[0 .. 3].
inline void PutFourBits(std::uint64_t w, std::int32_t* values) {
  values[0] = static_cast<std::int32_t>(w & 1);
  values[1] = static_cast<std::int32_t>((w >> 16) & 1);
  values[2] = static_cast<std::int32_t>((w >> 32) & 1);
  values[3] = static_cast<std::int32_t>((w >> 48) & 1);
}

}  // namespace zx_com_fields
