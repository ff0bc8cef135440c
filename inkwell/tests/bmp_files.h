/*
 * Builds whole Windows bitmap files in memory for the bitmap tests. BmpSpec gives size, depth,
 * colour table and a colour or index for each pixel; MakeBmp joins a 14-byte file header, a
 * 40-byte info header, the colour table and bottom-up rows padded to 4 bytes. PutLe writes a
 * little-endian field, so a test can spoil one header field of a finished file by its byte offset.
 */
#pragma once
// Small Windows bitmap files made by the tests: a header that can be spoiled
// field by field, a colour table and pixel rows.
#include <cstdint>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"

namespace inktest {

struct BmpSpec {
  int width = 4;
  int height = 2;
  int bits = 8;
  DWORD colorsUsed = 0;
  DWORD compression = 0;
  std::vector<std::uint32_t> palette = {0x000000, 0xFF0000, 0x00FF00, 0x0000FF};  // 0xRRGGBB
  // Colour (8/24 bits) or palette index of every pixel, rows top-down.
  std::function<std::uint32_t(int x, int y)> pixel = [](int x, int) { return static_cast<std::uint32_t>(x % 4); };
};

// Lowest byte first, into bytes characters from at, which must already exist in s; PutLe(s, 46,
// 257, 4) writes 01 01 00 00.
inline void PutLe(std::string& s, size_t at, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

inline std::string MakeBmp(const BmpSpec& b) {
  // Depths up to 8 get colorsUsed entries or, when that is 0, 2^bits, so 256 at 8 bits; deeper
  // pixels get no table.
  const size_t colors = b.bits <= 8 ? (b.colorsUsed ? b.colorsUsed : (size_t{1} << b.bits)) : 0;
  // Rows are padded to whole 4-byte words: 9 pixels at 24 bits are 216 bits, 7 words, 28 bytes.
  const size_t stride = ((static_cast<size_t>(b.width) * b.bits + 31) / 32) * 4;
  // Zero-filled, so padding stays 0 and the 4- and 1-bit pixels can be OR-ed in.
  std::string pixels(stride * b.height, '\0');
  for (int y = 0; y < b.height; ++y) {
    char* row = pixels.data() + stride * (b.height - 1 - y);  // bottom-up
    for (int x = 0; x < b.width; ++x) {
      std::uint32_t v = b.pixel(x, y);
      if (b.bits == 24) {
        row[x * 3] = static_cast<char>(v & 0xFF);
        row[x * 3 + 1] = static_cast<char>((v >> 8) & 0xFF);
        row[x * 3 + 2] = static_cast<char>((v >> 16) & 0xFF);
      } else if (b.bits == 8) {
        row[x] = static_cast<char>(v);
      } else if (b.bits == 4) {
        // Even x takes the high nibble, odd x the low one; at 1 bit the leftmost pixel takes bit
        // 7.
        row[x / 2] = static_cast<char>(row[x / 2] | ((v & 0x0F) << ((x % 2) ? 0 : 4)));
      } else if (b.bits == 1) {
        row[x / 8] = static_cast<char>(row[x / 8] | ((v & 1) << (7 - x % 8)));
      }
    }
  }
  std::string table;
  for (size_t i = 0; i < colors && i < 256; ++i) {
    std::uint32_t c = i < b.palette.size() ? b.palette[i] : 0x808080;
    table += static_cast<char>(c & 0xFF);
    table += static_cast<char>((c >> 8) & 0xFF);
    table += static_cast<char>((c >> 16) & 0xFF);
    table += '\0';
  }
  std::string f(14 + 40, '\0');
  f[0] = 'B';
  f[1] = 'M';
  PutLe(f, 2, static_cast<std::uint32_t>(14 + 40 + table.size() + pixels.size()), 4);
  // Bits follow the headers and table: 54 + 1024 = 1078 for the default spec.
  PutLe(f, 10, static_cast<std::uint32_t>(14 + 40 + table.size()), 4);
  PutLe(f, 14, 40, 4);
  PutLe(f, 18, static_cast<std::uint32_t>(b.width), 4);
  PutLe(f, 22, static_cast<std::uint32_t>(b.height), 4);
  PutLe(f, 26, 1, 2);
  PutLe(f, 28, static_cast<std::uint32_t>(b.bits), 2);
  PutLe(f, 30, b.compression, 4);
  PutLe(f, 46, b.colorsUsed, 4);
  return f + table + pixels;
}

}  // namespace inktest
