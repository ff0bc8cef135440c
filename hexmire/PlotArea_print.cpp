// The plot view's output: printing one page, the page composition shared
// with the preview, the plot and the legend drawn into an image, and the
// printing form of the grid step.
#include <algorithm>
#include <cmath>

#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/Numbers.h"
#include "hexmire/PlotArea.h"
#include "hexmire/PlotDrawing.h"
#include "hexmire/PrintPreview.h"
#include "hexmire/Resources.h"
#include "hexmire/RulerView.h"
#include "platform/print/print.h"
#include "platform/ui/common_dialogs.h"

namespace hexmire {
namespace {

// Paints a white rectangle; an empty or negative width or height paints nothing.
void White(HDC hdc, int x, int y, int w, int h) {
  if (w <= 0 || h <= 0) return;
  RECT r{x, y, x + w, y + h};
  FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
}

}  // namespace

// Asks for a printer with the application's stored device mode and names. The dialog returns a
// printer context, and one document is printed on it, with OnPrint composing each page.
void CPlotArea::OnPrintCommand() {
  PageSetup& ps = m_state.m_pageSetup;
  PRINTDLGA pd;
  pd.hwndOwner = Frame().FrameWindow();
  pd.hDevMode = ps.devMode;
  pd.hDevNames = ps.devNames;
  pd.Flags = PD_NOSELECTION | PD_NOPAGENUMS | PD_USEDEVMODECOPIESANDCOLLATE | PD_HIDEPRINTTOFILE | PD_RETURNDC;
  const BOOL ok = PrintDlgA(&pd);
  // The dialog hands back new device mode and names (the ones given are
  // freed): they are the application's printer from now on.
  ps.devMode = pd.hDevMode;
  ps.devNames = pd.hDevNames;
  if (!ok) return;
  HDC dc = pd.hDC;
  if (!dc) return;
  std::string name = OwnText(text::kAppName);
  DOCINFOA doc;
  doc.lpszDocName = name.c_str();
  if (StartDocA(dc, &doc) <= 0) {
    DeleteDC(dc);
    return;
  }
  PrintInfo info;
  info.drawRect = RECT{0, 0, GetDeviceCaps(dc, HORZRES), GetDeviceCaps(dc, VERTRES)};
  info.lastPage = 0xFFFF;  // OnPrint tells how many there are (one)
  bool failed = false;
  // OnPrint sets lastPage to 1, so the loop ends after the first page. A failing EndPage aborts
  // the document instead of ending it.
  for (info.currentPage = 1; info.currentPage <= info.lastPage; ++info.currentPage) {
    StartPage(dc);
    OnPrint(dc, info);
    if (EndPage(dc) <= 0) {
      failed = true;
      break;
    }
  }
  if (failed) AbortDoc(dc);
  else EndDoc(dc);
  DeleteDC(dc);
}

bool CPlotArea::PreviewOpen() const { return m_preview && m_preview->IsOpen(); }

// A second request brings the main window forward instead of opening another preview. The preview
// paints by calling OnPrint with its own drawing rectangle, and a preview that fails to open is
// dropped.
void CPlotArea::OnPrintPreview() {
  if (PreviewOpen()) {
    SetForegroundWindow(m_state.MainWindow());
    SetFocus(m_state.MainWindow());
    return;
  }
  m_preview = std::make_unique<CPreviewFrame>();
  HWND self = m_hWnd;
  auto paint = [this](HDC hdc, const RECT& drawRect) {
    PrintInfo info;
    info.drawRect = drawRect;
    OnPrint(hdc, info);
  };
  // The view ends the preview once the preview's own message is done.
  auto closeAsked = [self] { PostMessageA(self, kMsgEndPreview, 0, 0); };
  if (!m_preview->Open(m_state, paint, closeAsked)) m_preview.reset();
}

// This is called on kMsgEndPreview, which the preview posts when asked to close: End runs first,
// and then the frame is freed.
void CPlotArea::EndPreview() {
  if (!m_preview) return;
  m_preview->End();
  m_preview.reset();
}

// For n from 20 down to 4, takes the screen step for n cells. The step's length in pixels (step ×
// s0) is rounded down to a whole number of units, and the scale that gives exactly that length
// becomes the candidate. Example: s0 10, step 5 and unit 12 give 50 pixels, then 4 units, so the
// candidate is 48 / 5 = 9.6. The candidate closest to s0, with its distance divided by n, wins.
void CPlotArea::MakeNicePrintStep(HDC hdc, int imageWidth, double pageFraction) {
  CVD& plot = Plot();
  RECT c;
  GetClientRect(m_hWnd, &c);
  const double s0 = plot.m_scale;
  const double unit = GetDeviceCaps(hdc, LOGPIXELSX) * 0.3956692913385826 / pageFraction * imageWidth /
                      std::max(1, GetDeviceCaps(hdc, HORZRES));
  double best = 1000000, bestStep = 0;
  int bestN = 1;
  bool found = false;
  for (int n = 20; n >= 4; --n) {
    double step = NiceStep(c.right, s0, n);
    double candidate = std::floor(step * s0 / unit) * unit / (step * s0) * s0;
    // The candidate is put into m_scale because VS() works on the current scale; a nonzero result
    // rejects the candidate.
    plot.m_scale = candidate;
    bool clamped = plot.VS() != 0;
    if (candidate > 0 && !clamped && std::fabs(candidate - s0) / n < std::fabs(best - s0) / bestN) {
      best = candidate;
      bestN = n;
      bestStep = step;
      found = true;
    }
  }
  if (!found) {
    // No candidate needed no clamping: the saved scale and the screen step.
    plot.m_scale = s0;
    MakeNiceStep(c.right);
    return;
  }
  plot.m_scale = best;
  plot.m_gridStep = bestStep;
  // The origin is rescaled about the client centre, so the ohm value under the centre stays under
  // it at the new scale.
  double k = best / s0;
  plot.m_originX = TruncToInt((plot.m_originX - c.right / 2 * (1 - s0 / best)) * k);
  plot.m_originY = TruncToInt((plot.m_originY - c.bottom / 2 * (1 - s0 / best)) * k);
}

// Draws the whole view at (x, y), clipped only when m_clip is 1. It then adds a black left and top
// edge and the impedance unit in the top-left corner.
void CPlotArea::DrawPlotAt(HDC hdc, int x, int y) {
  RECT c;
  GetClientRect(m_hWnd, &c);
  DrawPaneAt(m_hWnd, hdc, x, y, m_state.m_clip == 1, [&](HDC d) {
    OnDraw(d);
    HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
    HGDIOBJ old = SelectObject(d, black);
    MoveToEx(d, 0, c.bottom, nullptr);
    LineTo(d, 0, 0);
    LineTo(d, c.right, 0);
    SelectObject(d, old);
    DeleteObject(black);
    std::string unit =
        "[" + GetText((Plot().m_displayFlags & kPerLoop) ? text::kOhmsPerLoop : text::kOhmsPerPhase) + "]";
    TextOutA(d, 1, 1, unit.c_str(), static_cast<int>(unit.size()));
  });
}

// Moves the window origin so that the legend's (0, 0) lands at (x, y). Beside the plot (position
// 0), the area is m_legendWidth wide and the view's height; below it, the area is the view's width
// and the given height.
void CPlotArea::DrawLegendAt(HDC hdc, int x, int y, int height) {
  CVD& plot = Plot();
  RECT c;
  GetClientRect(m_hWnd, &c);
  SetWindowOrgEx(hdc, -x, -y, nullptr);
  RECT area = plot.m_legendPosition == 0 ? RECT{0, 0, m_legendWidth, c.bottom} : RECT{0, 0, c.right, height};
  // The clip region is in device units, so the logical corners are converted first.
  if (m_state.m_clip == 1) {
    POINT corners[2] = {{area.left, area.top}, {area.right, area.bottom}};
    LPtoDP(hdc, corners, 2);
    HRGN clip = CreateRectRgn(corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    SelectClipRgn(hdc, clip);
    DeleteObject(clip);
  }
  FillRect(hdc, &area, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = CreateFontA(14, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  HGDIOBJ oldFont = SelectObject(hdc, font);
  HGDIOBJ oldPen = GetCurrentObject(hdc, OBJ_PEN);
  int top = 0;
  // Rows stop once top passes the area's bottom. Each row holds a 30-unit sample of the pen and
  // the word-wrapped label, and DrawTextA's returned height moves top down.
  for (int i = 0; i < plot.m_figures.GetSize() && top < area.bottom; ++i) {
    const CFigure* f = plot.m_figures.GetAt(i);
    if (!f->m_visible || !plot.IsFigureShown(f)) continue;
    const CZone* zone = Settings().FindZone(f->ZoneName());
    // Figures whose zone is missing or inactive get no row.
    if (!zone || !zone->IsActive()) continue;
    HPEN pen = CreatePen(f->m_style, m_printing ? f->m_width - 1 : f->m_width, f->m_colour);
    SelectObject(hdc, pen);
    MoveToEx(hdc, 5, top + 5, nullptr);
    LineTo(hdc, 35, top + 5);
    SelectObject(hdc, oldPen);
    DeleteObject(pen);
    std::string label = FigureLegendText(*f, Settings());
    RECT box{40, top, m_legendWidth - 40, top + 50};
    top += DrawTextA(hdc, label.c_str(), -1, &box, DT_WORDBREAK | DT_LEFT | DT_NOPREFIX | DT_EXPANDTABS);
  }
  SelectObject(hdc, oldFont);
  DeleteObject(font);
  // Removing the clip region keeps later drawing on this context unclipped.
  SelectClipRgn(hdc, nullptr);
}

// Composes one page from the view's own layout, with 16 units of ruler on top and at the left. The
// layout is scaled to fit the drawing rectangle at the page's aspect ratio, and the plot, rulers,
// legend and frame are drawn into it. The screen's scale, origin, grid step and clip flag are
// saved and put back afterwards.
void CPlotArea::OnPrint(HDC hdc, PrintInfo& info) {
  CVD& plot = Plot();
  ViewState& app = m_state;
  const double savedScale = plot.m_scale, savedStep = plot.m_gridStep;
  const int savedX = plot.m_originX, savedY = plot.m_originY;
  m_printing = true;
  info.lastPage = 1;

  const RECT page = info.drawRect;
  RECT r = page;
  const int w0 = page.right - page.left, h0 = page.bottom - page.top;
  const PageSetup& ps = app.m_pageSetup;
  // Each margin beyond the printer's minimum shrinks the rectangle in proportion to the paper
  // size. Example: w0 4800, paper width 21000, left margin 2500 and minimum 500 give 2000 × 4800 /
  // 21000 = 457 pixels.
  if (ps.paperSize.x > 0 && ps.paperSize.y > 0) {
    r.left += (ps.margins.left - ps.minMargins.left) * w0 / ps.paperSize.x;
    r.top += (ps.margins.top - ps.minMargins.top) * h0 / ps.paperSize.y;
    r.right -= (ps.margins.right - ps.minMargins.right) * w0 / ps.paperSize.x;
    r.bottom -= (ps.margins.bottom - ps.minMargins.bottom) * h0 / ps.paperSize.y;
  }
  const int rw = r.right - r.left, rh = r.bottom - r.top;
  if (rw <= 0 || rh <= 0) {
    // The margins leave nothing to draw on: the page stays empty, and says so.
    m_printing = false;
    LogFailure("CPlotArea::OnPrint", "the page margins leave no drawing area");
    MessageBox(GetText(text::kNoDrawingArea), MB_OK | MB_ICONWARNING);
    return;
  }

  HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  HGDIOBJ oldFont = SelectObject(hdc, font);
  SetTextAlign(hdc, TA_LEFT);
  SetBkMode(hdc, TRANSPARENT);

  RECT c;
  GetClientRect(m_hWnd, &c);
  const int W = c.right, H = c.bottom;
  const bool legend = plot.m_legendInOutput != 0;
  const bool beside = plot.m_legendPosition == 0;
  // The image is the view plus the rulers, widened by the legend when it sits beside the view.
  // When the legend sits below, the image is at least as wide as the legend.
  int iw = W + 16 + (legend && beside ? m_legendWidth : 0);
  const int ih = H + 16;
  if (legend && !beside) iw = std::max(iw, m_legendWidth);

  // The image is fitted to the page's aspect ratio. Example: rw 4000 and rh 6000 give e = 1.5, and
  // iw 816 gives f = 1224. Since ih 616 is less than 1224, lh = 1224 and lw = 816.
  const double e = static_cast<double>(rh) / rw;
  const double f = e * iw;
  int lw, lh;
  if (ih >= f) {
    lh = ih;
    lw = TruncToInt(ih / e);
  } else {
    lh = TruncToInt(f);
    lw = iw;
  }
  const int horzRes = GetDeviceCaps(hdc, HORZRES), vertRes = GetDeviceCaps(hdc, VERTRES);
  // With the anisotropic mapping, lw logical units span rw device pixels across, and lh units span
  // rh pixels down.
  SetMapMode(hdc, MM_ANISOTROPIC);
  SetWindowExtEx(hdc, static_cast<int>(static_cast<long long>(horzRes) * lw / rw),
                 static_cast<int>(static_cast<long long>(vertRes) * lh / rh), nullptr);
  SetViewportExtEx(hdc, horzRes, vertRes, nullptr);

  const double s = static_cast<double>(lw) / rw, t = static_cast<double>(lh) / rh;
  // ox and oy are the margins in logical units; u and v reach from the drawing rectangle's corner
  // to the page's far edges.
  const int ox = TruncToInt(s * r.left), oy = TruncToInt(t * r.top);
  const int u = TruncToInt(s * (page.right - r.left)), v = TruncToInt(t * (page.bottom - r.top));

  MakeNicePrintStep(hdc, iw, static_cast<double>(rw) / w0);
  app.m_clip = 0;
  DrawPlotAt(hdc, ox + 16, oy + 16);

  SetWindowOrgEx(hdc, -ox, -oy, nullptr);
  const int plotWidth = W + 16;
  // Everything outside the plot-and-ruler rectangle is painted white: below ih, right of the plot,
  // and left of and above the drawing rectangle.
  White(hdc, -ox, ih, u, v - ih);
  White(hdc, plotWidth, 0, u - plotWidth, v);
  White(hdc, -ox, -oy, ox, oy + v);
  White(hdc, -ox, -oy, u + ox, oy);

  m_rulers.top->DrawAt(hdc, ox + 16, oy);
  m_rulers.left->DrawAt(hdc, ox, oy + 16);
  m_rulers.corner->DrawAt(hdc, ox, oy);
  // The origin is set again after the rulers, so the strip below and the legend are placed from
  // the same origin.
  SetWindowOrgEx(hdc, -ox, -oy, nullptr);
  White(hdc, -ox, ih, u + ox, v - ih);

  if (legend) {
    int savedWidth = m_legendWidth;
    // A legend below the plot takes the full image width; the saved width is put back after
    // drawing.
    if (!beside) m_legendWidth = W + 16;
    DrawLegendAt(hdc, beside ? W + 16 + ox + 16 : ox + 16, beside ? oy + 16 : ih + oy + 16, v - ih);
    m_legendWidth = savedWidth;
  }

  SetWindowOrgEx(hdc, -ox, -oy, nullptr);
  // A black frame is drawn around the plot and its rulers, from (0, 0) to (W + 16, ih).
  HPEN black = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(hdc, black);
  MoveToEx(hdc, 0, 0, nullptr);
  LineTo(hdc, 0, ih);
  LineTo(hdc, W + 16, ih);
  LineTo(hdc, W + 16, 0);
  LineTo(hdc, 0, 0);
  SelectObject(hdc, oldPen);
  DeleteObject(black);
  SelectObject(hdc, oldFont);
  DeleteObject(font);

  // Restoring these leaves the screen view unchanged by printing; clipping is turned back on for
  // on-screen images.
  plot.m_scale = savedScale;
  plot.m_originX = savedX;
  plot.m_originY = savedY;
  plot.m_gridStep = savedStep;
  app.m_clip = 1;
  m_printing = false;
}

}  // namespace hexmire
