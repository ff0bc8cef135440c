// Static texts and buttons (push, check, radio, group box).
#include <algorithm>

#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

// ---- Static ----
struct StaticControl : Control {
  // One handle slot shared by STM_SETIMAGE and STM_SETICON, so setting either replaces the other;
  // nothing in this class ever deletes it.
  HANDLE image = nullptr;
  // Returns true with *result filled for the messages taken here, false for any other message.
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (msg) {
      // The default procedure stores the new text, and invalidating afterwards makes Paint draw
      // it.
      case WM_SETTEXT:
        *result = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      // The previous handle goes back as the result, so the sender still holds it; unlike
      // STM_SETICON this path does not invalidate.
      case STM_SETIMAGE: {
        HANDLE old = image;
        image = reinterpret_cast<HANDLE>(lParam);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
      }
      case STM_GETIMAGE:
        *result = reinterpret_cast<LRESULT>(image);
        return true;
      case STM_SETICON: {
        HANDLE old = image;
        // The icon arrives in wParam, not lParam as for STM_SETIMAGE.
        image = reinterpret_cast<HANDLE>(wParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
      }
      case STM_GETICON:
        *result = reinterpret_cast<LRESULT>(image);
        return true;
      case WM_LBUTTONUP:
        // A click notifies the parent only when the label has SS_NOTIFY; it is consumed either
        // way.
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        *result = 0;
        return true;
      case WM_GETDLGCODE:
        *result = DLGC_STATIC;
        return true;
      default: return false;
    }
  }
  // Chooses drawing by the SS_TYPEMASK value: the rectangle, frame, etched, icon and bitmap types
  // draw and return early, so only the text types reach the label code below.
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    switch (type) {
      case SS_BLACKRECT: FillSolid(hdc, r, RGB(0, 0, 0)); return;
      case SS_GRAYRECT: FillSolid(hdc, r, RGB(128, 128, 128)); return;
      case SS_WHITERECT: FillSolid(hdc, r, RGB(255, 255, 255)); return;
      case SS_BLACKFRAME: Frame(hdc, r, RGB(0, 0, 0)); return;
      // A band two pixels high at the top of r; with r.top 10 it covers rows 10 to 12 (exclusive).
      case SS_ETCHEDHORZ: Sunken(hdc, RECT{r.left, r.top, r.right, r.top + 2}); return;
      case SS_ETCHEDFRAME: Sunken(hdc, r); return;
      case SS_ICON:
        FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
        // Drawn at its natural size from the top-left corner, after the background fill.
        DrawIcon(hdc, r.left, r.top, reinterpret_cast<HICON>(image));
        return;
      case SS_BITMAP:
        // The bitmap is copied unscaled to the DC origin, not to r; the memory DC gets its old
        // object back before deletion.
        if (image) {
          HDC mem = CreateCompatibleDC(hdc);
          HGDIOBJ old = SelectObject(mem, image);
          BITMAP bm;
          GetObjectA(image, sizeof(bm), &bm);
          BitBlt(hdc, 0, 0, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
          SelectObject(mem, old);
          DeleteDC(mem);
        }
        return;
      default: break;
    }
    // The background default is the button face and the text default is black, or gray when
    // disabled; fg is whatever ControlColors returns from these.
    COLORREF fg = ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE),
                                IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : RGB(128, 128, 128));
    // As standard labels: TABs expand to stops; the ellipsis styles end a
    // line that does not fit in "..." (and wrap no words); otherwise a text
    // wider than the label is clipped.
    UINT fmt = DT_WORDBREAK | DT_EXPANDTABS;
    if (type == SS_CENTER) fmt |= DT_CENTER;
    if (type == SS_RIGHT) fmt |= DT_RIGHT;
    // These two assign rather than OR, so they drop word wrap; SS_SIMPLE also drops tab expansion.
    if (type == SS_LEFTNOWORDWRAP) fmt = DT_EXPANDTABS;
    if (type == SS_SIMPLE) fmt = DT_SINGLELINE;
    DWORD ellipsis = style & SS_ELLIPSISMASK;
    if (ellipsis) {
      fmt &= ~static_cast<UINT>(DT_WORDBREAK);
      // Path ellipsis maps to DT_PATH_ELLIPSIS, end ellipsis to DT_END_ELLIPSIS, and any other
      // nonzero ellipsis bits to DT_WORD_ELLIPSIS.
      fmt |= ellipsis == SS_ENDELLIPSIS ? DT_END_ELLIPSIS : ellipsis == SS_PATHELLIPSIS ? DT_PATH_ELLIPSIS : DT_WORD_ELLIPSIS;
    }
    // Without DT_NOPREFIX an ampersand marks the next character instead of being drawn.
    if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    Text(hdc, r, TextOf(hwnd), fmt, fg);
  }
  std::string Describe(HWND hwnd) const override { return "text=\"" + TextOf(hwnd) + "\""; }
};

// ---- Button ----
std::vector<HWND> GroupOf(HWND hwnd) {
  // Siblings in ChildWindows order; with A(WS_GROUP), B, C, D(WS_GROUP) and hwnd C, the backward
  // walk stops on A and the forward walk stops before D, giving {A, B, C}.
  HWND parent = GetParent(hwnd);
  auto kids = ChildWindows(parent);
  auto it = std::find(kids.begin(), kids.end(), hwnd);
  // A window its parent does not list forms a group of one.
  if (it == kids.end()) return {hwnd};
  auto start = it;
  while (start != kids.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  auto end = it + 1;
  while (end != kids.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
  return std::vector<HWND>(start, end);
}

struct ButtonControl : Control {
  // Holds a BST_ value: 0 unchecked, 1 checked, 2 indeterminate.
  UINT check = BST_UNCHECKED;
  // Set only by BM_SETSTATE; it drives the sunken look and ODS_SELECTED.
  bool pushed = false;
  bool focused = false;
  DWORD Type(HWND hwnd) const { return StyleOf(hwnd) & BS_TYPEMASK; }
  void Click(HWND hwnd) {
    DWORD t = Type(hwnd);
    // Only the auto types change their own state; the plain check, 3-state and radio types leave
    // check to the parent, yet still send BN_CLICKED below.
    if (t == BS_AUTOCHECKBOX) check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    // Cycles 0 to 1 to 2 and back to 0: unchecked, checked, indeterminate.
    if (t == BS_AUTO3STATE) check = (check + 1) % 3;
    if (t == BS_AUTORADIOBUTTON) {
      for (HWND other : GroupOf(hwnd)) {
        if (other != hwnd) {
          char cls[32];
          GetClassNameA(other, cls, sizeof(cls));
          // Only auto radio buttons of the Button class are cleared, compared case-insensitively;
          // other controls in the group are left alone.
          if (tqv::text::EqualsNoCase(cls, "Button") &&
              (StyleOf(other) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
          }
        }
      }
      // Set after the loop, so clicking a radio that is already checked leaves it checked.
      check = BST_CHECKED;
    }
    InvalidateRect(hwnd, nullptr, TRUE);
    NotifyParent(hwnd, BN_CLICKED);
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      case BM_GETCHECK: *result = check; return true;
      case BM_SETCHECK:
        // Masking keeps only the low two bits of wParam.
        check = static_cast<UINT>(wParam) & 3;
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case BM_GETSTATE:
        *result = check | (pushed ? BST_PUSHED : 0) | (focused ? BST_FOCUS : 0);
        return true;
      case BM_SETSTATE:
        pushed = wParam != 0;
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case BM_SETSTYLE:
        // Replaces the low 16 style bits and keeps the high window bits: style 0x50010000 with
        // wParam 1 becomes 0x50010001.
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case BM_CLICK:
      case WM_LBUTTONUP:
        // A release alone clicks; pushed is not consulted or reset here, and group boxes never
        // click.
        if (IsWindowEnabled(hwnd) && Type(hwnd) != BS_GROUPBOX) Click(hwnd);
        return true;
      case WM_LBUTTONDOWN:
        if (Type(hwnd) != BS_GROUPBOX) SetFocus(hwnd);
        return true;
      case WM_KEYDOWN:
        // Space clicks on key down even for a group box.
        if (wParam == VK_SPACE && IsWindowEnabled(hwnd)) Click(hwnd);
        return true;
      case WM_SETFOCUS:
        focused = true;
        return true;
      case WM_KILLFOCUS:
        focused = false;
        return true;
      case WM_SETTEXT:
        *result = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case WM_GETDLGCODE: {
        DWORD t = Type(hwnd);
        if (t == BS_DEFPUSHBUTTON) *result = DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        else if (t == BS_PUSHBUTTON || t == BS_OWNERDRAW) *result = DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        else if (t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON) *result = DLGC_BUTTON | DLGC_RADIOBUTTON;
        else if (t == BS_GROUPBOX) *result = DLGC_STATIC;
        else *result = DLGC_BUTTON;
        return true;
      }
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    DWORD t = Type(hwnd);
    if (t == BS_OWNERDRAW) {
      // Owner-drawn buttons pass their state as ODS_ flags and get no drawing of their own.
      OwnerDraw(hwnd, hdc, ODT_BUTTON, 0, (pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0), r, 0);
      return;
    }
    std::string text = TextOf(hwnd);
    COLORREF fg = IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : RGB(128, 128, 128);
    if (t == BS_GROUPBOX) {
      // The frame starts 8 pixels down so its top edge runs through the middle of the 16-pixel
      // label band; filling the label clears that edge behind the text.
      RECT frame{r.left, r.top + 8, r.right, r.bottom};
      Sunken(hdc, frame);
      RECT label{r.left + 8, r.top, r.left + 8 + tqv::gdi::TextRoom(hdc, text) + 4, r.top + 16};
      FillSolid(hdc, label, GetSysColor(COLOR_BTNFACE));
      Text(hdc, label, text, DT_SINGLELINE | DT_CENTER, fg);
      return;
    }
    if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
        t == BS_AUTORADIOBUTTON) {
      int cy = (r.top + r.bottom) / 2;
      // A 13-pixel box centred on cy; with r.top 0 and r.bottom 20, cy is 10 and the box spans
      // rows 4 to 17.
      RECT box{r.left, cy - 6, r.left + 13, cy + 7};
      bool radio = t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
      HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
      HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
      if (radio) {
        Ellipse(hdc, box.left, box.top, box.right, box.bottom);
        if (check == BST_CHECKED) {
          SelectObject(hdc, GetStockObject(BLACK_BRUSH));
          // Inset by 4 on each side, the dot is 5 pixels across.
          Ellipse(hdc, box.left + 4, box.top + 4, box.right - 4, box.bottom - 4);
        }
      } else {
        Rectangle(hdc, box.left, box.top, box.right, box.bottom);
        if (check == BST_CHECKED) {
          MoveToEx(hdc, box.left + 3, cy, nullptr);
          LineTo(hdc, box.left + 5, cy + 3);
          LineTo(hdc, box.left + 10, cy - 3);
        } else if (check == BST_INDETERMINATE) {
          FillSolid(hdc, RECT{box.left + 3, box.top + 3, box.right - 3, box.bottom - 3}, RGB(128, 128, 128));
        }
      }
      // The stock pen and brush are swapped back before the text drawing uses the DC.
      SelectObject(hdc, oldBrush);
      SelectObject(hdc, oldPen);
      Text(hdc, RECT{r.left + 18, r.top, r.right, r.bottom}, text, DT_SINGLELINE | DT_VCENTER | DT_EXPANDTABS, fg);
      if (HasFocus(hwnd)) {
        // Around the label, as wide as its text.
        RECT label{r.left + 18, r.top, r.right, r.bottom};
        // DT_CALCRECT draws nothing and only shrinks label to the text's width and height.
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &label,
                  DT_SINGLELINE | DT_EXPANDTABS | DT_CALCRECT);
        // With r 0 to 20 and h 14, top is 3 and the mark spans rows 2 to 18, clamped inside r.
        int h = label.bottom - label.top, top = (r.top + r.bottom - h) / 2;
        FocusMark(hdc, RECT{r.left + 16, std::max(r.top, top - 1), std::min(r.right, label.right + 2),
                            std::min(r.bottom, top + h + 1)});
      }
      return;
    }
    // Push buttons and every remaining type draw as a face with a raised or sunken edge.
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    if (pushed) {
      Sunken(hdc, r);
    } else {
      Raised(hdc, r);
    }
    if (t == BS_DEFPUSHBUTTON) Frame(hdc, r, RGB(0, 0, 0));
    Text(hdc, r, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER | DT_EXPANDTABS, fg);
    if (HasFocus(hwnd)) FocusMark(hdc, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  }
  std::string Describe(HWND hwnd) const override {
    std::string s = "text=\"" + TextOf(hwnd) + "\"";
    DWORD t = Type(hwnd);
    // Push, default push and group boxes omit checked; all other types, owner-drawn included,
    // report it.
    if (t != BS_PUSHBUTTON && t != BS_DEFPUSHBUTTON && t != BS_GROUPBOX) s += " checked=" + std::to_string(check);
    return s;
  }
};

}  // namespace

void RegisterBasicControls() {
  // Both classes are registered with the button-face system color, and each new window gets a
  // fresh control object holding its own state.
  RegisterControlClass(
      "Static", [](HWND, const CREATESTRUCTA&) { return std::make_unique<StaticControl>(); }, COLOR_BTNFACE);
  RegisterControlClass(
      "Button", [](HWND, const CREATESTRUCTA&) { return std::make_unique<ButtonControl>(); }, COLOR_BTNFACE);
}

}  // namespace tqv::ui::detail
