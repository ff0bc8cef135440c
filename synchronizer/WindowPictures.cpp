// The tree's pictures, drawn with the platform's drawing calls into one
// strip of seven 16 x 16 images.
#include <initializer_list>
#include <vector>

#include "platform/gdi/pen_and_brush.h"
#include "platform/gdi/gdi.h"
#include "synchronizer/SynchronizerWindow.h"

namespace synchronizer {
namespace {

// Draws into one 16-pixel slot of the strip by adding 16 * slot to every x; y is used as given, so
// each picture is drawn in 0..15 coordinates.
class Painter {
 public:
  Painter(HDC dc, int slot) : dc_(dc), x0_(16 * slot) {}
  void Box(int l, int t, int r, int b, COLORREF fill, COLORREF edge) {
    tqv::gdi::EdgedRectangle(dc_, x0_ + l, t, x0_ + r, b, fill, edge);
  }
  // Each call makes its own brush and pen and selects the old objects back before deleting them,
  // since a GDI object must not be deleted while selected into a DC.
  void Shape(std::initializer_list<POINT> points, COLORREF fill, COLORREF edge) {
    std::vector<POINT> moved(points);
    for (POINT& p : moved) p.x += x0_;
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN pen = CreatePen(PS_SOLID, 1, edge);
    HGDIOBJ oldBrush = SelectObject(dc_, brush);
    HGDIOBJ oldPen = SelectObject(dc_, pen);
    Polygon(dc_, moved.data(), static_cast<int>(moved.size()));
    SelectObject(dc_, oldBrush);
    SelectObject(dc_, oldPen);
    DeleteObject(brush);
    DeleteObject(pen);
  }
  void Stroke(int x1, int y1, int x2, int y2, COLORREF colour) {
    HPEN pen = CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ old = SelectObject(dc_, pen);
    MoveToEx(dc_, x0_ + x1, y1, nullptr);
    LineTo(dc_, x0_ + x2, y2);
    SelectObject(dc_, old);
    DeleteObject(pen);
  }

 private:
  HDC dc_;
  int x0_;
};

constexpr COLORREF kInk = RGB(72, 72, 72);
constexpr COLORREF kFolder = RGB(240, 196, 80);
constexpr COLORREF kFolderLight = RGB(252, 226, 150);
constexpr COLORREF kPaper = RGB(255, 255, 255);
constexpr COLORREF kPaperSelected = RGB(180, 205, 250);

void ClosedFolder(Painter& p) {
  p.Box(1, 3, 7, 6, kFolder, kInk);
  p.Box(1, 5, 15, 14, kFolder, kInk);
}

void OpenFolder(Painter& p) {
  p.Box(1, 3, 7, 6, kFolder, kInk);
  p.Box(1, 5, 13, 14, kFolder, kInk);
  p.Shape({{3, 8}, {15, 8}, {13, 14}, {1, 14}}, kFolderLight, kInk);
}

// left and right set the page width, 3..13 wide or 5..11 narrow; the top right corner is cut 3
// pixels in, and lines are ruled at y 6, 9 and 12.
void Page(Painter& p, int left, int right, bool selected) {
  p.Shape({{left, 1}, {right - 3, 1}, {right, 4}, {right, 15}, {left, 15}}, selected ? kPaperSelected : kPaper, kInk);
  for (int y = 6; y <= 12; y += 3) p.Stroke(left + 2, y, right - 2, y, selected ? RGB(30, 60, 160) : RGB(150, 150, 150));
}

void Terminal(Painter& p) {
  p.Box(2, 1, 14, 15, RGB(200, 200, 196), kInk);
  p.Box(4, 3, 12, 7, RGB(40, 110, 90), kInk);
  for (int x = 4; x <= 10; x += 3) p.Box(x, 10, x + 2, 12, RGB(220, 60, 40), RGB(220, 60, 40));
}

}  // namespace

HIMAGELIST MakeTreePictures() {
  constexpr int kCount = 7;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP strip = CreateCompatibleBitmap(dc, 16 * kCount, 16);
  HGDIOBJ old = SelectObject(dc, strip);
  RECT all{0, 0, 16 * kCount, 16};
  // The strip is filled with magenta first; ImageList_AddMasked then makes every pixel of this
  // colour transparent, so no picture may use it.
  constexpr COLORREF kClear = RGB(255, 0, 255);  // the mask colour
  HBRUSH clear = CreateSolidBrush(kClear);
  FillRect(dc, &all, clear);
  DeleteObject(clear);
  for (int slot = 0; slot < kCount; ++slot) {
    Painter p(dc, slot);
    // The slot is the image index: 0 closed folder, 1 open folder, 2 and 3 wide page plain and
    // selected, 4 and 5 narrow page, 6 terminal.
    switch (slot) {
      case 0: ClosedFolder(p); break;
      case 1: OpenFolder(p); break;
      case 2: Page(p, 3, 13, false); break;
      case 3: Page(p, 3, 13, true); break;
      case 4: Page(p, 5, 11, false); break;
      case 5: Page(p, 5, 11, true); break;
      default: Terminal(p); break;
    }
  }
  // The strip is deselected before the DC goes; ImageList_AddMasked copies the bitmap, so the
  // strip is deleted afterwards.
  SelectObject(dc, old);
  DeleteDC(dc);
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR24 | ILC_MASK, kCount, 0);
  ImageList_AddMasked(list, strip, kClear);
  DeleteObject(strip);
  return list;
}

}  // namespace synchronizer
