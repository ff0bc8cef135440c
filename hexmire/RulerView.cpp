/*
 * Provides the window classes of the two rulers and their corner pane, how they are drawn and how
 * a person drags a ruler's cursors. OnDraw reads the plot model held by the shared view state and
 * draws the background, the ticks at the grid step with spaced labels, half ticks and the two
 * cursor marks. The button handlers capture the mouse, and each move with the button held writes a
 * cursor value straight into the plot model. The button release then repaints the ruler and the
 * plot view. DrawPaneAt places a pane's drawing at an offset of an image, for the rulers and the
 * plot view alike.
 */
#include "hexmire/RulerView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "hexmire/Numbers.h"
#include "hexmire/PlotArea.h"
#include "hexmire/Resources.h"
#include "platform/gdi/record.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

constexpr const char* kRulerClass = "HexmireRuler";
constexpr const char* kCornerClass = "HexmireRulerCorner";
constexpr UINT kByteAlignWindow = 0x2000;  // CS_BYTEALIGNWINDOW

bool InClient(HWND hwnd, POINT p) {
  RECT c;
  GetClientRect(hwnd, &c);
  return PtInRect(&c, p) != FALSE;
}

// A drag mark: a frame of the given thickness, drawn over the window.
void DrawDragFrame(HWND hwnd, const RECT& r, int thickness) {
  HDC dc = GetDC(hwnd);
  HBRUSH brush = CreateSolidBrush(RGB(128, 128, 128));
  for (int i = 0; i < thickness; ++i) {
    RECT f{r.left + i, r.top + i, r.right - i, r.bottom - i};
    if (f.right > f.left && f.bottom > f.top) FrameRect(dc, &f, brush);
  }
  DeleteObject(brush);
  ReleaseDC(hwnd, dc);
}

}  // namespace

void DrawPaneAt(HWND pane, HDC hdc, int x, int y, bool clip, const std::function<void(HDC)>& draw) {
  InvalidateRect(pane, nullptr, FALSE);
  // A negative window origin moves the pane's point (0, 0) to (x, y) of the image, so the pane
  // draws with its own coordinates.
  SetWindowOrgEx(hdc, -x, -y, nullptr);
  if (clip) {
    RECT c;
    GetClientRect(pane, &c);
    POINT corners[2] = {{c.left, c.top}, {c.right, c.bottom}};
    // Clip regions are in device units, so the client corners are mapped through the offset origin
    // first.
    LPtoDP(hdc, corners, 2);
    HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    SelectClipRgn(hdc, clip);
    // SelectClipRgn keeps a copy of the region, so it can be deleted here while the clipping stays
    // in force until it is reset after draw.
    DeleteObject(clip);
  }
  draw(hdc);
  SelectClipRgn(hdc, nullptr);
}

void CRulerView::RegisterClasses() {
  RegisterClass(kRulerClass, kByteAlignWindow | CS_DBLCLKS, nullptr, CreateSolidBrush(GetSysColor(COLOR_MENU)));
  RegisterClass(kCornerClass, kByteAlignWindow | CS_DBLCLKS, nullptr, CreateSolidBrush(GetSysColor(COLOR_MENU)));
}

bool CRulerView::CreateView(HWND parent, int id, const RECT& place) {
  return Create(0, kRulerClass, "", WS_CHILD | WS_VISIBLE, place, parent,
                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)));
}

bool CRulerView::CursorsOn() const { return m_horizontal ? Plot().m_rCursorsOn != 0 : Plot().m_xCursorsOn != 0; }

double CRulerView::WorldOf(POINT p) const {
  const CVD& plot = Plot();
  // The vertical axis grows upwards. With m_originY = 200 and m_scale = 20, y = 160 gives (200 -
  // 160) / 20 = 2.
  return m_horizontal ? (p.x - plot.m_originX) / plot.m_scale : (plot.m_originY - p.y) / plot.m_scale;
}

int CRulerView::DeviceOf(double value) const {
  POINT p = m_horizontal ? Plot().ToDevice(value, 0) : Plot().ToDevice(0, value);
  return m_horizontal ? p.x : p.y;
}

void CRulerView::OnDraw(HDC hdc, bool screen) {
  CVD& plot = Plot();
  int oldMode = screen ? SetMapMode(hdc, MM_TEXT) : 0;
  RECT client;
  GetClientRect(m_hWnd, &client);
  int W = plot.m_viewWidth, H = plot.m_viewHeight;
  HPEN penA = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOWTEXT));
  HPEN penB = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_WINDOW));
  HBRUSH brush = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  HFONT font = m_horizontal ? CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman")
                            : CreateFontA(12, 0, 900, 900, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  HGDIOBJ oldPen = SelectObject(hdc, penB);
  HGDIOBJ oldBrush = SelectObject(hdc, brush);
  HGDIOBJ oldFont = SelectObject(hdc, font);
  UINT oldAlign = SetTextAlign(hdc, TA_BOTTOM | TA_RIGHT);
  int oldBk = SetBkMode(hdc, TRANSPARENT);

  // The ruler runs as long as the plot view along its axis, so its ticks line up with the plot's
  // grid. It keeps its own client size across the axis.
  int w = m_horizontal ? W : client.right;
  int h = m_horizontal ? client.bottom : H;
  Rectangle(hdc, 0, 0, w - 1, h - 1);
  SelectObject(hdc, penA);
  if (m_horizontal) {
    MoveToEx(hdc, W, 0, nullptr);
    LineTo(hdc, W, h);
  } else {
    MoveToEx(hdc, 0, H, nullptr);
    LineTo(hdc, w, H);
  }
  if (screen && m_horizontal) {
    // Runs before m_gridStep is read below, and only when drawing for the screen.
    m_view.MakeNiceStep(W);
  }
  double step = plot.m_gridStep;
  double scale = plot.m_scale;
  // minimum and maximum are the world values at the two ends of the visible axis.
  double minimum = m_horizontal ? -plot.m_originX / scale : (plot.m_originY - H) / scale;
  double maximum = m_horizontal ? (W - plot.m_originX) / scale : plot.m_originY / scale;
  if (step > 0 && std::isfinite(minimum) && std::isfinite(maximum)) {
    // trunc goes towards zero. With minimum = 2.3 and step = 1, t0 = 2, which lies before the axis
    // and is skipped by the range test. With minimum = -2.3, t0 = -2.
    double t0 = step * std::trunc(minimum / step);
    double previous = t0;
    // Where the letters of the last label drawn end along the axis: their
    // right edge on the horizontal ruler, their top on the vertical one
    // (labels go upwards).
    int lastLabel = m_horizontal ? std::numeric_limits<int>::min() : std::numeric_limits<int>::max();
    // Stops after the first tick past maximum. It is capped at 100000 ticks for a very small step
    // against a wide range.
    for (int i = 0; t0 < maximum && (i == 0 || previous < maximum) && i < 100000; ++i) {
      double t = t0 + i * step;
      previous = t;
      if (t < minimum || t > maximum) continue;
      std::string label = tqv::text::Format("%g", t);
      double half = t - step / 2;
      // A label ends at its tick. One that would then begin before the
      // ruler's start (the first of an axis that starts just before a tick)
      // begins just after its tick instead, so that its sign and every
      // digit show, on the screen and on the composed page alike. A label
      // whose letters would come closer to those of the one before it than
      // ScaleLabelGap (a digit's width before a minus sign) is left out;
      // its tick stays.
      const int room = tqv::gdi::TextRoom(hdc, label);
      const int inked = tqv::gdi::DrawnTextExtent(hdc, label);  // the letters, right aligned in the room
      const int gap = tqv::gdi::ScaleLabelGap(hdc, label);
      if (m_horizontal) {
        int x = RoundPixel(t * scale + plot.m_originX);
        MoveToEx(hdc, x, 0, nullptr);
        LineTo(hdc, x, h);
        // A label normally ends one pixel left of its tick. With x = 5 and room = 20, 5 - 1 - 20 <
        // 0, so it ends at 27 and its room spans 7..27, right of the tick.
        const int end = x - 1 - room < 0 ? x + 2 + room : x - 1;
        // lastLabel starts at the smallest int, so the first label in range is always drawn.
        if (end - inked - gap >= lastLabel) {
          TextOutA(hdc, end, h - 1, label.c_str(), static_cast<int>(label.size()));
          lastLabel = end;
        }
        int xh = RoundPixel(half * scale + plot.m_originX);
        if (xh >= 0 && xh < w) {
          MoveToEx(hdc, xh, 3 * h / 4, nullptr);
          LineTo(hdc, xh, h);
        }
      } else {
        int y = RoundPixel(plot.m_originY - t * scale);
        MoveToEx(hdc, 0, y, nullptr);
        LineTo(hdc, w, y);
        // Turned, it runs up to just below its tick; at the ruler's end it
        // runs up to just above it.
        const int top = y + 2 + room > h ? y - 2 - room : y + 2;
        // Labels move up the ruler as t grows, so a label is drawn only when it stays at least gap
        // below the top of the one before.
        if (top + inked + gap <= lastLabel) {
          TextOutA(hdc, w - 1, top, label.c_str(), static_cast<int>(label.size()));
          lastLabel = top;
        }
        int yh = RoundPixel(plot.m_originY - half * scale);
        if (yh >= 0 && yh < h) {
          MoveToEx(hdc, 3 * w / 4, yh, nullptr);
          LineTo(hdc, w, yh);
        }
      }
    }
  }
  if (CursorsOn()) {
    // The horizontal ruler shows the R cursors and the vertical one the X cursors, two values
    // each.
    const double* values = m_horizontal ? plot.m_rCursor : plot.m_xCursor;
    for (int k = 0; k < 2; ++k) {
      SelectObject(hdc, plot.m_cursorPens[k]);
      int p = DeviceOf(values[k]);
      if (m_horizontal && InClient(m_hWnd, POINT{p, 0})) {
        MoveToEx(hdc, p, 0, nullptr);
        LineTo(hdc, p, client.bottom);
      } else if (!m_horizontal && InClient(m_hWnd, POINT{0, p})) {
        MoveToEx(hdc, 0, p, nullptr);
        LineTo(hdc, client.right, p);
      }
    }
  }
  SelectObject(hdc, oldPen);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldFont);
  SetTextAlign(hdc, oldAlign);
  SetBkMode(hdc, oldBk);
  DeleteObject(penA);
  DeleteObject(penB);
  DeleteObject(brush);
  DeleteObject(font);
  if (screen) SetMapMode(hdc, oldMode);
}

void CRulerView::DrawAt(HDC hdc, int x, int y) {
  bool printing = m_view.m_printing;
  DrawPaneAt(m_hWnd, hdc, x, y, m_state.m_clip == 1, [&](HDC d) { OnDraw(d, !printing); });
}

void CRulerView::OnButtonDown(POINT p) {
  if (!CursorsOn()) return;
  m_grabbed = -1;
  const CVD& plot = Plot();
  double at = WorldOf(p);
  const double* values = m_horizontal ? plot.m_rCursor : plot.m_xCursor;
  for (int k = 0; k < 2; ++k) {
    // The grab distance is 5 pixels turned into world units: with m_scale = 20 a cursor within
    // 0.25 of the click is taken. The first match wins.
    if (std::fabs(at - values[k]) < 5 / plot.m_scale) {
      m_grabbed = k;
      break;
    }
  }
  // The mouse is captured even when no cursor was grabbed. Moves after this arrive outside the
  // ruler too.
  SetCapture(m_hWnd);
  SetCursor(ViewCursor(res::kDragCursor));
  m_lastDrag = RECT{};
}

void CRulerView::OnMouseMove(WPARAM keys, POINT p) {
  if (!CursorsOn()) return;
  CVD& plot = Plot();
  RECT c;
  GetClientRect(m_hWnd, &c);
  POINT q{std::clamp(p.x, c.left, c.right), std::clamp(p.y, c.top, c.bottom)};
  if ((keys & MK_LBUTTON) && m_grabbed >= 0) {
    // A point clamped to the client area moves the system cursor back onto the ruler, so the
    // pointer and the mark stay together.
    if (q.x != p.x || q.y != p.y) {
      POINT screen = q;
      ClientToScreen(m_hWnd, &screen);
      SetCursorPos(screen.x, screen.y);
    }
    double* values = m_horizontal ? plot.m_rCursor : plot.m_xCursor;
    values[m_grabbed] = WorldOf(q);
    int d = DeviceOf(values[m_grabbed]);
    RECT mark = m_horizontal ? RECT{d - 1, 0, d + 1, 16} : RECT{0, d - 1, 16, d + 1};
    // The earlier drag frames are drawn straight onto the window. Invalidating the ruler repaints
    // it over the last mark before the new one goes on.
    if (!IsRectEmpty(&m_lastDrag)) InvalidateRect(m_hWnd, nullptr, FALSE);
    DrawDragFrame(m_hWnd, mark, 2);
    RECT pc;
    GetClientRect(m_view.m_hWnd, &pc);
    // An echo of the mark runs across the whole plot view, one pixel wide.
    RECT echo = m_horizontal ? RECT{d - 1, 0, d + 1, pc.bottom} : RECT{0, d - 1, pc.right, d + 1};
    DrawDragFrame(m_view.m_hWnd, echo, 1);
    m_lastDrag = mark;
    return;
  }
  const double* values = m_horizontal ? plot.m_rCursor : plot.m_xCursor;
  bool near = false;
  for (int k = 0; k < 2; ++k) near = near || std::fabs(WorldOf(p) - values[k]) < 5 / plot.m_scale;
  SetCursor(near ? ViewCursor(res::kOverCursor) : LoadCursorA(nullptr, IDC_ARROW));
  // Any move with the button up ends a grab, so dragging needs a new button press on a cursor.
  m_grabbed = -1;
}

void CRulerView::OnButtonUp() {
  if (!CursorsOn()) return;
  // A release with nothing grabbed only clears m_grabbed. After a drag both panes are repainted,
  // and the new cursor value shows in them.
  if (m_grabbed >= 0) {
    ReleaseCapture();
    m_lastDrag = RECT{};
    SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    InvalidateRect(m_hWnd, nullptr, FALSE);
    InvalidateRect(m_view.m_hWnd, nullptr, FALSE);
  }
  m_grabbed = -1;
}

LRESULT CRulerView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(m_hWnd, &ps);
      OnDraw(hdc, true);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN: OnButtonDown(PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(wParam, PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnButtonUp(); return 0;
    default: return Default(msg, wParam, lParam);
  }
}

bool CRulerCornerView::CreateView(HWND parent, int id, const RECT& place) {
  return Create(0, kCornerClass, "", WS_CHILD | WS_VISIBLE, place, parent,
                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)));
}

void CRulerCornerView::OnDraw(HDC hdc) {
  RECT c;
  GetClientRect(m_hWnd, &c);
  FillRect(hdc, &c, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

void CRulerCornerView::DrawAt(HDC hdc, int x, int y) {
  DrawPaneAt(m_hWnd, hdc, x, y, m_state.m_clip == 1, [&](HDC d) { OnDraw(d); });
}

LRESULT CRulerCornerView::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(m_hWnd, &ps);
    OnDraw(hdc);
    EndPaint(m_hWnd, &ps);
    return 0;
  }
  return Default(msg, wParam, lParam);
}

}  // namespace hexmire
