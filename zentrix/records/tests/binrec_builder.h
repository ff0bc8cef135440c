/*
 * Assembles an in-memory binary recorder file from an RFileLayout for the tests. The bytes are a
 * 32-byte head of little-endian fields, then one record per analogue channel and one per digital
 * group, each holding blocks of at most 255 samples, then three closing bytes. Tests write the
 * result with WriteFile, or cut and patch it to make broken files.
 */
#pragma once
// Builds binary recorder files byte by byte for the tests.
#include <cstdint>
#include <string>
#include <vector>

namespace zxtest {

struct RFileLayout {
  int station = 7;
  int recordingNumber = 42;
  int rateCode = 3;  // 1000/s
  long first = 0;
  long trigger = 3;  // 1-based trigger sample
  int hundredths = 25, second = 7, minute = 5, hour = 10, day = 12, month = 3, year = 104;
  // Analogue channels in order (number = index): encoding 0 (12-bit for even,
  // 16-bit offset for odd numbers).
  std::vector<std::vector<int>> analogue;
  // Digital groups: one byte per sample.
  std::vector<std::vector<int>> digitalGroups;
  // Takes the length of the first analogue channel, else of the first digital group, else 1; the
  // head's last sample number is first plus this minus 1.
  int sampleCount() const {
    return analogue.empty() ? (digitalGroups.empty() ? 1 : static_cast<int>(digitalGroups[0].size()))
                            : static_cast<int>(analogue[0].size());
  }
};

inline void Put8(std::string& b, int v) { b += static_cast<char>(v & 0xFF); }
inline void Put16(std::string& b, int v) {
  Put8(b, v);
  Put8(b, v >> 8);
}
inline void Put24(std::string& b, long v) {
  Put8(b, static_cast<int>(v));
  Put8(b, static_cast<int>(v >> 8));
  Put8(b, static_cast<int>(v >> 16));
}

inline std::string BuildRFile(const RFileLayout& s) {
  std::string b;
  Put8(b, s.station);
  Put16(b, s.recordingNumber);
  Put8(b, s.rateCode);
  // Three bytes each: the first, last and trigger sample numbers land at bytes 4, 7 and 10, the
  // digital group count at 13 and the analogue count at 14.
  Put24(b, s.first);
  Put24(b, s.first + s.sampleCount() - 1);
  Put24(b, s.trigger);
  Put8(b, static_cast<int>(s.digitalGroups.size()));
  Put8(b, static_cast<int>(s.analogue.size()));
  Put8(b, 0);
  Put8(b, 0);
  Put16(b, 0);
  Put8(b, 0);
  Put8(b, s.hundredths);
  Put8(b, s.second);
  Put8(b, s.minute);
  Put8(b, s.hour);
  Put8(b, s.day);
  Put8(b, s.month);
  Put8(b, s.year);
  Put24(b, 0);
  Put8(b, 1);
  Put8(b, 0);
  for (size_t i = 0; i < s.analogue.size(); ++i) {
    Put8(b, 1);
    Put8(b, static_cast<int>(i));
    Put8(b, 0);
    const auto& v = s.analogue[i];
    // Each block is a count byte, two zero bytes, then the samples; a zero count byte ends the
    // channel.
    for (size_t at = 0; at < v.size(); at += 255) {
      size_t n = std::min<size_t>(255, v.size() - at);
      Put8(b, static_cast<int>(n));
      Put16(b, 0);
      // Even channels keep the value's top 12 bits: 16 becomes (1 - 2048) * 16 = -32752, stored as
      // 0x8010. Odd channels store v - 32768, so 1 becomes 0x8001.
      for (size_t k = 0; k < n; ++k) Put16(b, i % 2 == 0 ? (v[at + k] / 16 - 2048) * 16 : v[at + k] - 32768);
    }
    Put8(b, 0);
  }
  for (size_t g = 0; g < s.digitalGroups.size(); ++g) {
    Put8(b, 0);
    Put8(b, static_cast<int>(g));
    Put8(b, 1);
    const auto& v = s.digitalGroups[g];
    for (size_t at = 0; at < v.size(); at += 255) {
      size_t n = std::min<size_t>(255, v.size() - at);
      Put8(b, static_cast<int>(n));
      Put16(b, 0);
      for (size_t k = 0; k < n; ++k) Put8(b, v[at + k]);
    }
    Put8(b, 0);
  }
  Put8(b, 0xFF);
  Put8(b, 0);
  Put8(b, 0x80);
  return b;
}

}  // namespace zxtest
