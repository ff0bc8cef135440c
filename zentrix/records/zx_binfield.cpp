/*
 * Writes and reads single integer fields of one to three bytes, lowest byte first, through stdio.
 * The type picks the byte count and layout. The width is only checked against 1, 2 and 4 and
 * against what each type takes. ZXrawWrite also shifts signed values to offset binary for some
 * types, and ZXbinRead counts each of its calls in the shared store.
 */
#include "zentrix/records/zx_binfield.h"

#include "zentrix/records/record_store.h"

namespace {

bool Put(std::FILE* f, const unsigned char* bytes, size_t n) {
  return f != nullptr && std::fwrite(bytes, 1, n, f) == n;
}

// PutLE lays out four bytes low first and writes the first n, so n = 3 writes 0x123456 as 56 34
// 12.
int PutLE(std::FILE* f, std::uint32_t v, size_t n) {
  unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                        static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
  return Put(f, b, n) ? 0 : 1;
}

bool Get(std::FILE* f, unsigned char* bytes, size_t n) { return f != nullptr && std::fread(bytes, 1, n, f) == n; }

}  // namespace

int ZXbinWrite(std::FILE* f, int type, int width, std::int32_t value) {
  if (width != 1 && width != 2 && width != 4) return ZX_ERR_VALUE;
  std::uint32_t v = static_cast<std::uint32_t>(value);
  switch (type) {
    case 0:
    case 3:
      return PutLE(f, v & 0xFF, 1);
    case 1:
      if (width == 1) return ZX_ERR_VALUE;
      return PutLE(f, v & 0xFFFF, 2);
    case 2:
      if (width == 1) return ZX_ERR_VALUE;
      // Only bits 8 to 15 are kept in the 16-bit field: 0x1234 is written as 00 12.
      return PutLE(f, (v & 0xFF00), 2);
    case 4:
      if (width != 4) return ZX_ERR_VALUE;
      return PutLE(f, v & 0xFFFFFF, 3);
    default:
      return ZX_ERR_VALUE;
  }
}

int ZXbinRead(std::FILE* f, int type, int width, std::int32_t& out) {
  // The count is raised before any check, so refused and failed reads are counted too.
  ++ZXstore().binReadCount;
  if (type < 0 || type > 4) return ZX_ERR_VALUE;
  if (width != 1 && width != 2 && width != 4) return ZX_ERR_VALUE;
  unsigned char b[3] = {0, 0, 0};
  switch (type) {
    case 0:
    case 3:
      if (!Get(f, b, 1)) return ZX_ERR_FILE;
      out = b[0];
      return 0;
    case 1:
      if (width == 1) return ZX_ERR_VALUE;
      if (!Get(f, b, 2)) return ZX_ERR_FILE;
      out = static_cast<std::int16_t>(b[0] | (b[1] << 8));
      return 0;
    case 2:
      if (width != 4) return ZX_ERR_VALUE;
      if (!Get(f, b, 2)) return ZX_ERR_FILE;
      // Only the high byte is returned, unsigned, which is the part type 2 writes.
      out = b[1];
      return 0;
    case 4:
      if (width != 4) return ZX_ERR_VALUE;
      if (!Get(f, b, 3)) return ZX_ERR_FILE;
      // The 24-bit value is not sign-extended: bytes FF FF FF read as 16777215.
      out = static_cast<std::int32_t>(b[0] | (b[1] << 8) | (b[2] << 16));
      return 0;
    default:
      return ZX_ERR_VALUE;
  }
}

int ZXrawWrite(std::FILE* f, int type, int width, std::int32_t value) {
  if (width != 1 && width != 2 && width != 4) return ZX_ERR_VALUE;
  std::uint32_t v = static_cast<std::uint32_t>(value);
  switch (type) {
    case 0:
    case 3:
      if (width == 4) return PutLE(f, v & 0xFF, 1);
      // A one- or two-byte value is shifted by 128, so -128 becomes 0x00 and 127 becomes 0xFF. A
      // four-byte value is written as its low byte unchanged.
      return PutLE(f, static_cast<std::uint32_t>(value + 128) & 0xFF, 1);
    case 1:
      if (width == 1) return ZX_ERR_VALUE;
      return PutLE(f, v & 0xFFFF, 2);
    case 2: {
      if (width == 1) return ZX_ERR_VALUE;
      // Division truncates toward zero and drops the low four bits: 0 gives -32768 (0x8000), and
      // 65535 gives (4095 - 2048) * 16 = 32752 (0x7FF0).
      std::int32_t w = (value / 16 - 2048) * 16;
      return PutLE(f, static_cast<std::uint32_t>(w) & 0xFFFF, 2);
    }
    case 4:
      if (width != 4) return ZX_ERR_VALUE;
      return PutLE(f, v & 0xFFFFFF, 3);
    case 5:
      if (width == 1) return ZX_ERR_VALUE;
      // Adding 32768 maps -32768 to 0x0000 and 0 to 0x8000.
      return PutLE(f, static_cast<std::uint32_t>(value + 32768) & 0xFFFF, 2);
    default:
      return ZX_ERR_VALUE;
  }
}

long ZXbinReadCount() { return ZXstore().binReadCount; }
