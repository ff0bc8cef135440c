// The spin (up-down) control: two arrows that step a position within a
// range, announce each step to the parent (UDN_DELTAPOS, which may refuse
// it, then WM_VSCROLL or WM_HSCROLL with SB_THUMBPOSITION) and, with
// UDS_SETBUDDYINT, show the position in the buddy window (an edit).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/text/numbers.h"
#include "platform/ui/control_classes.h"

namespace tqv::ui::detail {
namespace {

constexpr const char* kBuddyOwner = "TqvUpDown";
constexpr const char* kBuddyProc = "TqvUpDownBuddyProc";
// Private: one step of the control in a direction (wParam 1 up, 0 down).
constexpr UINT kMsgStep = 0x4310;

// The position as the buddy shows it: decimal (with thousands separators
// unless UDS_NOTHOUSANDS) or, in base 16, "0x" and hexadecimal digits.
std::string PositionText(int pos, int base, bool thousands) {
  if (base == 16) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%04X", static_cast<unsigned>(pos) & 0xFFFFu);
    return buf;
  }
  std::string digits = std::to_string(pos < 0 ? -static_cast<long long>(pos) : pos);
  if (thousands) {
    for (int at = static_cast<int>(digits.size()) - 3; at > 0; at -= 3) digits.insert(static_cast<size_t>(at), ",");
  }
  return pos < 0 ? "-" + digits : digits;
}

// Reads a position back from the buddy's text; false when it is no number.
bool ParsePosition(std::string text, int base, int* out) {
  text.erase(std::remove(text.begin(), text.end(), ','), text.end());
  while (!text.empty() && text.front() == ' ') text.erase(0, 1);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, base == 16 ? 16 : 10);
  if (end == text.c_str() || *end != '\0') return false;
  *out = static_cast<int>(std::clamp<long>(v, INT32_MIN, INT32_MAX));
  return true;
}

LRESULT BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

struct UpDown : Control {
  int lower = 100;  // the Windows default range runs from 100 down to 0
  int upper = 0;
  int pos = 0;
  int base = 10;
  UINT increment = 1;
  HWND buddy = nullptr;

  bool Horizontal(HWND hwnd) const { return (StyleOf(hwnd) & UDS_HORZ) != 0; }

  void ShowInBuddy(HWND hwnd) const {
    if (!buddy || !(StyleOf(hwnd) & UDS_SETBUDDYINT)) return;
    SetWindowTextA(buddy, PositionText(pos, base, !(StyleOf(hwnd) & UDS_NOTHOUSANDS)).c_str());
  }
  // The position, first taken from the buddy when it shows one.
  int Current(HWND hwnd, bool* error) {
    if (error) *error = false;
    if (buddy && (StyleOf(hwnd) & UDS_SETBUDDYINT)) {
      int v = 0;
      if (ParsePosition(TextOf(buddy), base, &v) && v >= std::min(lower, upper) && v <= std::max(lower, upper)) {
        pos = v;
      } else if (error) {
        *error = true;
      }
    }
    return pos;
  }
  int Clamp(int v) const { return std::clamp(v, std::min(lower, upper), std::max(lower, upper)); }

  // A person's step: up (or right) moves towards the upper end.
  void Step(HWND hwnd, bool up) {
    if (lower == upper) return;
    Current(hwnd, nullptr);
    int step = static_cast<int>(increment);
    int delta = (up == (upper > lower)) ? step : -step;
    NMUPDOWN nm;
    nm.hdr.code = UDN_DELTAPOS;
    nm.iPos = pos;
    nm.iDelta = delta;
    if (NotifyParentNm(hwnd, &nm.hdr) != 0) return;  // the parent refused the step
    long long next = static_cast<long long>(pos) + nm.iDelta;
    int lo = std::min(lower, upper), hi = std::max(lower, upper);
    if (next > hi) next = (StyleOf(hwnd) & UDS_WRAP) ? lo : hi;
    if (next < lo) next = (StyleOf(hwnd) & UDS_WRAP) ? hi : lo;
    pos = static_cast<int>(next);
    ShowInBuddy(hwnd);
    HWND parent = GetParent(hwnd);
    if (!parent) return;
    UINT scroll = Horizontal(hwnd) ? WM_HSCROLL : WM_VSCROLL;
    SendMessageA(parent, scroll, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
    SendMessageA(parent, scroll, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(pos)), reinterpret_cast<LPARAM>(hwnd));
  }

  // Takes a buddy: placed beside it (UDS_ALIGNRIGHT / UDS_ALIGNLEFT) and,
  // with UDS_ARROWKEYS, its Up and Down keys step the control.
  HWND SetBuddy(HWND hwnd, HWND next) {
    HWND old = buddy;
    if (old && GetPropA(old, kBuddyOwner) == reinterpret_cast<HANDLE>(hwnd)) {
      if (auto proc = reinterpret_cast<LONG_PTR>(GetPropA(old, kBuddyProc))) SetWindowLongPtrA(old, GWLP_WNDPROC, proc);
      RemovePropA(old, kBuddyOwner);
      RemovePropA(old, kBuddyProc);
    }
    buddy = next;
    if (!buddy) return old;
    DWORD style = StyleOf(hwnd);
    if (style & (UDS_ALIGNRIGHT | UDS_ALIGNLEFT)) {
      RECT b, me;
      GetWindowRect(buddy, &b);
      GetWindowRect(hwnd, &me);
      POINT tl{b.left, b.top};
      ScreenToClient(GetParent(buddy), &tl);
      int w = me.right - me.left, bw = b.right - b.left, bh = b.bottom - b.top;
      if (bw > w) {
        if (style & UDS_ALIGNRIGHT) {
          MoveWindow(buddy, tl.x, tl.y, bw - w, bh, TRUE);
          MoveWindow(hwnd, tl.x + bw - w, tl.y, w, bh, TRUE);
        } else {
          MoveWindow(hwnd, tl.x, tl.y, w, bh, TRUE);
          MoveWindow(buddy, tl.x + w, tl.y, bw - w, bh, TRUE);
        }
      }
    }
    if (style & UDS_ARROWKEYS) {
      SetPropA(buddy, kBuddyOwner, reinterpret_cast<HANDLE>(hwnd));
      SetPropA(buddy, kBuddyProc, reinterpret_cast<HANDLE>(SetWindowLongPtrA(
                                      buddy, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&BuddyProc))));
    }
    return old;
  }

  bool Handle(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      case WM_CREATE:
        if (StyleOf(hwnd) & UDS_AUTOBUDDY) {
          // The buddy is the window created just before this one.
          HWND parent = GetParent(hwnd);
          std::vector<HWND> siblings = parent ? ChildWindows(parent) : std::vector<HWND>{};
          auto me = std::find(siblings.begin(), siblings.end(), hwnd);
          if (me != siblings.end() && me != siblings.begin()) SetBuddy(hwnd, *(me - 1));
        }
        return false;
      case WM_DESTROY: SetBuddy(hwnd, nullptr); return false;
      case UDM_SETRANGE:
        upper = static_cast<SHORT>(LOWORD(lParam));
        lower = static_cast<SHORT>(HIWORD(lParam));
        pos = Clamp(pos);
        return true;
      case UDM_GETRANGE: *result = MAKELONG(static_cast<WORD>(upper), static_cast<WORD>(lower)); return true;
      case UDM_SETRANGE32:
        lower = static_cast<int>(wParam);
        upper = static_cast<int>(lParam);
        pos = Clamp(pos);
        return true;
      case UDM_GETRANGE32:
        if (wParam) *reinterpret_cast<int*>(wParam) = lower;
        if (lParam) *reinterpret_cast<int*>(lParam) = upper;
        return true;
      case UDM_SETPOS:
      case UDM_SETPOS32: {
        *result = pos;
        pos = Clamp(msg == UDM_SETPOS ? static_cast<SHORT>(LOWORD(lParam)) : static_cast<int>(lParam));
        ShowInBuddy(hwnd);
        return true;
      }
      case UDM_GETPOS: {
        bool error = false;
        int v = Current(hwnd, &error);
        *result = MAKELONG(static_cast<WORD>(v), error ? 1 : 0);
        return true;
      }
      case UDM_GETPOS32: {
        bool error = false;
        *result = Current(hwnd, &error);
        if (lParam) *reinterpret_cast<BOOL*>(lParam) = error ? TRUE : FALSE;
        return true;
      }
      case UDM_SETBUDDY: *result = reinterpret_cast<LRESULT>(SetBuddy(hwnd, reinterpret_cast<HWND>(wParam))); return true;
      case UDM_GETBUDDY: *result = reinterpret_cast<LRESULT>(buddy); return true;
      case UDM_SETACCEL: {
        const auto* accel = reinterpret_cast<const UDACCEL*>(lParam);
        if (wParam > 0 && accel && accel[0].nInc > 0) increment = accel[0].nInc;
        *result = TRUE;
        return true;
      }
      case UDM_GETACCEL: {
        auto* accel = reinterpret_cast<UDACCEL*>(lParam);
        if (wParam > 0 && accel) accel[0] = UDACCEL{0, increment};
        *result = 1;
        return true;
      }
      case UDM_SETBASE:
        *result = base;
        if (wParam == 10 || wParam == 16) {
          base = static_cast<int>(wParam);
          ShowInBuddy(hwnd);
        } else {
          *result = 0;
        }
        return true;
      case UDM_GETBASE: *result = base; return true;
      case kMsgStep: Step(hwnd, wParam != 0); return true;
      case WM_LBUTTONDOWN: {
        if (!IsWindowEnabled(hwnd)) return true;
        RECT c;
        GetClientRect(hwnd, &c);
        int x = static_cast<SHORT>(LOWORD(lParam)), y = static_cast<SHORT>(HIWORD(lParam));
        // Up is the upper half; with UDS_HORZ the right half is "up".
        bool up = Horizontal(hwnd) ? x >= c.right / 2 : y < c.bottom / 2;
        Step(hwnd, up);
        return true;
      }
      case WM_KEYDOWN:
        if (wParam == VK_UP || wParam == VK_RIGHT) Step(hwnd, true);
        else if (wParam == VK_DOWN || wParam == VK_LEFT) Step(hwnd, false);
        else return false;
        return true;
      case WM_GETDLGCODE: *result = DLGC_WANTARROWS; return true;
      default: return false;
    }
  }

  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_BTNFACE));
    bool horizontal = Horizontal(hwnd);
    RECT a = horizontal ? RECT{r.left, r.top, (r.left + r.right) / 2, r.bottom}
                        : RECT{r.left, r.top, r.right, (r.top + r.bottom) / 2};
    RECT b = horizontal ? RECT{a.right, r.top, r.right, r.bottom} : RECT{r.left, a.bottom, r.right, r.bottom};
    // The arrow buttons of a scroll bar, grey when disabled: the left one
    // (horizontal) or the lower one steps towards the lower end.
    const bool enabled = IsWindowEnabled(hwnd) != FALSE;
    if (horizontal) {
      PaintArrowButton(hdc, a, -1, 0, enabled);
      PaintArrowButton(hdc, b, 1, 0, enabled);
    } else {
      PaintArrowButton(hdc, a, 0, -1, enabled);
      PaintArrowButton(hdc, b, 0, 1, enabled);
    }
  }

  std::string Describe(HWND) const override {
    return "range=" + std::to_string(lower) + ".." + std::to_string(upper) + " pos=" + std::to_string(pos);
  }
};

// The buddy's procedure while it belongs to a control with UDS_ARROWKEYS:
// Up and Down step the control, everything else goes on as before.
LRESULT BuddyProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND owner = static_cast<HWND>(GetPropA(hwnd, kBuddyOwner));
  auto old = reinterpret_cast<WNDPROC>(GetPropA(hwnd, kBuddyProc));
  if (owner && msg == WM_KEYDOWN && (wParam == VK_UP || wParam == VK_DOWN)) {
    SendMessageA(owner, kMsgStep, wParam == VK_UP ? 1 : 0, 0);
    return 0;
  }
  if (msg == WM_GETDLGCODE) {
    LRESULT code = old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : 0;
    return code | DLGC_WANTARROWS;
  }
  return old ? CallWindowProcA(old, hwnd, msg, wParam, lParam) : DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void RegisterUpDown() {
  RegisterControlClass(
      UPDOWN_CLASSA, [](HWND, const CREATESTRUCTA&) { return std::make_unique<UpDown>(); }, COLOR_BTNFACE,
      {UDM_GETRANGE32, UDM_GETPOS32, UDM_SETACCEL, UDM_GETACCEL});
}

}  // namespace tqv::ui::detail
