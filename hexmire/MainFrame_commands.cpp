// The frame's commands and their states (menu 103, the tool bar and the
// accelerators), the clipboard copy included.
#include <cstring>

#include "hexmire/Dialogs.h"
#include "hexmire/HexmireHost.h"
#include "hexmire/HexmireText.h"
#include "hexmire/Legend.h"
#include "hexmire/MainFrame.h"
#include "hexmire/PlotArea.h"
#include "hexmire/PlotSplitter.h"
#include "hexmire/Resources.h"
#include "hexmire/RulerView.h"
#include "platform/memory/hglobal.h"
#include "platform/ui/clipboard_data.h"
#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace hexmire {
namespace {

bool FaultsLoaded(const CVD& plot) { return plot.m_faults.GetSize() > 0; }

bool InRange(UINT id, UINT first, UINT last) { return id >= first && id <= last; }

}  // namespace

// Returns true for every id handled here, including the two id ranges after the switch, and false
// for anything else so the caller can route it elsewhere.
bool CMainFrame::OnFrameCommand(UINT id) {
  CVD& plot = Plot();
  switch (id) {
    case cmd::kOpenFaults: OnOpenFaults(); return true;
    case cmd::kOpenConfig: OnOpenConfig(); return true;
    case cmd::kSaveConfig: OnSaveConfig(); return true;
    case cmd::kPageSetup: OnPageSetup(); return true;
    case cmd::kClipboard: CopyToClipboard(); return true;
    // Posting WM_CLOSE sends the exit through the window's normal close handling instead of
    // destroying the frame here.
    case cmd::kExit: PostMessageA(m_hWnd, WM_CLOSE, 0, 0); return true;
    case cmd::kFaultPoints:
      // The toggle only acts while faults are loaded, but the plot is redrawn either way.
      if (FaultsLoaded(plot)) plot.m_faultsShown = plot.m_faultsShown ? 0 : 1;
      Redraw();
      return true;
    case cmd::kLegend: ToggleLegend(); return true;
    case cmd::kRCursors: OnCursors(true); return true;
    case cmd::kXCursors: OnCursors(false); return true;
    case cmd::kRevoke: OnRevoke(); return true;
    case cmd::kFaultsList: OnFaultsList(); return true;
    case cmd::kPhPh: OnDisplayFlag(kShowPhPh); return true;
    case cmd::kPhE: OnDisplayFlag(kShowPhE); return true;
    case cmd::kPerLoop: OnPerLoopOrPhase(kPerLoop); return true;
    case cmd::kPerPhase: OnPerLoopOrPhase(kPerPhase); return true;
    case cmd::kToolBar:
    case cmd::kStatusBar: {
      HWND bar = id == cmd::kToolBar ? m_toolBar : m_statusBar;
      ShowWindow(bar, Shown(bar) ? SW_HIDE : SW_SHOW);
      // Layout runs after the bar is shown or hidden so the other child windows are placed again
      // around the bar's new state.
      Layout();
      return true;
    }
    case cmd::kUndo:
      plot.PopZoom();
      Redraw();
      return true;
    case cmd::kListOfZones: OnListOfZones(); return true;
    case cmd::kOptions: OnOptions(); return true;
    case cmd::kLoadZone: OnLoadZone(); return true;
    case cmd::kHelp:
    case cmd::kHelpFinder:
    case cmd::kContextHelp:
    case cmd::kDefaultHelp:
      // All four help commands share one handler, and nothing happens when no help callback is
      // set.
      if (m_help) m_help();
      return true;
    case cmd::kAbout: RunAboutDialog(m_hWnd); return true;
    default: break;
  }
  // An id in the group range becomes a zero-based group index, so kIdGroupFirst selects group 0
  // and kIdGroupFirst + 3 selects group 3.
  if (InRange(id, kIdGroupFirst, kIdGroupLast)) {
    OnGroup(static_cast<int>(id - kIdGroupFirst));
    return true;
  }
  // Setting-group ids cover exactly kMaxSets entries from kIdSettingGroupFirst, and each maps to
  // the matching index.
  if (InRange(id, kIdSettingGroupFirst, kIdSettingGroupFirst + kMaxSets - 1)) {
    OnSettingGroup(static_cast<int>(id - kIdSettingGroupFirst));
    return true;
  }
  return false;
}

bool CMainFrame::QueryFrameCommand(UINT id, CmdUI& ui) {
  const CVD& plot = Plot();
  int flags = plot.m_displayFlags;
  switch (id) {
    case cmd::kFaultPoints:
      // With no faults loaded, the item is disabled and unchecked, whatever m_faultsShown holds.
      ui.enabled = FaultsLoaded(plot);
      ui.check = plot.m_faultsShown && FaultsLoaded(plot) ? 1 : 0;
      return true;
    // The legend counts as checked only when the legend object exists, has a window and that
    // window is visible.
    case cmd::kLegend: ui.check = m_legend && m_legend->m_hWnd && IsWindowVisible(m_legend->m_hWnd) ? 1 : 0; return true;
    case cmd::kRCursors: ui.check = plot.m_rCursorsOn ? 1 : 0; return true;
    case cmd::kXCursors: ui.check = plot.m_xCursorsOn ? 1 : 0; return true;
    case cmd::kFaultsList: ui.enabled = plot.m_faultsShown && FaultsLoaded(plot); return true;
    case cmd::kPhPh: ui.check = (flags & kShowPhPh) ? 1 : 0; return true;
    case cmd::kPhE: ui.check = (flags & kShowPhE) ? 1 : 0; return true;
    // The mask 12 is read as a two-bit field, and any value other than kPerPhase checks Per Loop,
    // so exactly one of these two items is checked.
    case cmd::kPerLoop: ui.check = (flags & 12) != kPerPhase ? 1 : 0; return true;
    case cmd::kPerPhase: ui.check = (flags & 12) == kPerPhase ? 1 : 0; return true;
    case cmd::kToolBar: ui.check = Shown(m_toolBar) ? 1 : 0; return true;
    case cmd::kStatusBar: ui.check = Shown(m_statusBar) ? 1 : 0; return true;
    // Undo is enabled only while the zoom stack holds an entry for PopZoom to restore.
    case cmd::kUndo: ui.enabled = plot.m_zoom.GetSize() > 0; return true;
    default: break;
  }
  if (InRange(id, kIdGroupFirst, kIdGroupLast)) {
    int g = static_cast<int>(id - kIdGroupFirst);
    // A group item is checked from the plot's shown mark but enabled only when the settings report
    // a zone in that group.
    ui.check = plot.m_groupShown[g] ? 1 : 0;
    ui.enabled = Settings().GroupHasZone(g) != 0;
    return true;
  }
  if (InRange(id, kIdSettingGroupFirst, kIdSettingGroupFirst + kMaxSets - 1)) {
    ui.check = Settings().m_currentGroup == static_cast<int>(id - kIdSettingGroupFirst) ? 1 : 0;
    return true;
  }
  return false;
}

void CMainFrame::OnOpenFaults() {
  // The two filters are joined into one filter string. The dialog opens in the state's folder with
  // "ini" as the default extension, and both the file and its path must exist.
  std::optional<std::string> file = RunFileDialog(
      {m_hWnd, false, GetText(text::kFaultsFilter) + GetText(text::kIniFilter), GetText(text::kOpenFaultData), "ini",
       m_state.m_folder, OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST});
  if (!file) return;
  // The chosen file is kept with its folder (the dialog leaves the current
  // folder alone here).
  m_state.m_data.m_faultFile = *file;
  // The fault points are switched on only when ReadFaults reports more than zero entries. The file
  // name is recorded even when nothing was read.
  if (Settings().ReadFaults(*file) > 0) {
    Plot().m_faultsShown = 1;
    Redraw();
  }
}

void CMainFrame::OnOpenConfig() {
  // A failed read shows an error box, but the reload and redraw still run afterwards.
  if (!Settings().ReadConfig(m_state.m_folder + "\\cfg.ini"))
    MessageBox(GetText(text::kNoFiles), MB_OK | MB_ICONERROR);
  ReloadOrClose();
  Redraw();
}

void CMainFrame::OnSaveConfig() { Settings().WriteConfig(m_state.m_folder + "\\cfg.ini"); }

void CMainFrame::OnPageSetup() {
  PageSetup& ps = m_state.m_pageSetup;
  PAGESETUPDLGA psd;
  psd.hwndOwner = m_hWnd;
  // Margins and minimum margins travel in hundredths of a millimetre, and the stored values seed
  // the dialog.
  psd.Flags = PSD_MARGINS | PSD_MINMARGINS | PSD_INHUNDREDTHSOFMILLIMETERS;
  psd.rtMargin = ps.margins;
  psd.rtMinMargin = ps.minMargins;
  psd.hDevMode = ps.devMode;
  psd.hDevNames = ps.devNames;
  // On cancel the stored page setup stays untouched, and only on OK are the margins, paper size
  // and printer handles taken over.
  if (!PageSetupDlgA(&psd)) return;
  ps.margins = psd.rtMargin;
  ps.minMargins = psd.rtMinMargin;
  ps.paperSize = psd.ptPaperSize;
  m_state.TakePrinter(psd.hDevMode, psd.hDevNames);
}

void CMainFrame::OnCursors(bool resistance) {
  CVD& plot = Plot();
  // The reference points at the resistance or reactance switch, so one body handles both cursor
  // kinds.
  int& on = resistance ? plot.m_rCursorsOn : plot.m_xCursorsOn;
  on = on ? 0 : 1;
  CPlotArea* view = PlotView();
  if (on && view) {
    RECT c;
    GetClientRect(view->m_hWnd, &c);
    double* cursor = resistance ? plot.m_rCursor : plot.m_xCursor;
    int extent = resistance ? c.right : c.bottom;
    bool outside = false;
    // Each of the two cursor values is mapped to device space along its axis only. If either lands
    // before 0 or past the client extent, both cursors are re-placed.
    for (int k = 0; k < 2; ++k) {
      POINT p = plot.ToDevice(resistance ? cursor[k] : 0, resistance ? 0 : cursor[k]);
      int at = resistance ? p.x : p.y;
      if (at < 0 || at > extent) outside = true;
    }
    if (outside) {
      for (int k = 0; k < 2; ++k) {
        // The cursors are spread to one and two thirds of the extent. For an extent of 600 they go
        // to 200 and 400, and these are converted back to world values.
        int at = (k + 1) * extent / 3;
        double r, x;
        plot.ToWorld(resistance ? at : 0, resistance ? 0 : at, r, x);
        cursor[k] = resistance ? r : x;
      }
    }
  }
  Redraw();
}

void CMainFrame::OnRevoke() {
  CVD& plot = Plot();
  RunListDialog(m_hWnd, GetText(text::kSelectFigures), [&](HWND list, int mode) {
    // The list is filled only with hidden figures. Each entry's item data holds the figure's
    // index, so the selection can be mapped back.
    if (mode == kListFill) {
      for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
        const CFigure* f = plot.m_figures.GetAt(i);
        if (f->m_visible) continue;
        LRESULT at = SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(FigureLegendText(*f).c_str()));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(at), i);
      }
      return;
    }
    int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int item = 0; item < n; ++item) {
      int index = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, item, 0));
      // Every listed figure gets its visibility from its selection: selected ones become visible
      // and unselected ones stay hidden.
      if (CFigure* f = plot.m_figures.GetAt(index)) f->m_visible = SendMessageA(list, LB_GETSEL, item, 0) > 0 ? 1 : 0;
    }
  });
  // The legend is marked dirty and the plot redrawn whatever the dialog returned.
  plot.m_legendDirty = 1;
  Redraw();
}

void CMainFrame::OnFaultsList() {
  CVD& plot = Plot();
  INT_PTR r = RunListDialog(m_hWnd, GetText(text::kChooseFaults), [&](HWND list, int mode) {
    int n = plot.m_faults.GetSize();
    for (int i = 0; i < n; ++i) {
      CFault* fault = plot.m_faults.GetAt(i);
      bool any = false;
      // A fault counts as selected when any of its loop flags is set.
      for (int flag : fault->m_loopFlags) any = any || flag != 0;
      if (mode == kListFill) {
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(fault->m_name.c_str()));
        SendMessageA(list, LB_SETITEMDATA, static_cast<WPARAM>(i), i);
        if (any) SendMessageA(list, LB_SETSEL, TRUE, i);
        continue;
      }
      // On accept, only faults whose selection changed are altered: newly selected faults get the
      // two default loops and deselected faults lose all their flags.
      bool selected = SendMessageA(list, LB_GETSEL, static_cast<WPARAM>(i), 0) > 0;
      if (selected && !any) {
        fault->m_loopFlags[0] = 1;  // L1
        fault->m_loopFlags[3] = 1;  // L1-L2
      } else if (!selected && any) {
        for (int& flag : fault->m_loopFlags) flag = 0;
      }
    }
  });
  // The plot is redrawn only when the dialog was confirmed.
  if (r == IDOK) Redraw();
}

void CMainFrame::OnDisplayFlag(int bit) {
  CVD& plot = Plot();
  // XOR toggles just the given bit, leaving the other display flags unchanged.
  plot.m_displayFlags ^= bit;
  plot.m_legendDirty = 1;
  Redraw();
}

void CMainFrame::OnPerLoopOrPhase(int mode) {
  CVD& plot = Plot();
  // The bits under mask 12 are replaced by mode. When the result equals the current flags, the
  // early return skips the legend refresh and the redraw.
  int flags = (plot.m_displayFlags & ~12) | mode;
  if (flags == plot.m_displayFlags) return;
  plot.m_displayFlags = flags;
  plot.m_legendDirty = 1;
  Redraw();
}

void CMainFrame::OnListOfZones() {
  CVD& plot = Plot();
  INT_PTR r = RunListDialog(m_hWnd, GetText(text::kSelectZones), [&](HWND list, int mode) {
    if (mode == kListFill) {
      Settings().FillZoneList(list);
      int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
      for (int item = 0; item < n; ++item) {
        // Each item's data is taken as a zone index, and values outside 0..kMaxZones-1 are skipped
        // both when filling and when storing.
        int z = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, item, 0));
        if (z >= 0 && z < kMaxZones && plot.m_zoneSelected[z]) SendMessageA(list, LB_SETSEL, TRUE, item);
      }
      return;
    }
    int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int item = 0; item < n; ++item) {
      int z = static_cast<int>(SendMessageA(list, LB_GETITEMDATA, item, 0));
      if (z >= 0 && z < kMaxZones) plot.m_zoneSelected[z] = SendMessageA(list, LB_GETSEL, item, 0) > 0 ? 1 : 0;
    }
  });
  if (r != IDOK) return;
  // After a confirmed zone choice, every group's shown mark is cleared.
  for (int& shown : plot.m_groupShown) shown = 0;
  plot.m_legendDirty = 1;
  Redraw();
}

void CMainFrame::OnGroup(int group) {
  CVD& plot = Plot();
  // The group's current shown mark decides whether the settings hide it or show it.
  if (plot.m_groupShown[group]) Settings().HideGroup(group);
  else Settings().ShowGroup(group);
  plot.m_legendDirty = 1;
  Redraw();
}

void CMainFrame::OnSettingGroup(int group) {
  Settings().m_currentGroup = group;
  // Changing the current setting group makes ReloadOrClose rebuild the data from the new group
  // before the redraw.
  ReloadOrClose();
  Redraw();
}

void CMainFrame::OnOptions() {
  CVD& plot = Plot();
  // The options are copied into locals so that a cancelled dialog leaves the plot's values as they
  // were.
  int legend = plot.m_legendInOutput, position = plot.m_legendPosition;
  if (RunOptionsDialog(m_hWnd, legend, position) != IDOK) return;
  plot.m_legendInOutput = legend;
  plot.m_legendPosition = position;
}

void CMainFrame::OnLoadZone() {
  Set& settings = Settings();
  LoadValues v;
  v.manual = settings.m_loadZoneMode;
  v.angle = settings.m_argLd;
  v.reach = settings.m_rLd;
  if (RunLoadParamDialog(m_hWnd, v) != IDOK) return;
  settings.m_loadZoneMode = v.manual;
  // The angle and reach are written back only in manual mode, but the zones are recalculated after
  // every confirmed dialog.
  if (v.manual) {
    settings.m_argLd = v.angle;
    settings.m_rLd = v.reach;
  }
  settings.RecalculateZones();
  Redraw();
}

void CMainFrame::CopyToClipboard() {
  CPlotArea* view = PlotView();
  // Without a plot view there is nothing to copy, so the clipboard is left alone.
  if (!view) return;
  if (!OpenClipboard(m_hWnd)) {
    MessageBox(GetText(text::kClipboardFailed), MB_OK);
    return;
  }
  EmptyClipboard();
  CVD& plot = Plot();
  int position = plot.m_legendPosition;
  // The original position is saved above and restored after drawing, so the on-screen layout is
  // unchanged.
  plot.m_legendPosition = 0;  // the copy has its legend beside the plot
  RECT c;
  GetClientRect(view->m_hWnd, &c);
  // The 16-pixel border holds the rulers. For a client of 800x600 with a 200-wide legend in the
  // output, the bitmap is 1016x616.
  int width = (plot.m_legendInOutput ? view->m_legendWidth : 0) + c.right + 16;
  int height = c.bottom + 16;
  HDC viewDc = GetDC(view->m_hWnd);
  HBITMAP bitmap = CreateCompatibleBitmap(viewDc, width, height);
  HDC mem = CreateCompatibleDC(viewDc);
  ReleaseDC(view->m_hWnd, viewDc);
  HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
  SetMapMode(mem, MM_TEXT);
  RECT all{0, 0, width, height};
  FillRect(mem, &all, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  HFONT font = CreateFontA(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, "Times New Roman");
  HGDIOBJ oldFont = SelectObject(mem, font);
  SetTextAlign(mem, TA_LEFT);
  SetBkMode(mem, TRANSPARENT);
  // The plot is drawn at (16,16) and the legend to its right. The corner, top ruler and left ruler
  // then fill the 16-pixel strips at the top and left edges.
  view->DrawPlotAt(mem, 16, 16);
  if (plot.m_legendInOutput) view->DrawLegendAt(mem, c.right + 16, 16, 0);
  m_splitter->Corner()->DrawAt(mem, 0, 0);
  m_splitter->TopRuler()->DrawAt(mem, 16, 0);
  m_splitter->LeftRuler()->DrawAt(mem, 0, 16);
  plot.m_legendPosition = position;
  // The old font and bitmap are selected back before the font and the memory DC are deleted. The
  // bitmap itself is not deleted here.
  SelectObject(mem, oldFont);
  SelectObject(mem, oldBitmap);
  DeleteObject(font);
  DeleteDC(mem);
  tqv::ui::PutClipboardBitmap(bitmap);  // the clipboard owns it now
  CloseClipboard();
  SetStatusText(GetText(text::kImageStored));
}

}  // namespace hexmire
