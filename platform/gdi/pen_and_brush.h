#pragma once
// The small pictures the programs draw themselves (tool bar, tree and
// button images, icons drawn in code) are made of shapes each filled with
// one colour and edged with a pen of another: a pen and a brush made for the
// shape, selected while it is drawn, then the old ones selected back and the
// new ones deleted, so the context keeps its objects.
#include "platform/gdi/gdi.h"

namespace tqv::gdi {

// Runs draw (the shapes: Polygon, Ellipse, lines ...) with a solid pen of
// the colour and width and a solid brush of the fill colour selected.
template <class Draw>
void WithPenAndBrush(HDC dc, COLORREF edge, int penWidth, COLORREF fill, Draw draw) {
  HPEN pen = CreatePen(PS_SOLID, penWidth, edge);
  HBRUSH brush = CreateSolidBrush(fill);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldBrush = SelectObject(dc, brush);
  draw();
  SelectObject(dc, oldPen);
  SelectObject(dc, oldBrush);
  DeleteObject(pen);
  DeleteObject(brush);
}

// A box filled with one colour and edged with a one-pixel pen of another.
inline void EdgedRectangle(HDC dc, int left, int top, int right, int bottom, COLORREF fill, COLORREF edge) {
  WithPenAndBrush(dc, edge, 1, fill, [&] { Rectangle(dc, left, top, right, bottom); });
}

}  // namespace tqv::gdi
