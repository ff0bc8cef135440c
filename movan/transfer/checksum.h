#pragma once
// The check classes of the transfers: CChecksum, the 8-bit sum of the bytes
// (the seed is not used); CCrc16, the CRC-16 of XMODEM and ZMODEM
// (polynomial 0x1021, most significant bit first, the seed is the start
// value, ZMODEM starts at 0); CCrc32, the CRC-32 of IEEE 802.3 (reflected
// polynomial 0xEDB88320) without the final inversion: the caller starts
// with all ones and inverts the result. Table driven; the CRC classes also
// offer a one-byte step.
#include <array>
#include <cstddef>
#include <cstdint>

namespace movan {
namespace crc_tables {

constexpr std::array<std::uint16_t, 256> MakeCrc16() {
  std::array<std::uint16_t, 256> t{};
  for (unsigned i = 0; i < 256; ++i) {
    unsigned crc = i << 8;
    for (int k = 0; k < 8; ++k) crc = (crc & 0x8000) ? (crc << 1) ^ 0x1021 : crc << 1;
    t[i] = static_cast<std::uint16_t>(crc);
  }
  return t;
}

constexpr std::array<std::uint32_t, 256> MakeCrc32() {
  std::array<std::uint32_t, 256> t{};
  for (std::uint32_t i = 0; i < 256; ++i) {
    std::uint32_t crc = i;
    for (int k = 0; k < 8; ++k) crc = (crc & 1) ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    t[i] = crc;
  }
  return t;
}

// Slice k holds the CRC-32 of a byte followed by k zero bytes, so that
// eight bytes are folded in at once (slice 0 is the one-byte table).
constexpr std::array<std::array<std::uint32_t, 256>, 8> MakeCrc32Slices() {
  std::array<std::array<std::uint32_t, 256>, 8> t{};
  t[0] = MakeCrc32();
  for (size_t k = 1; k < t.size(); ++k)
    for (size_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
  return t;
}

inline constexpr std::array<std::uint16_t, 256> kCrc16 = MakeCrc16();
inline constexpr std::array<std::array<std::uint32_t, 256>, 8> kCrc32Slices = MakeCrc32Slices();
inline constexpr const std::array<std::uint32_t, 256>& kCrc32 = kCrc32Slices[0];

}  // namespace crc_tables

class CChecksum {
 public:
  CChecksum() = default;
  virtual ~CChecksum();  // slot 0
  // Slot 1.
  virtual unsigned long Compute(const void* data, std::size_t length, unsigned long seed) const;
  int Width() const { return m_width; }

 protected:
  explicit CChecksum(int width) : m_width(width) {}
  int m_width = 8;
};

class CCrc16 : public CChecksum {
 public:
  CCrc16() : CChecksum(16) {}
  unsigned long Compute(const void* data, std::size_t length, unsigned long seed) const override;
  static std::uint16_t Step(std::uint16_t crc, std::uint8_t byte) {
    return static_cast<std::uint16_t>((crc << 8) ^ crc_tables::kCrc16[((crc >> 8) ^ byte) & 0xFF]);
  }
};

class CCrc32 : public CChecksum {
 public:
  CCrc32() : CChecksum(32) {}
  unsigned long Compute(const void* data, std::size_t length, unsigned long seed) const override;
  static std::uint32_t Step(std::uint32_t crc, std::uint8_t byte) {
    return crc_tables::kCrc32[(crc ^ byte) & 0xFF] ^ (crc >> 8);
  }
  // The same as a Step for each byte, eight bytes at a time.
  static std::uint32_t Update(std::uint32_t crc, const std::uint8_t* data, std::size_t length);
};

}  // namespace movan
