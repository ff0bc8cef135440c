/*
 * Reads a bitmap file whole, checks its info header, colour table and pixel bits against the bytes
 * present, and stretches it onto a printer. ReadLayoutBitmap keeps the bytes from the info header
 * on. That one buffer then serves DrawLayoutBitmap both as the BITMAPINFO and, at bitsOffset, as
 * the pixel bits.
 */
#include "inkwell/LayoutBitmap.h"

#include <cstring>

#include "platform/fs/files.h"

namespace inkwell {
namespace {

// Larger sides are refused before any pixel memory is taken.
constexpr long long kMaxSide = 32768;

}  // namespace

bool ReadLayoutBitmap(const std::string& file, BitmapBlock& out) {
  std::string bytes;
  if (!tqv::fs::ReadFileBytes(file, bytes)) return false;
  // Only the "BM" signature of the 14-byte file header is checked. The bits are taken to follow
  // the colour table directly.
  if (bytes.size() < 14 || bytes[0] != 'B' || bytes[1] != 'M') return false;
  out.bytes = bytes.substr(14);
  const std::string& block = out.bytes;
  if (block.size() < sizeof(BITMAPINFOHEADER)) return false;
  BITMAPINFOHEADER& h = out.header;
  std::memcpy(&h, block.data(), sizeof h);
  if (h.biSize < sizeof(BITMAPINFOHEADER)) return false;
  // A negative height marks a top-down bitmap. Width and row count are each capped at kMaxSide
  // before any size is computed.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > kMaxSide) return false;
  const long long rows = h.biHeight < 0 ? -static_cast<long long>(h.biHeight) : h.biHeight;
  if (rows > kMaxSide) return false;
  switch (h.biBitCount) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  // The colour table: biClrUsed entries, else 2^bits up to 8 bits; three
  // masks more for bit fields.
  unsigned long long colors = h.biClrUsed;
  // For example, 8 bits with biClrUsed 0 gives 256 entries, so tableEnd is 40 + 256 * 4 = 1064.
  if (colors == 0 && h.biBitCount <= 8) colors = 1ull << h.biBitCount;
  if (h.biCompression == 3) colors += 3;
  const unsigned long long tableEnd = sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD);
  if (tableEnd > block.size()) return false;
  // Rows are padded to whole 32-bit words. A width of 3 at 24 bits gives (72 + 31) / 32 = 3 words,
  // a stride of 12 bytes.
  const unsigned long long stride = ((static_cast<unsigned long long>(h.biWidth) * h.biBitCount + 31) / 32) * 4;
  const unsigned long long bitsSize = stride * static_cast<unsigned long long>(rows);
  // tableEnd was checked against the size first, so this subtraction cannot wrap.
  if (bitsSize > block.size() - tableEnd) return false;
  out.colorCount = static_cast<size_t>(colors);
  out.bitsOffset = static_cast<size_t>(tableEnd);
  out.bitsSize = static_cast<size_t>(bitsSize);
  return true;
}

bool DrawLayoutBitmap(HDC printer, const LayoutBitmap& item) {
  BitmapBlock b;
  if (!ReadLayoutBitmap(item.file, b)) return false;
  HDC memory = CreateCompatibleDC(printer);
  if (!memory) return false;
  const auto* info = reinterpret_cast<const BITMAPINFO*>(b.bytes.data());
  // The colour table read from the start of bytes goes with the header, so the bits are converted
  // into a bitmap compatible with the printer.
  HBITMAP bitmap = CreateDIBitmap(printer, &b.header, CBM_INIT, b.bytes.data() + b.bitsOffset, info, DIB_RGB_COLORS);
  bool drawn = false;
  if (bitmap) {
    HGDIOBJ old = SelectObject(memory, bitmap);
    const int rows = b.header.biHeight < 0 ? -b.header.biHeight : b.header.biHeight;
    drawn = StretchBlt(printer, item.x, item.y, item.width, item.height, memory, 0, 0, b.header.biWidth, rows,
                       SRCCOPY) != 0;
    // The old object is selected back before the bitmap is deleted, because GDI does not delete an
    // object still selected into a device context.
    SelectObject(memory, old);
    DeleteObject(bitmap);
  }
  DeleteDC(memory);
  return drawn;
}

}  // namespace inkwell
