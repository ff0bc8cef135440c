// The plot view's window: creation, resizing, zoom and pan with the left
// button, the full plot, and the commands the view takes.
#include "hexmire/PlotArea.h"

#include <algorithm>
#include <cmath>

#include "hexmire/Numbers.h"
#include "hexmire/PrintPreview.h"
#include "hexmire/Resources.h"
#include "platform/text/numbers.h"

namespace hexmire {
namespace {

constexpr const char* kPlotClass = "HexmirePlotArea";

RECT Normalized(const RECT& r) {
  return RECT{std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
              std::max(r.top, r.bottom)};
}

}  // namespace

// The view keeps references to the shared view state and the frame services, so both must outlive
// it.
CPlotArea::CPlotArea(ViewState& state, FrameServices& frame) : m_state(state), m_frame(frame) {}

CPlotArea::~CPlotArea() { m_preview.reset(); }

void CPlotArea::RegisterClass() {
  CWindow::RegisterClass(kPlotClass, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW, LoadCursorA(nullptr, IDC_ARROW),
                         GetSysColorBrush(COLOR_WINDOW));
}

bool CPlotArea::CreateView(HWND parent, int id, const RECT& place) {
  return Create(WS_EX_CLIENTEDGE, kPlotClass, "", WS_CHILD | WS_VISIBLE, place, parent,
                reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)));
}

void CPlotArea::OnInitialUpdate() {
  RECT c;
  GetClientRect(m_hWnd, &c);
  // The origin starts at the client centre, so world point (0,0) is drawn in the middle.
  Plot().m_originX = c.right / 2;
  Plot().m_originY = c.bottom / 2;
}

void CPlotArea::OnSize(int cx, int cy) {
  CVD& plot = Plot();
  int vw = plot.m_viewWidth, vh = plot.m_viewHeight;
  // With no earlier size stored, only the limits are applied. Sizes of 100 pixels or less in
  // either direction keep the scale and origin, though the new size is still recorded.
  if (vw < 1 || vh < 1) {
    plot.VS();
  } else if (cx > 100 && cy > 100) {
    // The world point at the centre of the old client stays at the centre.
    double old = plot.m_scale;
    // The scale follows the smaller growth ratio. Going from 400x300 to 800x600 gives f = 2, so a
    // scale of 2 becomes 4, and the origin is then moved so the old centre's world point sits at
    // the new centre.
    double f = std::min(static_cast<double>(cx) / vw, static_cast<double>(cy) / vh);
    plot.m_scale = old * f;
    plot.VS();
    double now = plot.m_scale;
    plot.m_originX = RoundPixel(cx / 2 - (vw - 2.0 * plot.m_originX) / old * 0.5 * now);
    plot.m_originY = RoundPixel((2.0 * plot.m_originY - vh) / old * 0.5 * now + cy / 2);
  }
  plot.m_viewWidth = cx;
  plot.m_viewHeight = cy;
  Frame().Redraw();
}

void CPlotArea::OnLButtonDown(WPARAM keys, POINT p) {
  m_buttonUpDone = false;
  m_panning = false;
  m_anchor = m_current = p;
  WPARAM held = keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
  // Only the exact button and key combinations count. Left alone starts a zoom rectangle, left
  // with Ctrl starts a pan, and any other combination captures nothing.
  if (held == MK_LBUTTON) {
    SetCapture(m_hWnd);
  } else if (held == (MK_LBUTTON | MK_CONTROL)) {
    SetCapture(m_hWnd);
    SetCursor(ViewCursor(res::kPanCursor));
    // The zoom state is pushed once, when the pan starts, so Undo returns to the view from before
    // the pan, and OnLButtonUp does not push it again.
    Plot().PushZoom();
    m_panning = true;
  }
}

void CPlotArea::DrawDragRect(const RECT& rect) {
  HDC dc = GetDC(m_hWnd);
  RECT r = Normalized(rect);
  // A side under 21 pixels is drawn in green, matching OnLButtonUp, which only zooms when both
  // sides exceed 20.
  bool small = r.right - r.left < 21 || r.bottom - r.top < 21;
  HBRUSH brush = small ? CreateSolidBrush(RGB(0, 255, 0)) : CreateHatchBrush(HS_DIAGCROSS, RGB(128, 128, 128));
  FrameRect(dc, &r, brush);
  DeleteObject(brush);
  ReleaseDC(m_hWnd, dc);
}

void CPlotArea::OnMouseMove(WPARAM keys, POINT p) {
  CVD& plot = Plot();
  // The status coordinates are world values. Y is flipped because device y grows downward.
  m_state.m_coordText = tqv::text::Format("(%.2f,%.2f)", (p.x - plot.m_originX) / plot.m_scale,
                                        (plot.m_originY - p.y) / plot.m_scale);
  if (m_buttonUpDone) return;
  WPARAM held = keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON | MK_SHIFT | MK_CONTROL);
  if (held == MK_LBUTTON) {
    m_current = p;
    RECT c;
    GetClientRect(m_hWnd, &c);
    int x2 = p.x;
    // The rectangle keeps the client's aspect ratio. On an 800x600 client with anchor (100,100)
    // and pointer (300,200), y2 = 200*600/800 + 100 = 250, and the height is used instead when the
    // width-based y2 falls short of the pointer.
    int y2 = RoundPixel(static_cast<double>(p.x - m_anchor.x) * c.bottom / std::max<LONG>(1, c.right) + m_anchor.y);
    if (y2 < p.y) {
      y2 = p.y;
      x2 = RoundPixel(static_cast<double>(p.y - m_anchor.y) * c.right / std::max<LONG>(1, c.bottom) + m_anchor.x);
    }
    // The old outline is removed by repainting the view, since the background is never erased
    // separately.
    if (!IsRectEmpty(&m_dragRect)) InvalidateRect(m_hWnd, nullptr, FALSE);
    m_dragRect = RECT{m_anchor.x, m_anchor.y, x2, y2};
    DrawDragRect(m_dragRect);
    // A plain drag cancels any pan that was in progress.
    m_panning = false;
  } else if (held == (MK_LBUTTON | MK_CONTROL) && m_panning) {
    // Panning shifts the origin by the pointer's movement since the last move, then re-anchors so
    // the next move adds only its own delta.
    plot.m_originX += p.x - m_anchor.x;
    plot.m_originY += p.y - m_anchor.y;
    m_anchor = m_current = p;
    SetRectEmpty(&m_dragRect);
    Invalidate();
  }
}

void CPlotArea::OnLButtonUp(WPARAM keys, POINT p) {
  // The flag makes sure each press is handled only once, so a second button-up before a new press
  // does nothing.
  if (m_buttonUpDone) return;
  m_buttonUpDone = true;
  double factor = 1.5;
  ReleaseCapture();
  RECT r = Normalized(m_dragRect);
  bool zoomRect = false;
  POINT corner{};
  if (r.right - r.left > 20 && r.bottom - r.top > 20) {
    RECT c;
    GetClientRect(m_hWnd, &c);
    zoomRect = true;
    // A rectangle over 20 pixels on both sides zooms by client width over rectangle width. An
    // 800-wide client and a 200-wide rectangle give a factor of 4, while Shift cancels the
    // rectangle zoom and sets the factor to 1.
    factor = static_cast<double>(c.right) / (r.right - r.left);
    corner = POINT{r.left, r.top};
    if (keys & MK_SHIFT) {
      zoomRect = false;
      factor = 1;
    }
  }
  if (!IsRectEmpty(&m_dragRect)) Invalidate();
  SetRectEmpty(&m_dragRect);
  // Without a rectangle, a click zooms by 1.5. Ctrl keeps the scale, as at the end of a pan, and
  // Shift zooms out by 1/1.5.
  if ((keys & MK_CONTROL) && !zoomRect) factor = 1;
  if ((keys & MK_SHIFT) && !zoomRect) factor = 1 / factor;
  CVD& plot = Plot();
  if (!m_panning) plot.PushZoom();
  double old = plot.m_scale;
  plot.m_scale = old * factor;
  // A nonzero result from VS means the new scale was refused, so the old scale is restored.
  if (plot.VS()) {
    plot.m_scale = old;  // beyond the limits: refused, the origin stays too
  } else {
    double now = plot.m_scale;
    if (zoomRect) {
      // The rectangle's top-left corner becomes the client's top-left corner at the new scale.
      plot.m_originX = TruncToInt((plot.m_originX - corner.x) * now / old);
      plot.m_originY = TruncToInt((plot.m_originY - corner.y) * now / old);
    } else {
      // With t = 1 - old/now, the world point under the click keeps its device position: p -
      // origin' = (p - origin) * now/old.
      double t = 1 - old / now;
      plot.m_originX = TruncToInt((plot.m_originX - p.x * t) * now / old);
      plot.m_originY = TruncToInt((plot.m_originY - p.y * t) * now / old);
    }
  }
  m_panning = false;
  Frame().Redraw();
}

void CPlotArea::OnFullPlot() {
  CVD& plot = Plot();
  if (plot.m_figures.GetSize() == 0) return;
  double minR = 0, maxX = 0, maxR = 0, minX = 0;
  plot.GetExtents(minR, maxX, maxR, minX);
  double ex = std::max(std::fabs(minR), std::fabs(maxR));
  double ey = std::max(std::fabs(maxX), std::fabs(minX));
  // When either half-extent is zero the scale would divide by zero, so nothing changes.
  if (ex == 0 || ey == 0) return;
  RECT w;
  GetWindowRect(m_hWnd, &w);
  int width = w.right - w.left, height = w.bottom - w.top;
  plot.PushZoom();
  // The larger half-extent is fitted to 40% of the window size from the centre. For a width of 800
  // and ex = 100 (height ratio larger), the scale is 3.2.
  plot.m_scale = 0.4 * std::min(width / ex, height / ey);
  plot.VS();
  plot.m_originX = width / 2;
  plot.m_originY = height / 2;
  Frame().Redraw();
}

bool CPlotArea::OnCommand(UINT id) {
  switch (id) {
    case cmd::kRefresh:
      Plot().m_legendDirty = 1;
      Frame().Redraw();
      return true;
    case cmd::kFullPlot: OnFullPlot(); return true;
    case cmd::kFormat: OnFormat(); return true;
    case cmd::kPrint: OnPrintCommand(); return true;
    case cmd::kPrintPreview: OnPrintPreview(); return true;
    case cmd::kIntersect: OnIntersectFigure(); return true;
    case cmd::kExportRio: OnExportRio(); return true;
    case cmd::kExportAll: OnExportAllRio(); return true;
    case cmd::kAuto: OnAutoLoop(); return true;
    default: break;
  }
  // The commands below act on the figure under the last hit, which may be null.
  CVD& plot = Plot();
  CFigure* figure = m_state.HitFigure();
  switch (id) {
    case cmd::kToggleFigure:
      if (figure) figure->m_visible = figure->m_visible ? 0 : 1;
      break;
    case cmd::kExcludeZone:
      if (figure && figure->m_zoneIndex >= 0 && figure->m_zoneIndex < kMaxZones) plot.m_zoneSelected[figure->m_zoneIndex] = 0;
      // Excluding a zone clears every group's shown mark, even when no figure was hit.
      for (int& shown : plot.m_groupShown) shown = 0;
      break;
    case cmd::kShowZoneFigures:
      for (int i = 0; figure && i < plot.m_figures.GetSize(); ++i)
        if (plot.m_figures.GetAt(i)->m_zoneIndex == figure->m_zoneIndex) plot.m_figures.GetAt(i)->m_visible = 1;
      break;
    default:
      if (id >= cmd::kLoopFirst && id <= cmd::kLoopLast) {
        CFault* fault = m_state.m_hitFault;
        int loop = static_cast<int>(id - cmd::kLoopFirst);
        // Loop toggles only repaint the view. They do not mark the legend dirty or go through the
        // frame's redraw.
        if (fault && loop < kLoops) fault->m_loopFlags[loop] = fault->m_loopFlags[loop] ? 0 : 1;
        Invalidate();
        return true;
      }
      return false;
  }
  plot.m_legendDirty = 1;
  Frame().Redraw();
  return true;
}

bool CPlotArea::QueryCommand(UINT id, CmdUI& ui) {
  switch (id) {
    case cmd::kExportRio:
      // Export is enabled only when a cut is set and has a name.
      ui.enabled = Plot().m_cutFlag && !Plot().m_cutName.empty();
      return true;
    case cmd::kRefresh:
    case cmd::kFullPlot:
    case cmd::kPrint:
    case cmd::kPrintPreview:
    // These ids are claimed here without changing the state passed in.
    case cmd::kExportAll: return true;
    default: return false;
  }
}

void CPlotArea::OnAutoLoop() {
  CFault* fault = m_state.m_hitFault;
  if (!fault) return;
  CVD& plot = Plot();
  int best = -1;
  double bestDistance = 0;
  // Each loop's flag is set only while its offset and visibility are queried, then cleared, so
  // after the scan every flag is 0.
  for (int loop = 0; loop < kLoops; ++loop) {
    fault->m_loopFlags[loop] = 1;
    POINT offset = fault->LoopToDevice(loop, plot.m_scale, plot.m_displayFlags);
    if (plot.IsLoopShown(fault, loop)) {
      double d = std::hypot(static_cast<double>(offset.x), static_cast<double>(offset.y));
      if (best < 0 || d < bestDistance) {
        best = loop;
        bestDistance = d;
      }
    }
    fault->m_loopFlags[loop] = 0;
  }
  // Exactly one loop ends up set: the shown loop with the shortest device offset, or loop 0 when
  // none is shown.
  fault->m_loopFlags[best < 0 ? 0 : best] = 1;
  Invalidate();
}

LRESULT CPlotArea::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC hdc = BeginPaint(m_hWnd, &ps);
      OnDraw(hdc);
      EndPaint(m_hWnd, &ps);
      return 0;
    }
    // Returning 1 skips background erasing, because OnDraw paints the whole client.
    case WM_ERASEBKGND: return 1;
    case WM_SIZE: OnSize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_LBUTTONDOWN: OnLButtonDown(wParam, PointOf(lParam)); return 0;
    case WM_MOUSEMOVE: OnMouseMove(wParam, PointOf(lParam)); return 0;
    case WM_LBUTTONUP: OnLButtonUp(wParam, PointOf(lParam)); return 0;
    // With CS_DBLCLKS, the second click arrives here instead of WM_LBUTTONDOWN. Only the done flag
    // is reset, so the following button-up uses the earlier anchor.
    case WM_LBUTTONDBLCLK: m_buttonUpDone = false; return 0;
    case WM_RBUTTONUP:
      OnRButtonUp(PointOf(lParam));
      return Default(msg, wParam, lParam);
    case WM_CONTEXTMENU: OnContextMenu(PointOf(lParam)); return 0;
    case WM_COMMAND:
      OnCommand(LOWORD(wParam));
      // The tool bar is refreshed after every view command, so its states follow any change.
      Frame().UpdateToolBar();
      return 0;
    case kMsgEndPreview: EndPreview(); return 0;
    default: return Default(msg, wParam, lParam);
  }
}

}  // namespace hexmire
