#pragma once
// The small pictures the programs draw themselves (tool bar and tree
// images) are made of boxes: a rectangle filled with one colour and edged
// with a one-pixel pen of another.
#include "platform/gdi/gdi.h"

namespace tqv::gdi {

// Draws the box with pen and brush of its own; the DC keeps its objects.
inline void EdgedRectangle(HDC dc, int left, int top, int right, int bottom, COLORREF fill, COLORREF edge) {
  HBRUSH brush = CreateSolidBrush(fill);
  HPEN pen = CreatePen(PS_SOLID, 1, edge);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  Rectangle(dc, left, top, right, bottom);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  DeleteObject(brush);
  DeleteObject(pen);
}

}  // namespace tqv::gdi
