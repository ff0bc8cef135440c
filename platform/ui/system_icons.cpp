// The system's own icons (IDI_HAND, IDI_QUESTION, IDI_EXCLAMATION,
// IDI_ASTERISK), drawn in code as the resources of the system would hold
// them: a red disc with a white cross, a blue disc with a white question
// mark, a yellow triangle with a black exclamation mark and a blue disc
// with a white "i"; 32 x 32 and 16 x 16, transparent round the shape.
#include "platform/ui/system_icons.h"

#include <cstdio>

#include "platform/gdi/pen_and_brush.h"

namespace tqv::ui::detail {
namespace {

// The background the shapes are drawn on; its pixels become transparent.
constexpr COLORREF kClear = RGB(255, 0, 255);

void Letter(HDC dc, int size, const char* letter, COLORREF colour, int top = 0) {
  LOGFONTA lf{};
  lf.lfHeight = -(size * 3 / 4);
  lf.lfWeight = FW_BOLD;
  std::snprintf(lf.lfFaceName, sizeof lf.lfFaceName, "%s", "Arial");
  HFONT font = CreateFontIndirectA(&lf);
  HGDIOBJ old = SelectObject(dc, font);
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, colour);
  RECT r{0, top, size, size};
  DrawTextA(dc, letter, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
  SelectObject(dc, old);
  DeleteObject(font);
}

void Disc(HDC dc, int size, COLORREF fill) {
  tqv::gdi::WithPenAndBrush(dc, RGB(0, 0, 0), 1, fill, [&] { Ellipse(dc, 1, 1, size - 1, size - 1); });
}

void Hand(HDC dc, int size) {
  Disc(dc, size, RGB(255, 0, 0));
  const int a = size * 5 / 16, b = size - a - 1, width = size >= 32 ? 4 : 2;
  HPEN pen = CreatePen(PS_SOLID, width, RGB(255, 255, 255));
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, a, a, nullptr);
  LineTo(dc, b, b);
  MoveToEx(dc, b, a, nullptr);
  LineTo(dc, a, b);
  SelectObject(dc, old);
  DeleteObject(pen);
}

void Question(HDC dc, int size) {
  Disc(dc, size, RGB(0, 0, 255));
  Letter(dc, size, "?", RGB(255, 255, 255));
}

void Exclamation(HDC dc, int size) {
  const POINT triangle[3] = {{size / 2, 1}, {size - 2, size - 3}, {1, size - 3}};
  tqv::gdi::WithPenAndBrush(dc, RGB(0, 0, 0), 1, RGB(255, 255, 0), [&] { Polygon(dc, triangle, 3); });
  Letter(dc, size, "!", RGB(0, 0, 0), size / 8);
}

void Asterisk(HDC dc, int size) {
  Disc(dc, size, RGB(0, 0, 255));
  Letter(dc, size, "i", RGB(255, 255, 255));
}

}  // namespace

std::vector<IconPicture> SystemIconPictures(std::uintptr_t resource) {
  void (*draw)(HDC, int) = nullptr;
  switch (resource) {
    case 32513: draw = Hand; break;         // IDI_HAND, MB_ICONERROR
    case 32514: draw = Question; break;     // IDI_QUESTION
    case 32515: draw = Exclamation; break;  // IDI_EXCLAMATION, MB_ICONWARNING
    case 32516: draw = Asterisk; break;     // IDI_ASTERISK, MB_ICONINFORMATION
    default: return {};
  }
  auto picture = [&](int size) { return DrawIconPicture(size, kClear, true, [&](HDC dc) { draw(dc, size); }); };
  return {picture(32), picture(16)};
}

}  // namespace tqv::ui::detail
