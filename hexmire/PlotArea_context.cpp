// The plot view's right click: what lies under the mouse (a fault point
// before a figure), the context menu built for it, and the Format command.
#include "hexmire/Dialogs.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/Menus.h"
#include "hexmire/PlotArea.h"
#include "hexmire/Resources.h"

namespace hexmire {

// Records in the shared state what lies under the right click, for the context menu and the Format
// command that follow. The hit figure, fault and kind are reset first, so a hit from an earlier
// click never survives a click on the background.
void CPlotArea::OnRButtonUp(POINT p) {
  m_panning = false;
  ViewState& app = m_state;
  CVD& plot = Plot();
  app.m_hitFigure = nullptr;
  app.m_hitFault = nullptr;
  app.m_hitKind = kHitBackground;
  int loop = 0;
  // A fault point is looked for only while faults are shown, and it wins over a figure at the same
  // place; FaultAt also reports, through loop, which loop's point was hit.
  CFault* fault = plot.m_faultsShown ? plot.FaultAt(p.x, p.y, loop) : nullptr;
  if (fault) {
    app.m_hitKind = kHitFault;
    app.m_hitFault = fault;
    app.m_hitLoop = loop;
  } else if (CFigure* figure = plot.FigureAt(p.x, p.y)) {
    app.m_hitKind = kHitFigure;
    app.m_hitFigure = figure;
  }
  // A drag rectangle left by the left button is dropped, with a repaint only when there was one.
  if (!IsRectEmpty(&m_dragRect)) Invalidate();
  SetRectEmpty(&m_dragRect);
}

// Opens the same menu for a figure chosen by its index rather than by a click; the hit fault is
// left as it was.
void CPlotArea::ShowContextMenu(int hitKind, int figureIndex, POINT screenPoint) {
  m_state.m_hitKind = hitKind;
  m_state.m_hitFigure = Plot().m_figures.GetAt(figureIndex);
  OnContextMenu(screenPoint);
}

void CPlotArea::OnContextMenu(POINT screen) {
  ViewState& app = m_state;
  CVD& plot = Plot();
  CFigure* figure = app.HitFigure();
  int kind = app.m_hitKind;
  // A hit whose object is gone falls back to the background menu, so figure and m_hitFault are
  // never dereferenced when null.
  if (kind == kHitFigure && !figure) kind = kHitBackground;
  if (kind == kHitFault && !app.m_hitFault) kind = kHitBackground;
  HMENU menu = CreatePopupMenu();
  std::string name;
  // The first item names the object: the background text, the figure's legend text, or the fault's
  // name followed by the name of the hit loop.
  if (kind == kHitBackground) name = GetText(text::kBackground);
  else if (kind == kHitFigure) name = FigureLegendText(*figure, Settings());
  else name = app.m_hitFault->m_name + " - " + GetText(text::kLoopNameFirst + app.m_hitLoop);
  AppendMenuA(menu, MF_STRING, cmd::kObjectName, name.c_str());
  AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(menu, MF_STRING, cmd::kFormat, GetText(text::kFormatItem).c_str());
  if (kind == kHitFigure) {
    AppendMenuA(menu, MF_STRING, cmd::kExcludeZone, GetText(text::kExcludeZone).c_str());
    AppendMenuA(menu, MF_STRING, cmd::kToggleFigure,
                GetText(figure->m_visible ? text::kExcludeFigure : text::kShowFigure).c_str());
    AppendMenuA(menu, MF_STRING, cmd::kShowZoneFigures, GetText(text::kShowZoneFigures).c_str());
    const CZone* zone = Settings().FindZone(figure->ZoneName());
    // Intersect and RIO export are offered only outside the per-phase display and for a zone with
    // shape kind 0. The figure that is already the cut (m_cutName) gets Export instead of
    // Intersect.
    if (!(plot.m_displayFlags & kPerPhase) && zone && zone->m_shapeKind == 0) {
      if (figure->m_name != plot.m_cutName)
        AppendMenuA(menu, MF_STRING, cmd::kIntersect, GetText(text::kIntersectFigure).c_str());
      else
        AppendMenuA(menu, MF_STRING, cmd::kExportRio, MenuItemText(text::kExportRioItem).c_str());
    }
  } else if (kind == kHitFault) {
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    for (int loop = 0; loop < kLoops; ++loop) {
      // Loops 0 to 2 are offered only while kShowPhE is on, and the others only while kShowPhPh is
      // on; each item is checked when that loop is shown for this fault.
      bool offered = loop < 3 ? (plot.m_displayFlags & kShowPhE) != 0 : (plot.m_displayFlags & kShowPhPh) != 0;
      if (!offered) continue;
      UINT flags = MF_STRING | (plot.IsLoopShown(app.m_hitFault, loop) ? MF_CHECKED : MF_UNCHECKED);
      AppendMenuA(menu, flags, cmd::kLoopFirst + loop, GetText(text::kLoopNameFirst + loop).c_str());
    }
    AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(menu, MF_STRING, cmd::kAuto, GetText(text::kAuto).c_str());
  }
  // Without TPM_RETURNCMD, the chosen command reaches the view as WM_COMMAND; the menu is
  // destroyed once the tracking returns.
  TrackPopupMenu(menu, TPM_RIGHTBUTTON, screen.x, screen.y, 0, m_hWnd, nullptr);
  DestroyMenu(menu);
}

void CPlotArea::ApplyFormat(int mode, COLORREF colour, int style, int width, int applyTo) {
  ViewState& app = m_state;
  CVD& plot = Plot();
  if (mode == kHitBackground) {
    plot.m_background = colour;
    // The warning fires only when every channel is below 16: RGB(15, 15, 15) masks to 0, but
    // RGB(16, 0, 0) does not.
    if ((colour & 0xF0F0F0) == 0) MessageBox(GetText(text::kTooDark), MB_OK | MB_ICONINFORMATION);
  } else if (mode == kHitFigure) {
    CFigure* hit = app.HitFigure();
    if (!hit) return;
    for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
      CFigure* f = plot.m_figures.GetAt(i);
      // With applyTo 2 every figure takes the format, with 1 every figure with the hit figure's
      // zone index takes it, and otherwise only the hit figure does. The hit figure always takes
      // it.
      bool take = applyTo == 2 || (applyTo == 1 && f->m_zoneIndex == hit->m_zoneIndex) || f == hit;
      if (!take) continue;
      f->m_colour = colour;
      f->m_style = style;
      f->m_width = width;
    }
  } else if (app.m_hitFault) {
    app.m_hitFault->m_colour = colour;
  }
}

void CPlotArea::OnFormat() {
  ViewState& app = m_state;
  CVD& plot = Plot();
  CFigure* figure = app.HitFigure();
  int kind = app.m_hitKind;
  if ((kind == kHitFigure && !figure) || (kind == kHitFault && !app.m_hitFault)) kind = kHitBackground;
  FormatValues v;
  v.mode = kind;
  int oldWidth = 0;
  if (kind == kHitBackground) {
    v.colour = plot.m_background;
  } else if (kind == kHitFigure) {
    v.colour = figure->m_colour;
    v.style = figure->m_style;
    v.width = figure->m_width;
    oldWidth = figure->m_width;
    // Width 5 is set only for the time the dialog is open; oldWidth keeps the real width so it can
    // be put back.
    figure->m_width = 5;  // stands out while the dialog is open
    Frame().Redraw();
  } else {
    v.colour = app.m_hitFault->m_colour;
  }
  // The callback applies each change made in the dialog and redraws, so the plot follows the
  // dialog while it is open.
  INT_PTR r = RunFormatDialog(Frame().FrameWindow(), v, [&](const FormatValues& preview) {
    ApplyFormat(preview.mode, preview.colour, preview.style, preview.width, preview.applyTo);
    Frame().Redraw();
  });
  // The highlight width is undone only when nothing was applied and the hit figure is still the
  // same one.
  if (kind == kHitFigure && !v.applied && app.HitFigure() == figure) {
    figure->m_width = oldWidth;
    plot.m_legendDirty = 1;
    Frame().Redraw();
  }
  if (r == IDOK) {
    ApplyFormat(v.mode, v.colour, v.style, v.width, v.applyTo);
    plot.m_legendDirty = 1;
    Frame().Redraw();
  }
  // The hit figure is cleared so that later commands do not act on it.
  app.m_hitFigure = nullptr;
}

}  // namespace hexmire
