#include "movan/transfer/checksum.h"

namespace movan {

CChecksum::~CChecksum() = default;

unsigned long CChecksum::Compute(const void* data, std::size_t length, unsigned long) const {
  const auto* p = static_cast<const std::uint8_t*>(data);
  unsigned sum = 0;
  for (std::size_t i = 0; i < length; ++i) sum += p[i];
  return sum & 0xFF;
}

unsigned long CCrc16::Compute(const void* data, std::size_t length, unsigned long seed) const {
  const auto* p = static_cast<const std::uint8_t*>(data);
  auto crc = static_cast<std::uint16_t>(seed);
  for (std::size_t i = 0; i < length; ++i) crc = Step(crc, p[i]);
  return crc;
}

unsigned long CCrc32::Compute(const void* data, std::size_t length, unsigned long seed) const {
  const auto* p = static_cast<const std::uint8_t*>(data);
  auto crc = static_cast<std::uint32_t>(seed);
  for (std::size_t i = 0; i < length; ++i) crc = Step(crc, p[i]);
  return crc;
}

}  // namespace movan
