/*
 * The legend is a modeless dialog holding one owner-drawn report list. Fill adds a row for each
 * shown figure whose zone is active, keeping the figure's index in the row's lParam. DrawItem
 * reads that index to paint a line sample in the figure's pen and the figure's name, shortened to
 * fit. A selection change asks the frame to redraw, and IsFigureSelected answers from the list by
 * searching for the index. Until Create has made the window, List is null, so Fill does nothing
 * and IsFigureSelected gives false.
 */
#include "hexmire/Legend.h"

#include <algorithm>

#include "hexmire/HexmireText.h"
#include "hexmire/PlotArea.h"
#include "hexmire/Resources.h"
#include "platform/ui/controls.h"
#include "platform/ui/focus_rect.h"

namespace hexmire {
namespace {

DialogTemplate LegendTemplate() {
  DialogTemplate t;
  t.caption = "Legend";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
  t.cx = 150;
  t.cy = 110;
  // LVS_OWNERDRAWFIXED sends each row to DrawItem through WM_DRAWITEM, and the list covers the
  // whole dialog.
  t.items.push_back(MakeDialogItem(WC_LISTVIEWA, "", CLegendDlg::kListId,
                                   WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_OWNERDRAWFIXED | LVS_NOCOLUMNHEADER |
                                       LVS_SHOWSELALWAYS,
                                   0, 0, 150, 110));
  return t;
}

// The pointer is stored in DWLP_USER at WM_INITDIALOG; before that it is null, and DialogProc
// declines the message.
CLegendDlg* FromDialog(HWND hwnd) { return reinterpret_cast<CLegendDlg*>(GetWindowLongPtrA(hwnd, DWLP_USER)); }

}  // namespace

// A name on one line, TABs (between a zone's number and its name) as gaps.
constexpr UINT kNameFormat = DT_SINGLELINE | DT_NOPREFIX | DT_EXPANDTABS;

std::string FigureLegendText(const CFigure& figure, const Set& settings) {
  std::string text;
  // The zone's id (empty when no zone of that name is found), followed by the label suffix and the
  // operation text.
  if (const CZone* zone = settings.FindZone(figure.ZoneName())) text = zone->m_zoneId;
  return text + figure.m_labelSuffix + figure.GetOperationText();
}

std::string FigureLegendText(const CFigure& figure) { return FigureLegendText(figure, CurrentViewState().Settings()); }

std::string ShortenToFit(HDC hdc, const std::string& text, int width) {
  auto fits = [&](const std::string& t) {
    RECT r{0, 0, 0, 0};
    DrawTextA(hdc, t.c_str(), -1, &r, kNameFormat | DT_CALCRECT);
    return r.right - r.left <= width;
  };
  if (fits(text)) return text;
  std::string rest = text;
  while (!rest.empty() && !fits(rest + "...")) rest.pop_back();
  return rest + "...";
}

CLegendDlg::~CLegendDlg() {
  // Destroys the window only while it still exists.
  if (m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
}

bool CLegendDlg::Create(HWND parent) {
  tqv::ui::RegisterDialogTemplate(MAKEINTRESOURCEA(res::kLegendDialog), LegendTemplate());
  // this is passed as the init parameter, and DialogProc stores it.
  m_hWnd = CreateDialogParamA(nullptr, MAKEINTRESOURCEA(res::kLegendDialog), parent, &CLegendDlg::DialogProc,
                              reinterpret_cast<LPARAM>(this));
  return m_hWnd != nullptr;
}

HWND CLegendDlg::List() const { return m_hWnd ? GetDlgItem(m_hWnd, kListId) : nullptr; }

void CLegendDlg::OnInitDialog() {
  // Same size, beside the plot: next to its right edge and level with its
  // top, kept on the screen (over the plot's right part where the screen
  // ends first).
  RECT w;
  GetWindowRect(m_hWnd, &w);
  int width = w.right - w.left, height = w.bottom - w.top;
  RECT plot{0, 0, 0, 0};
  GetWindowRect(m_view && m_view->m_hWnd ? m_view->m_hWnd : GetParent(m_hWnd), &plot);
  // For example, plot right edge 1800, screen width 1920 and legend width 300: min(1800, 1620) =
  // 1620, so the legend overlaps the plot's right part.
  int x = std::max(0, std::min<int>(plot.right, GetSystemMetrics(SM_CXSCREEN) - width));
  int y = std::max(0, std::min<int>(plot.top, GetSystemMetrics(SM_CYSCREEN) - height));
  SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  RECT c;
  GetClientRect(m_hWnd, &c);
  HWND list = List();
  MoveWindow(list, 0, 0, c.right, c.bottom, TRUE);
  // FULLROWSELECT lets a click anywhere on a row select it.
  SendMessageA(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_GRIDLINES | LVS_EX_FULLROWSELECT);
  std::string style = GetText(text::kStyleColumn), name = GetText(text::kFigureNameColumn);
  LVCOLUMNA column;
  column.mask = LVCF_TEXT | LVCF_WIDTH | LVCF_FMT;
  column.fmt = LVCFMT_LEFT;
  column.cx = kStyleColumnWidth;
  column.pszText = style.data();
  SendMessageA(list, LVM_INSERTCOLUMNA, 0, reinterpret_cast<LPARAM>(&column));
  // The name column takes the rest of the client width, at least 10 pixels.
  column.cx = std::max<int>(10, c.right - kStyleColumnWidth);
  column.pszText = name.data();
  SendMessageA(list, LVM_INSERTCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
}

void CLegendDlg::Fill() {
  HWND list = List();
  if (!list) return;
  CVD& plot = m_state.Plot();
  // The rows are rebuilt from scratch. Hidden figures and inactive zones are skipped, so the row
  // number can differ from the figure index; the index goes into lParam.
  SendMessageA(list, LVM_DELETEALLITEMS, 0, 0);
  int row = 0;
  for (int i = 0; i < plot.m_figures.GetSize(); ++i) {
    const CFigure* f = plot.m_figures.GetAt(i);
    if (!plot.IsFigureShown(f)) continue;
    const CZone* zone = m_state.Settings().FindZone(f->ZoneName());
    if (!zone || !zone->IsActive()) continue;
    std::string label = FigureLegendText(*f, m_state.Settings());
    LVITEMA item;
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = row++;
    item.pszText = label.data();
    item.lParam = i;
    SendMessageA(list, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
  }
}

bool CLegendDlg::IsFigureSelected(int figureIndex) const {
  HWND list = List();
  if (!list) return false;
  int n = static_cast<int>(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0));
  // A linear scan by lParam; a figure with no row counts as not selected.
  for (int row = 0; row < n; ++row) {
    LVITEMA item;
    item.mask = LVIF_PARAM;
    item.iItem = row;
    SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
    if (item.lParam == figureIndex)
      return (SendMessageA(list, LVM_GETITEMSTATE, static_cast<WPARAM>(row), LVIS_SELECTED) & LVIS_SELECTED) != 0;
  }
  return false;
}

void CLegendDlg::DrawItem(const DRAWITEMSTRUCT& di) {
  CVD& plot = m_state.Plot();
  HWND list = List();
  HDC dc = di.hDC;
  // For an owner-drawn list view, itemData is the row's lParam, here the figure index.
  int index = static_cast<int>(di.itemData);
  const CFigure* f = plot.m_figures.GetAt(index);
  if (!f) return;
  bool listFocused = GetFocus() == list;
  bool showSelection = listFocused || (GetWindowLongA(list, GWL_STYLE) & LVS_SHOWSELALWAYS);
  // Hidden figures are never highlighted and their names are drawn grey.
  bool highlighted = ((di.itemState & ODS_SELECTED) && showSelection) && f->m_visible;
  RECT row = di.rcItem;
  RECT style{row.left, row.top, row.left + kStyleColumnWidth, row.bottom};
  RECT rest{style.right, row.top, row.right, row.bottom};
  HBRUSH window = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  HBRUSH highlight = CreateSolidBrush(GetSysColor(COLOR_HIGHLIGHT));
  // The style column always keeps the window colour, so the line sample stays readable on a
  // selected row.
  FillRect(dc, &style, window);
  FillRect(dc, &rest, highlighted ? highlight : window);
  DeleteObject(window);
  DeleteObject(highlight);
  // The line sample, 2 pixels inside both edges at mid-height.
  HPEN pen = CreatePen(f->m_style, f->m_width, f->m_colour);
  HGDIOBJ old = SelectObject(dc, pen);
  int mid = (row.top + row.bottom) / 2;
  MoveToEx(dc, style.left + 2, mid, nullptr);
  LineTo(dc, style.right - 2, mid);
  SelectObject(dc, old);
  DeleteObject(pen);
  // The name: single line, centred vertically, 6 pixels inside both edges,
  // shortened with "..." (then left aligned) when it does not fit.
  COLORREF colour = highlighted ? GetSysColor(COLOR_HIGHLIGHTTEXT) : f->m_visible ? RGB(0, 0, 0) : RGB(150, 150, 150);
  SetTextColor(dc, colour);
  SetBkMode(dc, TRANSPARENT);
  char text[512] = {};
  LVITEMA item;
  item.iSubItem = 0;
  item.pszText = text;
  item.cchTextMax = sizeof text;
  // The name is read back from the row (itemID), not built again from the figure.
  SendMessageA(list, LVM_GETITEMTEXTA, di.itemID, reinterpret_cast<LPARAM>(&item));
  LVCOLUMNA column;
  column.mask = LVCF_FMT | LVCF_WIDTH;
  SendMessageA(list, LVM_GETCOLUMNA, 1, reinterpret_cast<LPARAM>(&column));
  int width = column.cx > 0 ? column.cx : rest.right - rest.left;
  // 12 pixels are taken off for the 6-pixel margins on both sides.
  std::string shown = ShortenToFit(dc, text, width - 12);
  UINT format = kNameFormat | DT_VCENTER | DT_NOCLIP;
  // The column's alignment is used only when the name is shown whole; a shortened name stays left
  // aligned.
  if (shown == text && column.fmt == LVCFMT_RIGHT) format |= DT_RIGHT;
  else if (shown == text && column.fmt == LVCFMT_CENTER) format |= DT_CENTER;
  RECT box{rest.left + 6, row.top, rest.left + width - 6, row.bottom};
  DrawTextA(dc, shown.c_str(), -1, &box, format);
  // The focus rectangle is drawn only on the focused row, and only while the list has the focus.
  if (listFocused && (SendMessageA(list, LVM_GETITEMSTATE, di.itemID, LVIS_FOCUSED) & LVIS_FOCUSED)) {
    DrawFocusRect(dc, &row);
  }
}

void CLegendDlg::OnContextMenu(POINT screen) {
  HWND list = List();
  POINT p = screen;
  ScreenToClient(list, &p);
  LVHITTESTINFO hit;
  hit.pt = p;
  int row = static_cast<int>(SendMessageA(list, LVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit)));
  // A right click off any row opens no menu.
  if (row < 0) return;
  LVITEMA item;
  item.mask = LVIF_PARAM;
  item.iItem = row;
  SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
  // The view's figure context menu receives the figure index from the row, not the row number.
  if (m_view) m_view->ShowContextMenu(kHitFigure, static_cast<int>(item.lParam), screen);
}

INT_PTR CLegendDlg::DialogProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_INITDIALOG) {
    auto* self = reinterpret_cast<CLegendDlg*>(lParam);
    // The pointer and the window handle are stored before OnInitDialog, which needs m_hWnd.
    SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    self->m_hWnd = hwnd;
    self->OnInitDialog();
    return TRUE;
  }
  CLegendDlg* self = FromDialog(hwnd);
  if (!self) return FALSE;
  switch (msg) {
    case WM_DRAWITEM:
      self->DrawItem(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam));
      return TRUE;
    case WM_NOTIFY: {
      auto* hdr = reinterpret_cast<NMHDR*>(lParam);
      if (hdr->code == LVN_ITEMCHANGED) {
        self->m_frame.Redraw();  // selected figures are drawn thicker
      } else if (hdr->code == NM_SETFOCUS || hdr->code == NM_KILLFOCUS) {
        SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, 0);
        return TRUE;
      }
      return FALSE;
    }
    case WM_CONTEXTMENU: self->OnContextMenu(PointOf(lParam)); return TRUE;
    case WM_SIZE: {
      // The list follows the client size; FALSE leaves the default handling in place.
      if (HWND list = self->List()) MoveWindow(list, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
      return FALSE;
    }
    case WM_CLOSE:
    case WM_COMMAND:
      // Close, Esc and Enter only hide the legend, so the object and its list remain to be shown
      // again. The frame is then repainted whole.
      if (msg == WM_CLOSE || LOWORD(wParam) == IDCANCEL || LOWORD(wParam) == IDOK) {
        ShowWindow(hwnd, SW_HIDE);
        InvalidateRect(self->m_frame.FrameWindow(), nullptr, TRUE);
        self->m_frame.Redraw();  // thickened figures return to normal
        return TRUE;
      }
      return FALSE;
    default: return FALSE;
  }
}

}  // namespace hexmire
