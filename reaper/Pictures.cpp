#include "reaper/Pictures.h"

#include <algorithm>

#include "platform/gdi/pen_and_brush.h"
#include "platform/gdi/record.h"

namespace reaper {

namespace {

void Fill(HDC hdc, const RECT& r, COLORREF color) {
  HBRUSH brush = CreateSolidBrush(color);
  FillRect(hdc, &r, brush);
  DeleteObject(brush);
}

void Line(HDC hdc, int x1, int y1, int x2, int y2) {
  MoveToEx(hdc, x1, y1, nullptr);
  LineTo(hdc, x2, y2);
}

void Edges(HDC hdc, const RECT& r, bool sunken) {
  const COLORREF light = RGB(255, 255, 255), dark = RGB(128, 128, 128);
  tqv::gdi::WithPenAndBrush(hdc, sunken ? dark : light, 1, RGB(0, 0, 0), [&] {
    Line(hdc, r.left, r.bottom - 1, r.left, r.top);
    Line(hdc, r.left, r.top, r.right - 1, r.top);
  });
  tqv::gdi::WithPenAndBrush(hdc, sunken ? light : RGB(64, 64, 64), 1, RGB(0, 0, 0), [&] {
    Line(hdc, r.right - 1, r.top, r.right - 1, r.bottom - 1);
    Line(hdc, r.right - 1, r.bottom - 1, r.left, r.bottom - 1);
  });
}

HFONT MakeFont(int height, int width = 0) {
  return CreateFontA(-height, width, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0, "MS Sans Serif");
}

}  // namespace

HFONT ListFont() {
  static HFONT font = MakeFont(12);
  return font;
}

HFONT ButtonFont() {
  // Narrow letters: "Terminate all" fits the 65 pixels of its button, with
  // room for the focus frame round it.
  static HFONT font = MakeFont(10, 4);
  return font;
}

void DrawPicture(HDC hdc, Picture picture, const RECT& area) {
  const int size = std::min<int>(20, std::min(area.right - area.left, area.bottom - area.top));
  const int x = (area.left + area.right - size) / 2, y = (area.top + area.bottom - size) / 2;
  const int s = size;
  switch (picture) {
    case Picture::kTerminate101:
    case Picture::kTerminate102: {
      const bool pressed = picture == Picture::kTerminate102;
      const int d = pressed ? 1 : 0;
      const int c = s / 3;
      const POINT octagon[] = {{x + c + d, y + d},         {x + s - c + d, y + d},     {x + s + d, y + c + d},
                               {x + s + d, y + s - c + d}, {x + s - c + d, y + s + d}, {x + c + d, y + s + d},
                               {x + d, y + s - c + d},     {x + d, y + c + d}};
      tqv::gdi::WithPenAndBrush(hdc, RGB(96, 0, 0), 1, pressed ? RGB(140, 0, 0) : RGB(220, 0, 0),
                                [&] { Polygon(hdc, octagon, 8); });
      tqv::gdi::WithPenAndBrush(hdc, RGB(255, 255, 255), 2, RGB(255, 255, 255), [&] {
        Line(hdc, x + 6 + d, y + 6 + d, x + s - 6 + d, y + s - 6 + d);
        Line(hdc, x + s - 6 + d, y + 6 + d, x + 6 + d, y + s - 6 + d);
      });
      break;
    }
    case Picture::kRefresh: {
      // A circle of arrows: an open ring and an arrow head at its end.
      tqv::gdi::WithPenAndBrush(hdc, RGB(0, 128, 0), 2, RGB(0, 128, 0), [&] {
        const int cx = x + s / 2, cy = y + s / 2, r = s / 2 - 2;
        POINT ring[9];
        const int dx[9] = {0, 7, 10, 7, 0, -7, -10, -7, -10};
        const int dy[9] = {-10, -7, 0, 7, 10, 7, 0, -7, -2};
        for (int i = 0; i < 9; ++i) ring[i] = POINT{cx + dx[i] * r / 10, cy + dy[i] * r / 10};
        Polyline(hdc, ring, 8);
        const POINT head[] = {{cx - r - 3, cy - r / 2}, {cx - r + 4, cy - r / 2}, {cx - r + 1, cy - r - 3}};
        Polygon(hdc, head, 3);
      });
      break;
    }
    case Picture::kExit: {
      // An open door in its frame.
      tqv::gdi::WithPenAndBrush(hdc, RGB(64, 64, 64), 1, RGB(255, 255, 255), [&] { Rectangle(hdc, x + 3, y, x + s - 3, y + s); });
      const POINT door[] = {{x + 3, y}, {x + s - 7, y + 3}, {x + s - 7, y + s - 1}, {x + 3, y + s - 1}};
      tqv::gdi::WithPenAndBrush(hdc, RGB(64, 32, 0), 1, RGB(150, 90, 40), [&] { Polygon(hdc, door, 4); });
      Fill(hdc, RECT{x + s - 10, y + s / 2, x + s - 8, y + s / 2 + 2}, RGB(255, 215, 0));
      break;
    }
  }
}

void DrawGraphicalButton(const DRAWITEMSTRUCT& item, Picture picture, const std::string& caption) {
  HDC hdc = item.hDC;
  const RECT r = item.rcItem;
  const bool pressed = (item.itemState & ODS_SELECTED) != 0;
  const bool disabled = (item.itemState & ODS_DISABLED) != 0;
  Fill(hdc, r, GetSysColor(COLOR_BTNFACE));
  Edges(hdc, r, pressed);
  const int shift = pressed ? 1 : 0;
  const int captionHeight = caption.empty() ? 0 : 16;
  // The caption's band (and the focus frame around it) starts below the
  // picture's area: no picture reaches into the letters.
  const int captionTop = r.bottom - captionHeight - 3;
  RECT pictureArea{r.left + shift, r.top + 2 + shift, r.right + shift,
                   (caption.empty() ? r.bottom - 2 : captionTop - 1) + shift};
  DrawPicture(hdc, picture, pictureArea);
  // The focus frame lies around the caption (around the whole face without
  // one), so that it never crosses the letters of a caption as wide as the
  // button.
  RECT focus{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
  if (!caption.empty()) {
    RECT text{r.left + shift, captionTop + shift, r.right + shift, r.bottom - 3 + shift};
    HGDIOBJ oldFont = SelectObject(hdc, ButtonFont());
    SetBkMode(hdc, TRANSPARENT);
    SetTextColor(hdc, disabled ? RGB(128, 128, 128) : RGB(0, 0, 0));
    // Centred by the room the letters take as drawn, and framed round that
    // room: the frame never crosses the first or the last letter.
    const int room = tqv::gdi::TextRoom(hdc, caption);
    TEXTMETRICA metrics{};
    GetTextMetricsA(hdc, &metrics);
    const int middle = (text.left + text.right) / 2;
    const int left = std::max<int>(text.left + 3, middle - room / 2);
    const UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
    TextOutA(hdc, left, (text.top + text.bottom - metrics.tmHeight) / 2, caption.c_str(), static_cast<int>(caption.size()));
    SetTextAlign(hdc, oldAlign);
    SelectObject(hdc, oldFont);
    focus = RECT{std::max<int>(r.left + 2, left - 2), text.top, std::min<int>(r.right - 2, left + room + 2), text.bottom};
  }
  if (item.itemState & ODS_FOCUS) {
    HBRUSH dots = CreateSolidBrush(RGB(0, 0, 0));
    FrameRect(hdc, &focus, dots);
    DeleteObject(dots);
  }
}

}  // namespace reaper
