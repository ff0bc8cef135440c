/*
 * Draws the eight 16 x 16 icons side by side into one 32-bit pixel strip, each shifted into its
 * column by x0. The strip is turned into a bitmap and added to a new image list, which splits it
 * into 16-pixel-wide images. Their order follows the switch cases, which match kIconKeys.
 */
#include "qmtview/ViewIcons.h"

#include "platform/gdi/record.h"

namespace qmtview {
namespace {

constexpr std::uint32_t kClear = 0;  // transparent
// Opaque colour as alpha, red, green, blue; kClear (alpha 0) is see-through.
constexpr std::uint32_t Rgb(int r, int g, int b) {
  return 0xFF000000u | (static_cast<std::uint32_t>(r) << 16) | (static_cast<std::uint32_t>(g) << 8) |
         static_cast<std::uint32_t>(b);
}

// Drawing coordinates are relative to the icon at column x0. Fill checks no bounds, so shapes must
// stay within 0..15.
struct Canvas {
  tqv::gdi::Pixels px;
  int x0 = 0;
  void Fill(int x, int y, int w, int h, std::uint32_t c) {
    for (int yy = y; yy < y + h; ++yy)
      for (int xx = x; xx < x + w; ++xx) px.data[static_cast<size_t>(yy) * px.width + x0 + xx] = c;
  }
  // A one-pixel outline, drawn after a Fill of the same rectangle to border it.
  void Frame(int x, int y, int w, int h, std::uint32_t c) {
    Fill(x, y, w, 1, c);
    Fill(x, y + h - 1, w, 1, c);
    Fill(x, y, 1, h, c);
    Fill(x + w - 1, y, 1, h, c);
  }
};

// A tab at the top and the body below it; the open form draws a lighter lid over the lower right
// of the body.
void Folder(Canvas& c, bool open) {
  const std::uint32_t dark = Rgb(128, 96, 0), body = Rgb(255, 208, 64), lid = Rgb(255, 232, 140);
  c.Fill(1, 3, 6, 2, body);
  c.Frame(1, 3, 6, 2, dark);
  c.Fill(1, 5, 14, 9, body);
  c.Frame(1, 5, 14, 9, dark);
  if (open) {
    c.Fill(3, 8, 12, 6, lid);
    c.Frame(3, 8, 12, 6, dark);
  }
}

void Document(Canvas& c, bool selected, bool small) {
  const std::uint32_t edge = Rgb(64, 64, 64), paper = selected ? Rgb(200, 220, 255) : Rgb(255, 255, 255);
  // The small variant is 8 pixels wide from x 4, the full one 10 pixels from x 3; both stay
  // centred.
  int x = small ? 4 : 3, w = small ? 8 : 10;
  c.Fill(x, 1, w, 14, paper);
  c.Frame(x, 1, w, 14, edge);
  // Three text lines at y 4, 7 and 10.
  for (int y = 4; y < 13; y += 3) c.Fill(x + 2, y, w - 4, 1, selected ? Rgb(0, 0, 160) : Rgb(128, 128, 128));
}

void Terminal(Canvas& c) {
  c.Fill(1, 2, 14, 10, Rgb(192, 192, 192));
  c.Frame(1, 2, 14, 10, Rgb(64, 64, 64));
  c.Fill(3, 4, 10, 6, Rgb(0, 96, 64));
  c.Fill(5, 12, 6, 2, Rgb(96, 96, 96));
}

// A vertical stroke with a branch to the right edge (x 7 to 14).
void Line(Canvas& c) {
  c.Fill(7, 0, 2, 16, Rgb(128, 128, 128));
  c.Fill(7, 7, 8, 2, Rgb(128, 128, 128));
}

}  // namespace

int IconIndex(const std::string& key) {
  for (int i = 0; i < kIconCount; ++i) {
    if (key == kIconKeys[i]) return i;
  }
  return -1;
}

HIMAGELIST MakeIconList() {
  Canvas c;
  c.px.width = 16 * kIconCount;
  c.px.height = 16;
  c.px.data.assign(static_cast<size_t>(c.px.width) * c.px.height, kClear);
  for (int i = 0; i < kIconCount; ++i) {
    c.x0 = 16 * i;
    // The case index must match the key's position in kIconKeys. Case 0 is ClsdFold, and the
    // default, index 7, is lt.
    switch (i) {
      case 0:
        Folder(c, false);
        break;
      case 1:
        Folder(c, true);
        break;
      case 2:
        Document(c, false, false);
        break;
      case 3:
        Document(c, true, false);
        break;
      case 4:
        Document(c, false, true);
        break;
      case 5:
        Document(c, true, true);
        break;
      case 6:
        Terminal(c);
        break;
      default:
        Line(c);
        break;
    }
  }
  // The image list keeps its own copy of the added images, so the strip bitmap can be deleted
  // straight after.
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, kIconCount, 0);
  HBITMAP strip = tqv::gdi::CreateBitmapFromPixels(c.px);
  ImageList_Add(list, strip, nullptr);
  DeleteObject(strip);
  return list;
}

}  // namespace qmtview
