// Static texts, buttons (push, check, radio, group box) and edit controls.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/session/clipboard.h"
#include "platform/text/codepage.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

// ---- Static ----
struct StaticControl : Control {
  HANDLE image = nullptr;
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    switch (msg) {
      case WM_SETTEXT:
        *result = DefWindowProcA(hwnd, msg, wParam, lParam);
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case STM_SETIMAGE: {
        HANDLE old = image;
        image = reinterpret_cast<HANDLE>(lParam);
        *result = reinterpret_cast<LRESULT>(old);
        return true;
      }
      case STM_GETIMAGE:
        *result = reinterpret_cast<LRESULT>(image);
        return true;
      case WM_LBUTTONUP:
        if (StyleOf(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
        *result = 0;
        return true;
      case WM_GETDLGCODE:
        *result = DLGC_STATIC;
        return true;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    DWORD style = StyleOf(hwnd);
    DWORD type = style & SS_TYPEMASK;
    switch (type) {
      case SS_BLACKRECT: FillSolid(hdc, r, RGB(0, 0, 0)); return;
      case SS_GRAYRECT: FillSolid(hdc, r, RGB(128, 128, 128)); return;
      case SS_WHITERECT: FillSolid(hdc, r, RGB(255, 255, 255)); return;
      case SS_BLACKFRAME: Frame(hdc, r, RGB(0, 0, 0)); return;
      case SS_ETCHEDHORZ: Sunken(hdc, RECT{r.left, r.top, r.right, r.top + 2}); return;
      case SS_ETCHEDFRAME: Sunken(hdc, r); return;
      case SS_ICON: DrawIcon(hdc, r.left, r.top, nullptr); return;
      case SS_BITMAP:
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
    COLORREF fg = ControlColors(hwnd, hdc, WM_CTLCOLORSTATIC, r, GetSysColor(COLOR_BTNFACE),
                                IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : RGB(128, 128, 128));
    UINT fmt = DT_WORDBREAK;
    if (type == SS_CENTER) fmt |= DT_CENTER;
    if (type == SS_RIGHT) fmt |= DT_RIGHT;
    if (type == SS_SIMPLE || type == SS_LEFTNOWORDWRAP) fmt = DT_SINGLELINE;
    if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
    Text(hdc, r, TextOf(hwnd), fmt, fg);
  }
  std::string Describe(HWND hwnd) const override { return "text=\"" + TextOf(hwnd) + "\""; }
};

// ---- Button ----
std::vector<HWND> GroupOf(HWND hwnd) {
  HWND parent = GetParent(hwnd);
  auto kids = ChildWindows(parent);
  auto it = std::find(kids.begin(), kids.end(), hwnd);
  if (it == kids.end()) return {hwnd};
  auto start = it;
  while (start != kids.begin() && !(StyleOf(*start) & WS_GROUP)) --start;
  auto end = it + 1;
  while (end != kids.end() && !(StyleOf(*end) & WS_GROUP)) ++end;
  return std::vector<HWND>(start, end);
}

struct ButtonControl : Control {
  UINT check = BST_UNCHECKED;
  bool pushed = false;
  bool focused = false;
  DWORD Type(HWND hwnd) const { return StyleOf(hwnd) & BS_TYPEMASK; }
  void Click(HWND hwnd) {
    DWORD t = Type(hwnd);
    if (t == BS_AUTOCHECKBOX) check = check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
    if (t == BS_AUTO3STATE) check = (check + 1) % 3;
    if (t == BS_AUTORADIOBUTTON) {
      for (HWND other : GroupOf(hwnd)) {
        if (other != hwnd) {
          char cls[32];
          GetClassNameA(other, cls, sizeof(cls));
          if (tqv::text::EqualsNoCase(cls, "Button") &&
              (StyleOf(other) & BS_TYPEMASK) == BS_AUTORADIOBUTTON) {
            SendMessageA(other, BM_SETCHECK, BST_UNCHECKED, 0);
          }
        }
      }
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
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>((StyleOf(hwnd) & ~0xFFFFu) | (wParam & 0xFFFF)));
        InvalidateRect(hwnd, nullptr, TRUE);
        return true;
      case BM_CLICK:
      case WM_LBUTTONUP:
        if (IsWindowEnabled(hwnd) && Type(hwnd) != BS_GROUPBOX) Click(hwnd);
        return true;
      case WM_LBUTTONDOWN:
        if (Type(hwnd) != BS_GROUPBOX) SetFocus(hwnd);
        return true;
      case WM_KEYDOWN:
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
      OwnerDraw(hwnd, hdc, ODT_BUTTON, 0, (pushed ? ODS_SELECTED : 0) | (focused ? ODS_FOCUS : 0), r, 0);
      return;
    }
    std::string text = TextOf(hwnd);
    COLORREF fg = IsWindowEnabled(hwnd) ? RGB(0, 0, 0) : RGB(128, 128, 128);
    if (t == BS_GROUPBOX) {
      RECT frame{r.left, r.top + 8, r.right, r.bottom};
      Sunken(hdc, frame);
      SIZE sz;
      GetTextExtentPoint32A(hdc, text.c_str(), static_cast<int>(text.size()), &sz);
      RECT label{r.left + 8, r.top, r.left + 8 + sz.cx + 4, r.top + 16};
      FillSolid(hdc, label, GetSysColor(COLOR_BTNFACE));
      Text(hdc, label, text, DT_SINGLELINE | DT_CENTER, fg);
      return;
    }
    if (t == BS_CHECKBOX || t == BS_AUTOCHECKBOX || t == BS_3STATE || t == BS_AUTO3STATE || t == BS_RADIOBUTTON ||
        t == BS_AUTORADIOBUTTON) {
      int cy = (r.top + r.bottom) / 2;
      RECT box{r.left, cy - 6, r.left + 13, cy + 7};
      bool radio = t == BS_RADIOBUTTON || t == BS_AUTORADIOBUTTON;
      HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(WHITE_BRUSH));
      HGDIOBJ oldPen = SelectObject(hdc, GetStockObject(BLACK_PEN));
      if (radio) {
        Ellipse(hdc, box.left, box.top, box.right, box.bottom);
        if (check == BST_CHECKED) {
          SelectObject(hdc, GetStockObject(BLACK_BRUSH));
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
      SelectObject(hdc, oldBrush);
      SelectObject(hdc, oldPen);
      Text(hdc, RECT{r.left + 18, r.top, r.right, r.bottom}, text, DT_SINGLELINE | DT_VCENTER, fg);
      if (HasFocus(hwnd)) {
        // Around the label, as wide as its text.
        RECT label{r.left + 18, r.top, r.right, r.bottom};
        DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &label, DT_SINGLELINE | DT_CALCRECT);
        int h = label.bottom - label.top, top = (r.top + r.bottom - h) / 2;
        FocusMark(hdc, RECT{r.left + 16, std::max(r.top, top - 1), std::min(r.right, label.right + 2),
                            std::min(r.bottom, top + h + 1)});
      }
      return;
    }
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    if (pushed) {
      Sunken(hdc, r);
    } else {
      Raised(hdc, r);
    }
    if (t == BS_DEFPUSHBUTTON) Frame(hdc, r, RGB(0, 0, 0));
    Text(hdc, r, text, DT_SINGLELINE | DT_CENTER | DT_VCENTER, fg);
    if (HasFocus(hwnd)) FocusMark(hdc, RECT{r.left + 3, r.top + 3, r.right - 3, r.bottom - 3});
  }
  std::string Describe(HWND hwnd) const override {
    std::string s = "text=\"" + TextOf(hwnd) + "\"";
    DWORD t = Type(hwnd);
    if (t != BS_PUSHBUTTON && t != BS_DEFPUSHBUTTON && t != BS_GROUPBOX) s += " checked=" + std::to_string(check);
    return s;
  }
};

// ---- Edit ----
struct EditControl : Control {
  size_t selStart = 0, selEnd = 0;
  size_t limit = 30000;
  bool modified = false;
  std::string undo;
  bool canUndo = false;

  static std::string Get(HWND hwnd) { return TextOf(hwnd); }
  void SetRaw(HWND hwnd, const std::string& s) {
    DefWindowProcA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(s.c_str()));
    InvalidateRect(hwnd, nullptr, TRUE);
  }
  void Changed(HWND hwnd) {
    modified = true;
    NotifyParent(hwnd, EN_UPDATE);
    NotifyParent(hwnd, EN_CHANGE);
  }
  bool ReadOnly(HWND hwnd) const { return (StyleOf(hwnd) & ES_READONLY) != 0; }
  bool Multi(HWND hwnd) const { return (StyleOf(hwnd) & ES_MULTILINE) != 0; }
  // Replaces the selection; false when the limit stopped it.
  bool Replace(HWND hwnd, std::string ins, bool notify) {
    std::string s = Get(hwnd);
    size_t a = std::min(selStart, selEnd), b = std::max(selStart, selEnd);
    a = std::min(a, s.size());
    b = std::min(b, s.size());
    DWORD style = StyleOf(hwnd);
    if (style & ES_UPPERCASE) ins = tqv::text::UpperAnsi(ins);
    if (style & ES_LOWERCASE) ins = tqv::text::LowerAnsi(ins);
    bool cut = false;
    size_t room = limit > s.size() - (b - a) ? limit - (s.size() - (b - a)) : 0;
    if (ins.size() > room) {
      ins.resize(room);
      cut = true;
    }
    undo = s;
    canUndo = true;
    s = s.substr(0, a) + ins + s.substr(b);
    SetRaw(hwnd, s);
    selStart = selEnd = a + ins.size();
    if (notify) Changed(hwnd);
    if (cut) NotifyParent(hwnd, EN_MAXTEXT);
    return !cut;
  }
  std::vector<std::pair<size_t, size_t>> Lines(const std::string& s) const {
    std::vector<std::pair<size_t, size_t>> out;  // start, length
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
      if (i == s.size() || s[i] == '\n' || (s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) {
        out.emplace_back(start, i - start);
        if (i < s.size() && s[i] == '\r') ++i;
        start = i + 1;
      }
    }
    return out;
  }
  int LineOf(const std::string& s, size_t pos) const {
    auto lines = Lines(s);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (pos <= lines[i].first + lines[i].second) return static_cast<int>(i);
    }
    return static_cast<int>(lines.size()) - 1;
  }
  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    std::string s;
    switch (msg) {
      case WM_SETTEXT:
        *result = DefWindowProcA(hwnd, msg, wParam, lParam);
        selStart = selEnd = 0;
        modified = false;
        canUndo = false;
        InvalidateRect(hwnd, nullptr, TRUE);
        NotifyParent(hwnd, EN_UPDATE);
        NotifyParent(hwnd, EN_CHANGE);
        return true;
      case WM_CHAR: {
        if (ReadOnly(hwnd)) return true;
        char c = static_cast<char>(wParam);
        if (c == '\b') {
          s = Get(hwnd);
          if (selStart == selEnd && selStart > 0) selStart = selStart - 1;
          if (selStart != selEnd) Replace(hwnd, "", true);
          return true;
        }
        if (c == '\r') {
          if (Multi(hwnd)) Replace(hwnd, "\r\n", true);
          return true;
        }
        if (c == '\t' || static_cast<unsigned char>(c) < 0x20) return true;
        if ((StyleOf(hwnd) & ES_NUMBER) && !std::isdigit(static_cast<unsigned char>(c))) {
          MessageBeep(0);
          return true;
        }
        Replace(hwnd, std::string(1, c), true);
        return true;
      }
      case WM_KEYDOWN: {
        s = Get(hwnd);
        switch (wParam) {
          case VK_LEFT: selStart = selEnd = selEnd > 0 ? selEnd - 1 : 0; break;
          case VK_RIGHT: selStart = selEnd = std::min(selEnd + 1, s.size()); break;
          case VK_HOME: selStart = selEnd = 0; break;
          case VK_END: selStart = selEnd = s.size(); break;
          case VK_DELETE:
            if (!ReadOnly(hwnd)) {
              if (selStart == selEnd && selEnd < s.size()) selEnd = selEnd + 1;
              if (selStart != selEnd) Replace(hwnd, "", true);
            }
            break;
          default: break;
        }
        InvalidateRect(hwnd, nullptr, FALSE);  // the caret moved
        return true;
      }
      case WM_LBUTTONDOWN:
        SetFocus(hwnd);
        return true;
      case WM_SETFOCUS:
        NotifyParent(hwnd, EN_SETFOCUS);
        return true;
      case WM_KILLFOCUS:
        NotifyParent(hwnd, EN_KILLFOCUS);
        return true;
      case WM_GETDLGCODE:
        *result = DLGC_HASSETSEL | DLGC_WANTCHARS | DLGC_WANTARROWS;
        // A multi-line edit with ES_WANTRETURN keeps Enter for itself.
        if (lParam && Multi(hwnd) && (StyleOf(hwnd) & ES_WANTRETURN)) {
          const MSG* m = reinterpret_cast<const MSG*>(lParam);
          if ((m->message == WM_KEYDOWN || m->message == WM_CHAR) && (m->wParam == VK_RETURN || m->wParam == '\r')) {
            *result |= DLGC_WANTALLKEYS;
          }
        }
        return true;
      case EM_GETSEL:
        if (wParam) *reinterpret_cast<DWORD*>(wParam) = static_cast<DWORD>(selStart);
        if (lParam) *reinterpret_cast<DWORD*>(lParam) = static_cast<DWORD>(selEnd);
        *result = MAKELONG(static_cast<WORD>(selStart), static_cast<WORD>(selEnd));
        return true;
      case EM_SETSEL: {
        s = Get(hwnd);
        long a = static_cast<long>(static_cast<int>(wParam)), b = static_cast<long>(static_cast<int>(lParam));
        if (a < 0) {
          selStart = selEnd = std::min(selEnd, s.size());
        } else {
          if (b < 0) b = static_cast<long>(s.size());
          selStart = std::min(static_cast<size_t>(a), s.size());
          selEnd = std::min(static_cast<size_t>(b), s.size());
        }
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
      }
      case EM_REPLACESEL:
        Replace(hwnd, lParam ? reinterpret_cast<const char*>(lParam) : "", true);
        return true;
      case WM_PASTE: {
        // The clipboard's text replaces the selection (at the caret).
        if (ReadOnly(hwnd) || !OpenClipboard(hwnd)) return true;
        std::string text;
        if (HGLOBAL data = static_cast<HGLOBAL>(GetClipboardData(CF_TEXT))) {
          if (const char* p = static_cast<const char*>(GlobalLock(data))) {
            text.assign(p, strnlen(p, GlobalSize(data)));
            GlobalUnlock(data);
          }
        }
        CloseClipboard();
        if (!text.empty()) Replace(hwnd, text, true);
        return true;
      }
      case EM_LIMITTEXT:
        limit = wParam == 0 ? 0x7FFFFFFE : static_cast<size_t>(wParam);
        return true;
      case EM_GETLIMITTEXT:
        *result = static_cast<LRESULT>(limit);
        return true;
      case EM_SETREADONLY: {
        DWORD st = StyleOf(hwnd);
        SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(wParam ? (st | ES_READONLY) : (st & ~ES_READONLY)));
        *result = TRUE;
        return true;
      }
      case EM_GETMODIFY: *result = modified ? TRUE : FALSE; return true;
      case EM_SETMODIFY: modified = wParam != 0; return true;
      case EM_CANUNDO: *result = canUndo ? TRUE : FALSE; return true;
      case EM_UNDO:
        if (canUndo) {
          std::string cur = Get(hwnd);
          SetRaw(hwnd, undo);
          undo = cur;
          Changed(hwnd);
        }
        *result = TRUE;
        return true;
      case EM_GETLINECOUNT: *result = static_cast<LRESULT>(Lines(Get(hwnd)).size()); return true;
      case EM_LINEINDEX: {
        s = Get(hwnd);
        auto lines = Lines(s);
        int line = static_cast<int>(wParam) < 0 ? LineOf(s, selEnd) : static_cast<int>(wParam);
        *result = line < static_cast<int>(lines.size()) ? static_cast<LRESULT>(lines[line].first) : -1;
        return true;
      }
      case EM_LINEFROMCHAR: {
        s = Get(hwnd);
        *result = LineOf(s, static_cast<int>(wParam) < 0 ? selEnd : wParam);
        return true;
      }
      case EM_LINELENGTH: {
        s = Get(hwnd);
        auto lines = Lines(s);
        int line = LineOf(s, static_cast<int>(wParam) < 0 ? selEnd : wParam);
        *result = line >= 0 ? static_cast<LRESULT>(lines[line].second) : 0;
        return true;
      }
      case EM_GETLINE: {
        s = Get(hwnd);
        auto lines = Lines(s);
        if (wParam >= lines.size() || !lParam) return true;
        char* buf = reinterpret_cast<char*>(lParam);
        WORD max;
        std::memcpy(&max, buf, sizeof(WORD));
        size_t n = std::min<size_t>(max, lines[wParam].second);
        std::memcpy(buf, s.data() + lines[wParam].first, n);
        *result = static_cast<LRESULT>(n);
        return true;
      }
      case EM_SCROLLCARET: return true;
      case WM_CLEAR:
      case WM_CUT:
        if (!ReadOnly(hwnd)) Replace(hwnd, "", true);
        return true;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    bool enabled = IsWindowEnabled(hwnd);
    bool plain = enabled && !ReadOnly(hwnd);
    COLORREF fg = ControlColors(hwnd, hdc, plain ? WM_CTLCOLOREDIT : WM_CTLCOLORSTATIC, r,
                                plain ? RGB(255, 255, 255) : GetSysColor(COLOR_BTNFACE),
                                enabled ? RGB(0, 0, 0) : RGB(128, 128, 128));
    std::string s = Get(hwnd);
    if (StyleOf(hwnd) & ES_PASSWORD) s.assign(s.size(), '*');
    RECT inner{r.left + 2, r.top + 1, r.right - 2, r.bottom};
    UINT fmt = Multi(hwnd) ? DT_WORDBREAK | DT_NOPREFIX : DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER;
    DWORD align = StyleOf(hwnd) & 3;
    if (align == ES_CENTER) fmt |= DT_CENTER;
    if (align == ES_RIGHT) fmt |= DT_RIGHT;
    Text(hdc, inner, s, fmt, fg);
    if (HasFocus(hwnd)) PaintSelectionAndCaret(hdc, inner, s, fmt, plain);
  }
  // The selected text in the highlight colours and the caret at its end
  // (single-line edits; a multi-line one shows the caret on its line).
  void PaintSelectionAndCaret(HDC hdc, const RECT& inner, const std::string& s, UINT fmt, bool plain) {
    // Positions on the text as drawn (the font's own advances).
    auto width = [&](const std::string& t) { return tqv::gdi::DrawnTextExtent(hdc, t); };
    TEXTMETRICA tm{};
    GetTextMetricsA(hdc, &tm);
    const int h = tm.tmHeight > 0 ? tm.tmHeight : 13;
    size_t caret = std::min(selEnd, s.size());
    std::string line = s;
    size_t lineStart = 0;
    int top = inner.top + (inner.bottom - inner.top - h) / 2;
    if (fmt & DT_WORDBREAK) {
      auto lines = Lines(s);
      int at = LineOf(s, caret);
      if (at < 0) return;
      lineStart = lines[static_cast<size_t>(at)].first;
      line = s.substr(lineStart, lines[static_cast<size_t>(at)].second);
      top = inner.top + at * h;
    }
    int x0 = inner.left;
    if (fmt & DT_CENTER) x0 = inner.left + (inner.right - inner.left - width(line)) / 2;
    if (fmt & DT_RIGHT) x0 = inner.right - width(line);
    size_t a = std::min(std::min(selStart, selEnd), s.size()), b = std::min(std::max(selStart, selEnd), s.size());
    if (a != b && plain && !(fmt & DT_WORDBREAK)) {
      RECT sel{x0 + width(s.substr(0, a)), top, x0 + width(s.substr(0, b)), top + h};
      sel.right = std::min(sel.right, inner.right);
      FillSolid(hdc, sel, GetSysColor(COLOR_HIGHLIGHT));
      Text(hdc, RECT{sel.left, top, inner.right, top + h}, s.substr(a, b - a), DT_SINGLELINE | DT_NOPREFIX,
           GetSysColor(COLOR_HIGHLIGHTTEXT));
    }
    int x = std::min(x0 + width(line.substr(0, caret - lineStart)), static_cast<int>(inner.right) - 1);
    FillSolid(hdc, RECT{x, top, x + 1, top + h}, RGB(0, 0, 0));
  }
  std::string Describe(HWND hwnd) const override { return "text=\"" + TextOf(hwnd) + "\""; }
};

}  // namespace

void RegisterBasicControls() {
  RegisterControlClass(
      "Static", [](HWND, const CREATESTRUCTA&) { return std::make_unique<StaticControl>(); }, COLOR_BTNFACE);
  RegisterControlClass(
      "Button", [](HWND, const CREATESTRUCTA&) { return std::make_unique<ButtonControl>(); }, COLOR_BTNFACE);
  RegisterControlClass(
      "Edit", [](HWND, const CREATESTRUCTA&) { return std::make_unique<EditControl>(); }, COLOR_WINDOW);
}

}  // namespace tqv::ui::detail
