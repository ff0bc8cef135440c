// The style bar (the tool bar with the setting-group combo), its images,
// the status bar of nine panes, and the tool tips of the bar's buttons.
#include "Qmtclient/StyleBar.h"

#include <algorithm>
#include <cstring>

#include "Qmtclient/ClientText.h"
#include "Qmtclient/QmtDialog.h"
#include "Qmtclient/Resource.h"
#include "common/Reg.h"
#include "platform/gdi/pen_and_brush.h"
#include "platform/log/checked_format.h"
#include "platform/log/debug_output.h"

namespace qmt {

namespace {

constexpr char kHexmireKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Hexmire";
constexpr int kImage = 16;

// ---- bitmap 204 ----

struct Cell {
  HDC dc;
  int x0;
  void Box(int l, int t, int r, int b, COLORREF fill, COLORREF edge) const {
    tqv::gdi::EdgedRectangle(dc, x0 + l, t, x0 + r, b, fill, edge);
  }
  void Line(int x1, int y1, int x2, int y2, COLORREF color, int width = 1) const {
    HPEN pen = CreatePen(PS_SOLID, width, color);
    HGDIOBJ op = SelectObject(dc, pen);
    MoveToEx(dc, x0 + x1, y1, nullptr);
    LineTo(dc, x0 + x2, y2);
    SelectObject(dc, op);
    DeleteObject(pen);
  }
  // An arrow from (x1, y) to (x2, y) with its head at x2.
  void Arrow(int x1, int x2, int y, COLORREF color) const {
    Line(x1, y, x2, y, color, 2);
    const int d = x2 > x1 ? -3 : 3;
    Line(x2, y, x2 + d, y - 3, color, 2);
    Line(x2, y, x2 + d, y + 3, color, 2);
  }
  // A small terminal: a case with a display.
  void Terminal(int l, int r) const {
    Box(l, 2, r, 14, RGB(192, 192, 192), RGB(64, 64, 64));
    Box(l + 2, 4, r - 2, 9, RGB(0, 96, 64), RGB(0, 64, 32));
  }
};

void DrawImages(HDC dc) {
  const COLORREF dark = RGB(0, 0, 0), blue = RGB(0, 0, 160);
  // 0 Save: a disk.
  Cell c{dc, 0};
  c.Box(1, 1, 15, 15, RGB(0, 64, 160), dark);
  c.Box(4, 2, 12, 7, RGB(255, 255, 255), RGB(128, 128, 128));
  c.Box(5, 10, 11, 15, RGB(192, 192, 192), RGB(96, 96, 96));
  // 1 Print: a printer with a sheet.
  c = Cell{dc, kImage};
  c.Box(4, 1, 12, 8, RGB(255, 255, 255), dark);
  c.Box(1, 7, 15, 13, RGB(192, 192, 192), dark);
  c.Box(4, 11, 12, 15, RGB(255, 255, 255), dark);
  c.Line(12, 9, 14, 9, RGB(0, 160, 0));
  // 2 Write to terminal: an arrow into the terminal.
  c = Cell{dc, 2 * kImage};
  c.Terminal(8, 16);
  c.Arrow(0, 7, 11, RGB(192, 0, 0));
  // 3 Read from terminal: an arrow out of the terminal.
  c = Cell{dc, 3 * kImage};
  c.Terminal(0, 8);
  c.Arrow(8, 15, 11, RGB(0, 128, 0));
  // 4 Compare: two sheets and an equals sign.
  c = Cell{dc, 4 * kImage};
  c.Box(0, 2, 6, 14, RGB(255, 255, 255), dark);
  c.Box(10, 2, 16, 14, RGB(255, 255, 255), dark);
  c.Line(6, 6, 10, 6, blue);
  c.Line(6, 9, 10, 9, blue);
  // 5 The zone plotter: R and X axes with a zone.
  c = Cell{dc, 5 * kImage};
  c.Line(1, 12, 15, 12, dark);
  c.Line(4, 1, 4, 15, dark);
  c.Line(4, 12, 12, 3, RGB(192, 0, 0));
  c.Line(12, 3, 14, 6, RGB(192, 0, 0));
  c.Line(14, 6, 7, 12, RGB(192, 0, 0));
  // 6 Help: a question mark.
  c = Cell{dc, 6 * kImage};
  c.Line(5, 4, 7, 2, blue, 2);
  c.Line(7, 2, 10, 2, blue, 2);
  c.Line(10, 2, 11, 5, blue, 2);
  c.Line(11, 5, 8, 8, blue, 2);
  c.Line(8, 8, 8, 11, blue, 2);
  c.Box(7, 13, 10, 16, blue, blue);
}

}  // namespace

HBITMAP LoadStyleBarBitmap() {
  HDC dc = CreateCompatibleDC(nullptr);
  if (!dc) return nullptr;
  HBITMAP strip = CreateCompatibleBitmap(dc, kStyleBarImages * kImage, kImage);
  if (strip) {
    HGDIOBJ old = SelectObject(dc, strip);
    RECT all{0, 0, kStyleBarImages * kImage, kImage};
    HBRUSH face = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    FillRect(dc, &all, face);
    DeleteObject(face);
    DrawImages(dc);
    SelectObject(dc, old);
  }
  DeleteDC(dc);
  return strip;
}

// ---- CStyleBar ----

CStyleBar::~CStyleBar() { Destroy(false); }

bool CStyleBar::CreateBar(HWND owner, UINT id) {
  Destroy(true);
  m_hWnd = CreateWindowExA(0, TOOLBARCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, 0, 0, 0, 0,
                           owner, reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, nullptr);
  if (!m_hWnd) return false;
  SendMessageA(m_hWnd, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
  SendMessageA(m_hWnd, TB_SETBITMAPSIZE, 0, MAKELONG(kImage, kImage));
  // The tips of the buttons come from the owner (TTN_NEEDTEXT).
  m_hTips = CreateWindowExA(0, TOOLTIPS_CLASSA, "", WS_CHILD, 0, 0, 0, 0, m_hWnd, nullptr, nullptr, nullptr);
  if (m_hTips) SendMessageA(m_hWnd, TB_SETTOOLTIPS, reinterpret_cast<WPARAM>(m_hTips), 0);
  // The bar hands its children's commands to its owner.
  SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  m_barProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&CStyleBar::BarProc)));
  return true;
}

LRESULT CStyleBar::BarProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* self = reinterpret_cast<CStyleBar*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
  if ((msg == WM_COMMAND && lParam != 0) || msg == WM_NOTIFY) {
    if (HWND owner = GetParent(hwnd)) return SendMessageA(owner, msg, wParam, lParam);
  }
  return self && self->m_barProc ? CallWindowProcA(self->m_barProc, hwnd, msg, wParam, lParam)
                                 : DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CStyleBar::Destroy(bool destroyWindows) {
  if (destroyWindows && m_wndLabel && IsWindow(m_wndLabel)) DestroyWindow(m_wndLabel);
  m_wndLabel = nullptr;
  if (m_Font) DeleteObject(m_Font);
  m_Font = nullptr;
  if (destroyWindows && m_wndSettingGroupCombo && IsWindow(m_wndSettingGroupCombo)) DestroyWindow(m_wndSettingGroupCombo);
  m_wndSettingGroupCombo = nullptr;
  if (destroyWindows && m_hWnd && IsWindow(m_hWnd)) DestroyWindow(m_hWnd);
  m_hWnd = nullptr;
  m_hTips = nullptr;
  m_barProc = nullptr;
  if (m_hImages) DeleteObject(m_hImages);
  m_hImages = nullptr;
}

bool CStyleBar::SetButtons(const UINT* ids, int count) {
  if (!m_hWnd) return false;
  while (SendMessageA(m_hWnd, TB_BUTTONCOUNT, 0, 0) > 0) SendMessageA(m_hWnd, TB_DELETEBUTTON, 0, 0);
  std::vector<TBBUTTON> buttons(static_cast<size_t>(count));
  int image = 0;
  for (int i = 0; i < count; ++i) {
    TBBUTTON& b = buttons[static_cast<size_t>(i)];
    b.idCommand = static_cast<int>(ids[i]);
    if (ids[i] == 0) {
      b.fsStyle = TBSTYLE_SEP;
      b.iBitmap = 0;
    } else {
      b.fsStyle = TBSTYLE_BUTTON;
      b.fsState = TBSTATE_ENABLED;
      b.iBitmap = image++;
    }
  }
  return SendMessageA(m_hWnd, TB_ADDBUTTONSA, buttons.size(), reinterpret_cast<LPARAM>(buttons.data())) != 0;
}

bool CStyleBar::SetButtonInfo(int index, UINT id, BYTE style, int width) {
  if (!m_hWnd) return false;
  TBBUTTON b;
  if (!SendMessageA(m_hWnd, TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b))) return false;
  b.idCommand = static_cast<int>(id);
  b.fsStyle = style;
  // A separator's image number is its width.
  b.iBitmap = width;
  SendMessageA(m_hWnd, TB_DELETEBUTTON, static_cast<WPARAM>(index), 0);
  return SendMessageA(m_hWnd, TB_INSERTBUTTONA, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&b)) != 0;
}

bool CStyleBar::GetItemRect(int index, RECT* rect) const {
  return m_hWnd && SendMessageA(m_hWnd, TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(rect));
}

int CStyleBar::GetButtonState(UINT id) const {
  return m_hWnd ? static_cast<int>(SendMessageA(m_hWnd, TB_GETSTATE, id, 0)) : -1;
}

bool CStyleBar::SetButtonState(UINT id, BYTE state) {
  return m_hWnd && SendMessageA(m_hWnd, TB_SETSTATE, id, MAKELONG(state, 0));
}

// ---- the dialog's bars ----

int CQmtDialog::CreateStyleBar() {
  CStyleBar& bar = m_wndStyleBar;
  if (!bar.CreateBar(m_hWnd, ID_VIEW_TOOLBAR)) {
    Log().Log("CreateStyleBar:\tFailed to create stylebar. lRes=%i", static_cast<int>(GetLastError()));
    return 0;
  }
  HBITMAP strip = bar.m_hImages = LoadStyleBarBitmap();
  if (!strip) {
    Log().Log("CreateStyleBar:\tFailed to load bitmap. lRes=%i", static_cast<int>(GetLastError()));
    return 0;
  }
  // The bar draws from the strip for as long as it lives.
  TBADDBITMAP images;
  images.nID = reinterpret_cast<UINT_PTR>(strip);
  SendMessageA(bar.m_hWnd, TB_ADDBITMAP, kStyleBarImages, reinterpret_cast<LPARAM>(&images));
  static constexpr UINT kButtons[] = {ID_FILE_SAVE,      0, ID_TOOLBAR_PRINT, 0, ID_ONLINE_WRITE_SELECTION,
                                      ID_ONLINE_READ_SELECTION, ID_ONLINE_COMPARE, 0, 0, 0, 0, ID_EDIT_HEXMIRE,
                                      ID_HELP_CONTENTS};
  if (!bar.SetButtons(kButtons, static_cast<int>(std::size(kButtons)))) {
    Log().Log("CreateStyleBar:\tFailed to set buttons. lRes=%i", static_cast<int>(GetLastError()));
    return 0;
  }

  // The font of the label and the combo (the system's own where it runs with
  // double-byte characters, which this system never does).
  bar.m_Font = CreateFontA(-12, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, VARIABLE_PITCH | FF_SWISS,
                           ClientString(IDS_COMBO_FONT).c_str());
  if (!bar.m_Font) Log().Log("Could not create font for combo. lRes=%i", static_cast<int>(GetLastError()));

  bar.SetButtonInfo(8, 0, TBSTYLE_SEP, 85);
  bar.SetButtonInfo(9, 0, TBSTYLE_SEP, 50);
  RECT rect{};
  bar.GetItemRect(8, &rect);
  std::u16string caption;
  GetText(857, &caption);  // an empty label without the text
  bar.m_wndLabel = CreateWindowExA(0, "Static", Ansi(caption).c_str(), WS_CHILD | WS_VISIBLE | SS_LEFTNOWORDWRAP,
                                   rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, bar.m_hWnd,
                                   nullptr, nullptr, nullptr);
  if (!bar.m_wndLabel) {
    Log().Log("Failed to create static text. lRes=%i", static_cast<int>(GetLastError()));
    return 0;
  }
  if (bar.m_Font) SendMessageA(bar.m_wndLabel, WM_SETFONT, reinterpret_cast<WPARAM>(bar.m_Font), TRUE);

  bar.SetButtonInfo(9, ID_TOOLBAR_COMBO, TBSTYLE_SEP, 50);
  bar.SetButtonInfo(10, 0, TBSTYLE_SEP, 12);
  bar.GetItemRect(9, &rect);
  rect.top = -1;
  rect.bottom = rect.top + bar.m_nDropHeight;
  bar.m_wndSettingGroupCombo =
      CreateWindowExA(0, "ComboBox", "", WS_CHILD | WS_VISIBLE | WS_TABSTOP | CBS_DROPDOWNLIST, rect.left, rect.top,
                      rect.right - rect.left, rect.bottom - rect.top, bar.m_hWnd,
                      reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(ID_TOOLBAR_COMBO)), nullptr, nullptr);
  if (!bar.m_wndSettingGroupCombo) {
    Log().Log("Failed to create combo-box. lRes=%i", static_cast<int>(GetLastError()));
    return 0;
  }
  for (long group = 1; group <= InstanceInfo().GetNumberOfSettingGroups(); ++group) {
    const std::string item = tqv::log::FormatChecked("%ld", group);
    SendMessageA(bar.m_wndSettingGroupCombo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  }
  if (bar.m_Font) SendMessageA(bar.m_wndSettingGroupCombo, WM_SETFONT, reinterpret_cast<WPARAM>(bar.m_Font), TRUE);
  // The tree events and the parameter drawing enable them later.
  EnableWindow(bar.m_wndSettingGroupCombo, FALSE);
  EnableMenuItem(GetMenu(m_hWnd), ID_VIEW_SETTINGGROUP, MF_BYCOMMAND | MF_GRAYED);
  bar.SetButtonState(ID_ONLINE_WRITE_SELECTION, TBSTATE_INDETERMINATE);
  bar.SetButtonState(ID_ONLINE_READ_SELECTION, TBSTATE_INDETERMINATE);

  // The zone plotter's command only where the zone plotter is installed.
  CReg hexmire;
  const bool installed = hexmire.Open(kHexmireKey) == 0;
  EnableMenuItem(GetMenu(m_hWnd), ID_EDIT_HEXMIRE, MF_BYCOMMAND | (installed ? MF_ENABLED : MF_GRAYED));
  bar.SetButtonState(ID_EDIT_HEXMIRE, installed ? TBSTATE_ENABLED : TBSTATE_INDETERMINATE);
  return 1;
}

int CQmtDialog::CreateStatusBar() {
  m_wndStatusBar.Detach();
  if (!m_wndStatusBar.Create(m_hWnd, kStatusBarId, kStatusPanes)) {
    OutputDebugStringA("Failed to create status bar\n");
    return 0;
  }
  return 1;
}

BOOL CQmtDialog::OnToolTipText(UINT, NMHDR* hdr, LRESULT* result) {
  const bool ansi = hdr->code == TTN_NEEDTEXTA;
  auto* a = reinterpret_cast<NMTTDISPINFOA*>(hdr);
  auto* w = reinterpret_cast<NMTTDISPINFOW*>(hdr);
  UINT_PTR id = hdr->idFrom;
  if ((ansi ? a->uFlags : w->uFlags) & TTF_IDISHWND) id = static_cast<UINT_PTR>(GetDlgCtrlID(reinterpret_cast<HWND>(id)));
  std::u16string tip;
  if (id != 0) GetText(static_cast<long>(id) + 200, &tip);  // empty without such a text
  if (ansi) {
    const std::string text = Ansi(tip);
    const size_t n = std::min(text.size(), sizeof(a->szText) - 1);
    std::memcpy(a->szText, text.data(), n);
    a->szText[n] = '\0';
  } else {
    const size_t n = std::min(tip.size(), std::size(w->szText) - 1);
    std::copy_n(tip.data(), n, w->szText);
    w->szText[n] = u'\0';
  }
  *result = 0;
  SetWindowPos(hdr->hwndFrom, HWND_TOP, 0, 0, 0, 0, SWP_NOACTIVATE | SWP_NOSIZE | SWP_NOMOVE);
  return TRUE;
}

}  // namespace qmt
