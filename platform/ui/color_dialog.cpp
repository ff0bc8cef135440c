// The colour dialog a person answers on the display: a grid of basic
// colours, the caller's sixteen custom colours, and the colour as red,
// green and blue with its preview. A click (or Space) on a cell takes its
// colour; "Add to Custom Colors" keeps the colour in the next custom cell.
#include <cstdlib>

#include "platform/gdi/gdi.h"
#include "platform/ui/common_dialogs_person.h"

namespace tqv::ui::detail {
namespace {

// The ids the system's own colour dialog gives these controls.
constexpr int kRed = 706;
constexpr int kGreen = 707;
constexpr int kBlue = 708;
constexpr int kCurrent = 709;  // the preview
constexpr int kAdd = 712;
// Cell i sits at column i % 8 and row i / 8 in ColorTemplate, so the 48 cells make six rows of
// eight.
constexpr int kBasicFirst = 720;  // 48 cells, row by row
// Sixteen custom cells make two rows of eight.
constexpr int kCustomFirst = 800;  // 16 cells
constexpr int kBasicCount = 48;
constexpr int kCustomCount = 16;

constexpr COLORREF kBasic[kBasicCount] = {
    RGB(255, 128, 128), RGB(255, 255, 128), RGB(128, 255, 128), RGB(0, 255, 128),
    RGB(128, 255, 255), RGB(0, 128, 255),   RGB(255, 128, 192), RGB(255, 128, 255),
    RGB(255, 0, 0),     RGB(255, 255, 0),   RGB(128, 255, 0),   RGB(0, 255, 64),
    RGB(0, 255, 255),   RGB(0, 128, 192),   RGB(128, 128, 192), RGB(255, 0, 255),
    RGB(128, 64, 64),   RGB(255, 128, 64),  RGB(0, 255, 0),     RGB(0, 128, 128),
    RGB(0, 64, 128),    RGB(128, 128, 255), RGB(128, 0, 64),    RGB(255, 0, 128),
    RGB(128, 0, 0),     RGB(255, 128, 0),   RGB(0, 128, 0),     RGB(0, 128, 64),
    RGB(0, 0, 255),     RGB(0, 0, 160),     RGB(128, 0, 128),   RGB(128, 0, 255),
    RGB(64, 0, 0),      RGB(128, 64, 0),    RGB(0, 64, 0),      RGB(0, 64, 64),
    RGB(0, 0, 128),     RGB(0, 0, 64),      RGB(64, 0, 64),     RGB(64, 0, 128),
    RGB(0, 0, 0),       RGB(128, 128, 0),   RGB(128, 128, 64),  RGB(128, 128, 128),
    RGB(64, 128, 128),  RGB(192, 192, 192), RGB(64, 0, 64),     RGB(255, 255, 255),
};

// Lives on AskColor's stack for as long as the dialog runs. ColorProc reaches it through
// DWLP_USER, which is stored at WM_INITDIALOG.
struct ColorState {
  CHOOSECOLORA* cc = nullptr;
  COLORREF color = 0;
  // The custom cell the next Add writes (0..15); it wraps to 0 after the last cell.
  int nextCustom = 0;
  bool showing = false;  // the fields are being set from a colour: no echo
};

// Custom cells read the caller's array each time they are drawn, so a cell redrawn after Add shows
// the new colour; its top byte is masked off. An id outside both ranges gives the current colour.
COLORREF CellColor(const ColorState& s, int id) {
  if (id >= kBasicFirst && id < kBasicFirst + kBasicCount) return kBasic[id - kBasicFirst];
  if (id >= kCustomFirst && id < kCustomFirst + kCustomCount)
    return s.cc->lpCustColors ? s.cc->lpCustColors[id - kCustomFirst] & 0xFFFFFF : RGB(255, 255, 255);
  return s.color;
}

// Each SetDlgItemInt raises EN_CHANGE. While showing is set, ColorProc does not read the fields
// back while they hold a mix of old and new components.
void ShowColor(HWND dlg, ColorState& s, COLORREF c) {
  s.color = c & 0xFFFFFF;
  s.showing = true;
  SetDlgItemInt(dlg, kRed, GetRValue(s.color), FALSE);
  SetDlgItemInt(dlg, kGreen, GetGValue(s.color), FALSE);
  SetDlgItemInt(dlg, kBlue, GetBValue(s.color), FALSE);
  s.showing = false;
  InvalidateRect(GetDlgItem(dlg, kCurrent), nullptr, TRUE);
}

// A component typed into its field (0..255); false when it is not one.
bool Component(HWND dlg, int id, int* out) {
  // An empty field, trailing characters or a value outside 0..255 all fail. For "12a", strtol
  // stops at 'a', so *end is not NUL.
  char buf[16] = "";
  GetDlgItemTextA(dlg, id, buf, sizeof buf);
  char* end = nullptr;
  long v = std::strtol(buf, &end, 10);
  if (!*buf || *end || v < 0 || v > 255) return false;
  *out = static_cast<int>(v);
  return true;
}

// s.color changes only when all three fields parse; otherwise it keeps its last value.
bool TakeFields(HWND dlg, ColorState& s) {
  int r, g, b;
  if (!Component(dlg, kRed, &r) || !Component(dlg, kGreen, &g) || !Component(dlg, kBlue, &b)) return false;
  s.color = RGB(r, g, b);
  InvalidateRect(GetDlgItem(dlg, kCurrent), nullptr, TRUE);
  return true;
}

// Fills the whole cell with the button face, then a coloured square inset by 3 and framed in gray.
// The focused cell also gets a black frame on its outer edge.
void DrawCell(const ColorState& s, const DRAWITEMSTRUCT& di) {
  RECT r = di.rcItem;
  HBRUSH b = CreateSolidBrush(CellColor(s, static_cast<int>(di.CtlID)));
  RECT inner{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3};
  // COLOR_BTNFACE + 1, cast to a brush, is the system-colour brush form that FillRect accepts.
  FillRect(di.hDC, &r, reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1)));
  FillRect(di.hDC, &inner, b);
  DeleteObject(b);
  FrameRect(di.hDC, &inner, static_cast<HBRUSH>(GetStockObject(GRAY_BRUSH)));
  if (di.itemState & ODS_FOCUS) {
    RECT f{r.left, r.top, r.right, r.bottom};
    FrameRect(di.hDC, &f, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  }
}

void DrawPreview(const ColorState& s, const DRAWITEMSTRUCT& di) {
  HBRUSH b = CreateSolidBrush(s.color);
  FillRect(di.hDC, &di.rcItem, b);
  DeleteObject(b);
  FrameRect(di.hDC, &di.rcItem, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// s is null until WM_INITDIALOG stores the state, so messages that arrive before it fall through
// at the null check.
INT_PTR ColorProc(HWND dlg, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* s = reinterpret_cast<ColorState*>(GetWindowLongPtrA(dlg, DWLP_USER));
  if (msg == WM_INITDIALOG) {
    SetWindowLongPtrA(dlg, DWLP_USER, lParam);
    auto* st = reinterpret_cast<ColorState*>(lParam);
    ShowColor(dlg, *st, st->color);
    // The focus on the cell of the colour shown, else the first cell.
    HWND focus = GetDlgItem(dlg, kBasicFirst);
    // The loop does not stop at a match, so when several basic cells share the colour the last one
    // takes the focus.
    for (int i = 0; i < kBasicCount; ++i)
      if (kBasic[i] == st->color) focus = GetDlgItem(dlg, kBasicFirst + i);
    SetFocus(focus);
    // FALSE because the focus was set here; TRUE would let the dialog move it to its first tab
    // stop.
    return FALSE;
  }
  if (!s) return FALSE;
  if (msg == WM_DRAWITEM) {
    const auto& di = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
    if (static_cast<int>(di.CtlID) == kCurrent) DrawPreview(*s, di);
    else DrawCell(*s, di);
    return TRUE;
  }
  if (msg != WM_COMMAND) return FALSE;
  const int id = LOWORD(wParam);
  if ((id >= kBasicFirst && id < kBasicFirst + kBasicCount) ||
      (id >= kCustomFirst && id < kCustomFirst + kCustomCount)) {
    ShowColor(dlg, *s, CellColor(*s, id));
    return TRUE;
  }
  switch (id) {
    case kRed:
    case kGreen:
    case kBlue:
      // Typing into a field updates the colour and preview only while all three fields hold valid
      // numbers.
      if (HIWORD(wParam) == EN_CHANGE && !s->showing) TakeFields(dlg, *s);
      return TRUE;
    case kAdd:
      // Add reads the fields first. With an invalid field nothing is stored and nextCustom stays
      // where it was.
      if (s->cc->lpCustColors && TakeFields(dlg, *s)) {
        s->cc->lpCustColors[s->nextCustom] = s->color;
        InvalidateRect(GetDlgItem(dlg, kCustomFirst + s->nextCustom), nullptr, TRUE);
        s->nextCustom = (s->nextCustom + 1) % kCustomCount;
      }
      return TRUE;
    case IDOK:
      // OK will not close while a field is invalid, so the colour returned matches the fields.
      if (!TakeFields(dlg, *s)) {
        MessageBoxA(dlg, "Enter a number between 0 and 255 for red, green and blue.", "Color",
                    MB_OK | MB_ICONEXCLAMATION);
        return TRUE;
      }
      EndDialog(dlg, IDOK);
      return TRUE;
    case IDCANCEL: EndDialog(dlg, IDCANCEL); return TRUE;
    default: return FALSE;
  }
}

// Positions are in dialog units. A basic cell sits at x = 6 + column * 16, y = 14 + row * 13: cell
// 9 is column 1, row 1, at (22, 27). The custom grid starts at y 106.
DialogTemplate ColorTemplate(bool custom) {
  DialogTemplate t;
  t.caption = "Color";
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
  t.cx = 300;
  t.cy = 176;
  constexpr int kCell = 16, kCellH = 13;
  t.items.push_back(MakeDialogItem("Static", "&Basic colors:", -1, SS_LEFT, 6, 4, 120, 9));
  for (int i = 0; i < kBasicCount; ++i) {
    // Only the first cell of each grid is a tab stop, and it starts a group.
    DWORD style = BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0);
    t.items.push_back(MakeDialogItem("Button", "", kBasicFirst + i, style, 6 + (i % 8) * kCell, 14 + (i / 8) * kCellH,
                                     kCell, kCellH));
  }
  if (custom) {
    t.items.push_back(MakeDialogItem("Static", "&Custom colors:", -1, SS_LEFT, 6, 96, 120, 9));
    for (int i = 0; i < kCustomCount; ++i) {
      DWORD style = BS_OWNERDRAW | (i == 0 ? WS_TABSTOP | WS_GROUP : 0);
      t.items.push_back(MakeDialogItem("Button", "", kCustomFirst + i, style, 6 + (i % 8) * kCell,
                                       106 + (i / 8) * kCellH, kCell, kCellH));
    }
  }
  // The preview is a disabled owner-drawn button, so it is drawn but takes no clicks or focus.
  std::vector<DialogItem> right = {
      MakeDialogItem("Button", "", kCurrent, BS_OWNERDRAW | WS_DISABLED, 146, 14, 148, 40),
      MakeDialogItem("Static", "&Red:", -1, SS_LEFT, 146, 64, 30, 9),
      MakeDialogItem("Edit", "", kRed, WS_BORDER | WS_TABSTOP | WS_GROUP | ES_NUMBER, 180, 62, 30, 12),
      MakeDialogItem("Static", "&Green:", -1, SS_LEFT, 146, 80, 30, 9),
      MakeDialogItem("Edit", "", kGreen, WS_BORDER | WS_TABSTOP | ES_NUMBER, 180, 78, 30, 12),
      MakeDialogItem("Static", "Bl&ue:", -1, SS_LEFT, 146, 96, 30, 9),
      MakeDialogItem("Edit", "", kBlue, WS_BORDER | WS_TABSTOP | ES_NUMBER, 180, 94, 30, 12),
      MakeDialogItem("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 6, 156, 50, 14),
      MakeDialogItem("Button", "Cancel", IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 62, 156, 50, 14),
  };
  // Add appears only when there is a custom-colour array to write to.
  if (custom)
    right.push_back(MakeDialogItem("Button", "&Add to Custom Colors", kAdd, BS_PUSHBUTTON | WS_TABSTOP, 146, 156,
                                   148, 14));
  t.items.insert(t.items.end(), right.begin(), right.end());
  return t;
}

}  // namespace

bool AskColor(CHOOSECOLORA* cc, COLORREF* color) {
  ColorState s;
  s.cc = cc;
  // Without CC_RGBINIT the dialog starts on black (0); the top byte of rgbResult is dropped.
  s.color = (cc->Flags & CC_RGBINIT) ? cc->rgbResult & 0xFFFFFF : 0;
  DialogTemplate t = ColorTemplate(cc->lpCustColors != nullptr);
  // s is passed to ColorProc as the init parameter. Any end other than IDOK leaves *color
  // untouched.
  if (DialogBoxIndirectParamA(nullptr, &t, cc->hwndOwner, ColorProc, reinterpret_cast<LPARAM>(&s)) != IDOK)
    return false;
  *color = s.color;
  return true;
}

}  // namespace tqv::ui::detail
