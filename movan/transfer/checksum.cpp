/*
 * Computes the three check values over a byte buffer through one virtual Compute. The 8-bit sum
 * ignores its seed. CRC-16 goes one byte at a time through Step. CRC-32 goes through Update, which
 * folds eight bytes per round with the slice tables and finishes the tail with Step. A CRC result
 * passed back as the seed continues the computation over the next buffer.
 */
#include "movan/transfer/checksum.h"

namespace movan {

CChecksum::~CChecksum() = default;

unsigned long CChecksum::Compute(const void* data, std::size_t length, unsigned long) const {
  const auto* p = static_cast<const std::uint8_t*>(data);
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += p[i];
  // The unsigned sum wraps modulo 2^32, and 256 divides that, so the mask still gives the exact
  // 8-bit sum.
  return sum & 0xFF;
}

unsigned long CCrc16::Compute(const void* data, std::size_t length, unsigned long seed) const {
  const auto* p = static_cast<const std::uint8_t*>(data);
  // The seed is cut to 16 bits, so only its low half counts.
  auto crc = static_cast<std::uint16_t>(seed);
  for (std::size_t i = 0; i < length; ++i) crc = Step(crc, p[i]);
  return crc;
}

unsigned long CCrc32::Compute(const void* data, std::size_t length, unsigned long seed) const {
  return Update(static_cast<std::uint32_t>(seed), static_cast<const std::uint8_t*>(data), length);
}

std::uint32_t CCrc32::Update(std::uint32_t crc, const std::uint8_t* p, std::size_t length) {
  const auto& t = crc_tables::kCrc32Slices;
  auto word = [](const std::uint8_t* b) {
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  };
  for (; length >= 8; p += 8, length -= 8) {
    // The CRC is xored into the first four bytes, read least significant first to match the
    // reflected bit order; the second word has no CRC bits to absorb and goes in as it is.
    const std::uint32_t lo = crc ^ word(p);
    const std::uint32_t hi = word(p + 4);
    crc = t[7][lo & 0xFF] ^ t[6][(lo >> 8) & 0xFF] ^ t[5][(lo >> 16) & 0xFF] ^ t[4][lo >> 24] ^ t[3][hi & 0xFF] ^
          t[2][(hi >> 8) & 0xFF] ^ t[1][(hi >> 16) & 0xFF] ^ t[0][hi >> 24];
  }
  // Up to seven bytes left over from the eight-byte rounds go through Step one at a time.
  for (; length > 0; ++p, --length) crc = Step(crc, *p);
  return crc;
}

}  // namespace movan
