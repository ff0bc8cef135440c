#pragma once
// The bitmaps of the page frame (a logo): a Windows bitmap file read whole,
// checked against the bytes that are there, and stretched onto the printer
// through a memory device context. A file that cannot be opened, is not a
// "BM" file, or whose header, colour table or pixel bits do not fit the
// bytes read is skipped; the rest of the page is drawn.
#include <string>

#include "inkwell/PageLayout.h"
#include "platform/gdi/gdi.h"

namespace inkwell {

// A bitmap file's block after the 14-byte file header: the 40-byte info
// header, the colour table and the pixel bits, which follow the colour
// table directly.
struct BitmapBlock {
  std::string bytes;
  BITMAPINFOHEADER header;
  size_t colorCount = 0;
  size_t bitsOffset = 0;  // in bytes
  size_t bitsSize = 0;
};

// False when the file is to be skipped.
bool ReadLayoutBitmap(const std::string& file, BitmapBlock& out);

// Draws the item's picture stretched into its rectangle; false when skipped.
bool DrawLayoutBitmap(HDC printer, const LayoutBitmap& item);

}  // namespace inkwell
