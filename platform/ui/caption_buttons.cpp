// The caption's parts: where they are, what a press on them asks for, and
// how the boxes look (a minimised window's minimise box restores it, a
// maximised window's maximise box restores it).
#include "platform/ui/caption_buttons.h"

namespace tqv::ui::detail {
namespace {

constexpr int kBox = 16;  // a box's width

bool Has(const RECT& r) { return !IsRectEmpty(&r); }

// The command of the maximise box (minimise box: false) in the window's
// state, 0 when its style lacks it.
WPARAM BoxCommand(HWND root, bool maximizeBox) {
  DWORD st = StyleOf(root);
  if (maximizeBox) {
    if (!(st & WS_MAXIMIZEBOX)) return 0;
    return IsZoomed(root) ? SC_RESTORE : SC_MAXIMIZE;
  }
  if (!(st & WS_MINIMIZEBOX)) return 0;
  return IsIconic(root) ? SC_RESTORE : SC_MINIMIZE;
}

void Line(HDC dc, int x0, int y0, int x1, int y1) {
  MoveToEx(dc, x0, y0, nullptr);
  LineTo(dc, x1, y1);
}

// An outlined window with a thick top edge (the maximise and restore glyphs).
void WindowGlyph(HDC dc, int left, int top, int right, int bottom) {
  Line(dc, left, top, right, top);
  Line(dc, left, top + 1, right, top + 1);
  Line(dc, right, top, right, bottom);
  Line(dc, right, bottom, left, bottom);
  Line(dc, left, bottom, left, top);
}

void Glyph(HDC dc, const RECT& box, WPARAM command, bool enabled) {
  HPEN pen = CreatePen(PS_SOLID, 1, enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
  HGDIOBJ old = SelectObject(dc, pen);
  int l = box.left, t = box.top, r = box.right, b = box.bottom;
  if (command == SC_MINIMIZE) {
    Line(dc, l + 4, b - 4, r - 5, b - 4);
    Line(dc, l + 4, b - 5, r - 5, b - 5);
  } else if (command == SC_MAXIMIZE) {
    WindowGlyph(dc, l + 3, t + 2, r - 4, b - 4);
  } else {  // SC_RESTORE: two windows, one before the other
    WindowGlyph(dc, l + 6, t + 2, r - 4, b - 7);
    FillSolid(dc, RECT{l + 3, t + 5, r - 6, b - 3}, GetSysColor(COLOR_BTNFACE));
    WindowGlyph(dc, l + 3, t + 5, r - 7, b - 4);
  }
  SelectObject(dc, old);
  DeleteObject(pen);
}

}  // namespace

CaptionLayout LayOutCaption(HWND root) {
  CaptionLayout c;
  UiWindow* m = Model(root);
  DWORD st = StyleOf(root);
  if (!m || (st & WS_CHILD) || (st & WS_CAPTION) != WS_CAPTION) return c;
  int w = m->rect.right - m->rect.left;
  c.caption = RECT{3, 3, w - 3, 3 + GetSystemMetrics(SM_CYCAPTION) - 1};
  const RECT& cap = c.caption;
  c.title = RECT{cap.left + 4, cap.top, cap.right - 40, cap.bottom};
  if (!(st & WS_SYSMENU)) return c;
  c.menu = RECT{cap.left, cap.top, cap.left + GetSystemMetrics(SM_CYCAPTION), cap.bottom};
  c.close = RECT{cap.right - 18, cap.top + 2, cap.right - 2, cap.bottom - 2};
  // Minimise and maximise come together (one grayed when its style is
  // missing), where the caption has room for them and some title.
  bool boxes = (st & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX)) != 0 && cap.right - cap.left >= 3 * kBox + 2 + 60;
  if (boxes) {
    c.maximize = RECT{c.close.left - 2 - kBox, c.close.top, c.close.left - 2, c.close.bottom};
    c.minimize = RECT{c.maximize.left - kBox, c.close.top, c.maximize.left, c.close.bottom};
    c.title.right = c.minimize.left - 4;
  }
  return c;
}

WPARAM CaptionCommandAt(HWND root, POINT p, bool* onCaption) {
  CaptionLayout c = LayOutCaption(root);
  *onCaption = Has(c.caption) && PtInRect(&c.caption, p);
  if (!*onCaption) return 0;
  if (PtInRect(&c.close, p)) return SC_CLOSE;
  if (PtInRect(&c.maximize, p)) return BoxCommand(root, true);
  if (PtInRect(&c.minimize, p)) return BoxCommand(root, false);
  if (PtInRect(&c.menu, p)) return SC_MOUSEMENU;
  return 0;
}

void DrawCaptionBoxes(HWND root, HDC dc, const RECT& window) {
  CaptionLayout c = LayOutCaption(root);
  auto place = [&](RECT r) {
    OffsetRect(&r, window.left, window.top);
    FillSolid(dc, r, GetSysColor(COLOR_BTNFACE));
    Raised(dc, r);
    return r;
  };
  if (Has(c.close)) {
    RECT x = place(c.close);
    Text(dc, x, "x", DT_SINGLELINE | DT_CENTER | DT_VCENTER, RGB(0, 0, 0));
  }
  if (Has(c.maximize)) {
    WPARAM cmd = BoxCommand(root, true);
    Glyph(dc, place(c.maximize), IsZoomed(root) ? SC_RESTORE : SC_MAXIMIZE, cmd != 0);
  }
  if (Has(c.minimize)) {
    WPARAM cmd = BoxCommand(root, false);
    Glyph(dc, place(c.minimize), IsIconic(root) ? SC_RESTORE : SC_MINIMIZE, cmd != 0);
  }
}

}  // namespace tqv::ui::detail
