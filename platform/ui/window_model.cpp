// The window model: installation on the window core, geometry, painting,
// focus and input state, cursors and scroll bars.
#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>

#include "platform/base/win_errors.h"
#include "platform/display/bell.h"
#include "platform/display/display.h"
#include "platform/session/show_state_hook.h"
#include "platform/session/foreground_hook.h"
#include "platform/text/codepage.h"
#include "platform/ui/activation.h"
#include "platform/ui/display_bridge.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/icons.h"
#include "platform/ui/focus_rect.h"
#include "platform/ui/model.h"
#include "platform/ui/ownership.h"

namespace tqv::ui::detail {
namespace {

// Maps each window that went through OnCreated to the id of the thread that made it. The mutex
// guards the map, and the readers below copy what they need while holding it, then call window
// functions only after letting it go.
struct Registry {
  std::mutex mu;
  std::map<HWND, DWORD> windows;  // this process's windows and their threads
};
// The registry is created on first use and never deleted, so it stays usable from any thread and
// also while the process is exiting.
Registry& Reg() {
  static Registry* r = new Registry;
  return *r;
}

// Focus and capture are kept per thread, so OnDestroyed can clear them only when the window is
// destroyed on the thread that holds them.
thread_local HWND t_focus = nullptr;
thread_local HWND t_capture = nullptr;
// g_keyMu guards g_keysDown, the set of keys held down, which every thread shares. The cursor
// position, cursor and clip rectangle below are also process-wide.
std::mutex g_keyMu;
std::set<int> g_keysDown;
POINT g_cursorPos;
HCURSOR g_cursor = nullptr;
std::optional<RECT> g_cursorClip;

// Top-level windows of default position cascade from the work area's top
// left, each a caption's height further right and down than the one made
// before, starting again at the top left when the window would leave the
// work area.
std::mutex g_cascadeMu;
// Counts the windows placed since the cascade last started again at the top left. It is guarded by
// g_cascadeMu, and Init resets it.
int g_cascade = 0;

// Each call takes the next slot. For example, with a caption of 20 and a 1280 x 1024 area, a 640 x
// 480 window goes to (20,20), then (40,40), and so on. Slot 27 at (540,540) still fits, since 1020
// <= 1024. Slot 28 would reach 1040, so the counter is reset and the loop gives slot 1 at (20,20).
// Slot 1 is always accepted, even when it does not fit, so the loop always ends.
POINT NextCascadePosition(const RECT& area, int width, int height) {
  const int step = GetSystemMetrics(SM_CYCAPTION);
  std::lock_guard<std::mutex> lock(g_cascadeMu);
  for (;;) {
    int k = ++g_cascade;
    POINT p{area.left + k * step, area.top + k * step};
    if (k == 1 || (p.x + width <= area.right && p.y + height <= area.bottom)) return p;
    g_cascade = 0;
  }
}

// An explicit x keeps the given position, a child starts at its parent's origin, and any other
// window cascades. When cx is CW_USEDEFAULT the size is 640 x 480 and cy is ignored. Only that
// default size is shrunk to fit the work area; an explicit size is kept even when it is larger.
// Negative sizes become 0.
RECT DefaultRect(const CREATESTRUCTA& cs) {
  int w = cs.cx == CW_USEDEFAULT ? 640 : cs.cx;
  int h = cs.cx == CW_USEDEFAULT ? 480 : cs.cy;
  if (cs.x != CW_USEDEFAULT) return RECT{cs.x, cs.y, cs.x + std::max(0, w), cs.y + std::max(0, h)};
  if (cs.style & WS_CHILD) return RECT{0, 0, std::max(0, w), std::max(0, h)};
  RECT area = WorkArea();
  if (cs.cx == CW_USEDEFAULT) {
    w = std::min<int>(w, area.right - area.left);
    h = std::min<int>(h, area.bottom - area.top);
  }
  POINT at = NextCascadePosition(area, w, h);
  return RECT{at.x, at.y, at.x + std::max(0, w), at.y + std::max(0, h)};
}

// A counter for the z value: a larger z means nearer the front. It is a double so that
// SetWindowPos can place a window halfway between two siblings.
double g_nextZ = 1;

// Minimised without a window manager, a top-level window is its caption
// alone at the work area's bottom left, beside this process's other
// minimised windows, row above row (a window manager hides it its own way).
constexpr int kMinimizedWidth = 160;

// Example: with a caption of 20 and a frame of 3, a slot is 160 x 26, so a 1280-wide area holds 8
// per row. Slot 0 sits at the bottom left, slot 8 begins the next row 26 higher, and slots already
// used by another minimised top-level window of this process are skipped. Once a row's top would
// pass the area's top, that slot is returned even if it is taken, so the search always ends.
RECT MinimizedRect(HWND hwnd) {
  RECT area = WorkArea();
  const int w = kMinimizedWidth, h = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFRAME);
  std::vector<HWND> mine;
  {
    std::lock_guard<std::mutex> lock(Reg().mu);
    for (auto& [other, tid] : Reg().windows) mine.push_back(other);
  }
  std::set<std::pair<LONG, LONG>> taken;
  for (HWND other : mine) {
    if (other == hwnd || !IsWindow(other) || (StyleOf(other) & WS_CHILD) || !IsIconic(other)) continue;
    if (UiWindow* om = Model(other)) taken.insert({om->rect.left, om->rect.top});
  }
  const int perRow = std::max(1, static_cast<int>(area.right - area.left) / w);
  for (int slot = 0;; ++slot) {
    LONG x = area.left + (slot % perRow) * w, y = area.bottom - (slot / perRow + 1) * h;
    if (!taken.count({x, y}) || y - h < area.top) return RECT{x, y, x + w, y + h};
  }
}

// Maximised is tested before minimised.
WPARAM SizeKind(HWND hwnd) {
  return IsZoomed(hwnd) ? SIZE_MAXIMIZED : (IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED);
}

// The client width and height are packed into 16-bit words.
void SendSize(HWND hwnd) {
  RECT c;
  GetClientRect(hwnd, &c);
  SendMessageA(hwnd, WM_SIZE, SizeKind(hwnd), MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
}

// ShowWindow minimised, maximised or restored a top-level window: it goes
// to its minimised place, fills the work area, or takes its normal
// rectangle back, and gets WM_SIZE with its new state (also when its size
// stays the same). Restored from minimised, a window that was maximised is
// maximised again.
void OnShowState(HWND hwnd, DWORD oldStyle) {
  // The window is restyled before this hook runs; oldStyle holds the bits from before.
  UiWindow* m = Model(hwnd);
  DWORD style = StyleOf(hwnd);
  if (!m || (style & WS_CHILD)) return;
  // The normal rectangle is saved only when the window leaves the normal state, so going from
  // minimised to maximised keeps the earlier normal rectangle.
  if (!(oldStyle & (WS_MINIMIZE | WS_MAXIMIZE))) m->normalRect = m->rect;
  if (style & WS_MINIMIZE) {
    // Records whether the window was maximised before it was minimised, so a later restore can
    // maximise it again.
    m->restoreMaximized = (oldStyle & WS_MAXIMIZE) != 0;
  } else if ((oldStyle & WS_MINIMIZE) && !(style & WS_MAXIMIZE) && m->restoreMaximized &&
             tqv::session::GetShowState(hwnd) == SW_RESTORE) {
    // The style bit is set directly so that IsZoomed, the target rectangle below and the WM_SIZE
    // kind all agree on maximised.
    style |= WS_MAXIMIZE;
    SetWindowLongA(hwnd, GWL_STYLE, static_cast<LONG>(style));
  }
  RECT to = (style & WS_MINIMIZE) ? MinimizedRect(hwnd) : (style & WS_MAXIMIZE) ? WorkArea() : m->normalRect;
  RECT was = m->rect;
  // SetWindowPos sends WM_SIZE only when the size changes. When the size stays the same, the new
  // state is announced by hand below.
  bool sameSize = to.right - to.left == was.right - was.left && to.bottom - to.top == was.bottom - was.top;
  SetWindowPos(hwnd, nullptr, to.left, to.top, to.right - to.left, to.bottom - to.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (sameSize) {
    SendSize(hwnd);
    InvalidateRect(hwnd, nullptr, TRUE);  // the frame shows the new state
  }
}

// Makes and registers the window's model; it must run before anything asks Model for this window.
void OnCreated(HWND hwnd, const CREATESTRUCTA& cs) {
  auto m = std::make_shared<UiWindow>();
  m->rect = DefaultRect(cs);
  // The normal rectangle is taken before the maximise below, so restoring a window that was made
  // maximised brings back its default rectangle.
  m->normalRect = m->rect;
  // Made maximised: it fills the work area from the start.
  if (!(cs.style & WS_CHILD) && (cs.style & WS_MAXIMIZE)) m->rect = WorkArea();
  // Each new window is placed in front of every earlier one.
  m->z = g_nextZ++;
  // Only a top-level window's hMenu is kept as its menu.
  if (!(cs.style & WS_CHILD)) m->menu = cs.hMenu;
  tqv::session::SetWindowModel(hwnd, m);
  std::lock_guard<std::mutex> lock(Reg().mu);
  // The window is registered last, so ProcessWindows, WindowsOf and MinimizedRect can see it only
  // once its model exists.
  Reg().windows[hwnd] = GetCurrentThreadId();
}

// Sends the first WM_SIZE and WM_MOVE exactly once. SetWindowPos also sets sized, so a window that
// was already resized does not get this first pair.
void OnReady(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  if (!m || m->sized) return;
  m->sized = true;
  SendSize(hwnd);
  SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(m->rect.left), static_cast<WORD>(m->rect.top)));
}

// Only the destroying thread's own focus and capture can be cleared here, since both are
// thread_local.
void OnDestroyed(HWND hwnd) {
  DisplayForget(hwnd);
  ForgetDrawnActive(hwnd);
  if (t_focus == hwnd) t_focus = nullptr;
  if (t_capture == hwnd) t_capture = nullptr;
  std::lock_guard<std::mutex> lock(Reg().mu);
  Reg().windows.erase(hwnd);
}

}  // namespace

// Returns a copy of the registry, so the caller may iterate it without holding the lock.
std::vector<std::pair<HWND, DWORD>> ProcessWindows() {
  std::lock_guard<std::mutex> lock(Reg().mu);
  return {Reg().windows.begin(), Reg().windows.end()};
}

namespace {

// The handles come in the map's key order, not in z order or creation order.
std::vector<HWND> WindowsOf(DWORD tid) {
  std::vector<HWND> mine;
  std::lock_guard<std::mutex> lock(Reg().mu);
  for (auto& [h, t] : Reg().windows) {
    if (t == tid) mine.push_back(h);
  }
  return mine;
}

// The paint source for a thread. The display first gets to do its idle work for the thread's
// windows; then the first visible, invalid window is returned, or null when there is nothing to
// paint.
HWND NextToPaint(DWORD tid) {
  std::vector<HWND> mine = WindowsOf(tid);
  if (DisplayActive()) DisplayIdle(mine);
  for (HWND h : mine) {
    UiWindow* m = Model(h);
    if (m && m->invalid && IsWindowVisible(h)) return h;
  }
  return nullptr;
}

// Returns true when it handled the message and set *result. Returning false lets the session's
// default handling go on.
bool DefHook(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT* result) {
  UiWindow* m = Model(hwnd);
  switch (msg) {
    // The private messages route display input, activation, menu-bar tracking and following
    // activation to their own modules.
    case kMsgDisplayInput:
      DisplayInput(wParam, lParam);
      *result = 0;
      return true;
    case kMsgDisplayActivate:
      DisplayBringToFront(hwnd, MomentOf(lParam));
      *result = 0;
      return true;
    case kMsgOpenMenuBar:
      TrackMenuBar(hwnd, static_cast<int>(wParam), lParam == 1);
      *result = 0;
      return true;
    case kMsgFollowActivation:
      FollowActivation();
      *result = 0;
      return true;
    case WM_NCACTIVATE:
      // The caption shows the state it is told, drawn again on the display;
      // at once when another thread or process told it (its own thread may
      // be waiting for a call, with no idle time to draw it in).
      if (m && !(StyleOf(hwnd) & WS_CHILD) && SetDrawnActive(hwnd, wParam != 0)) {
        // The frame is marked for drawing again only when SetDrawnActive reports that the drawn
        // state changed.
        m->frameInvalid = true;
        if (InSendMessage() && DisplayActive()) DisplayUpdate(hwnd);
      }
      *result = TRUE;
      return true;
    case WM_ACTIVATEAPP:
      // The foreground came to this process (which of its windows has it is
      // the session's: asked for a shown window with a caption only, not for
      // a thread's hidden helper windows, which the session tells too) or
      // went to another.
      if (!wParam) {
        FollowActivationLost();
      } else if (IsWindowVisible(hwnd) && (StyleOf(hwnd) & WS_CAPTION) == WS_CAPTION) {
        HWND active = FollowActivation();
        if (active == hwnd && DisplayActive()) DisplayActivatedByOther(active);
      }
      *result = 0;
      return true;
    case tqv::session::kMsgForegroundRefused:
      // Another process asked for this window and had no right to move the
      // foreground: it only asks for attention.
      if (DisplayActive() && !(StyleOf(hwnd) & WS_CHILD)) DisplayDemandAttention(hwnd);
      *result = 0;
      return true;
    // A nonzero high word means the window is minimised; such a window does not take the keys
    // here.
    case WM_ACTIVATE:
      // The window activated takes the keys (a dialog that had them went).
      if (LOWORD(wParam) != WA_INACTIVE && !HIWORD(wParam) && !(StyleOf(hwnd) & WS_CHILD)) FocusActivated(hwnd);
      *result = 0;
      return true;
    // Returns false in both cases, so the default handling still runs after ActiveWindowLeaving.
    case WM_SHOWWINDOW:
      if (!wParam) ActiveWindowLeaving(hwnd, false);
      return false;
    case WM_NCDESTROY:
      ActiveWindowLeaving(hwnd, true);
      return false;
    case WM_SYSCHAR: {
      // Alt and a letter of the menu bar opens that menu, Alt+Space the
      // system menu (on the display, where a person types; elsewhere the
      // key is left alone as before).
      if (!DisplayActive()) return false;
      // The letter is looked up in the top-level window's menu bar, and the root window is the one
      // asked.
      HWND root = GetAncestorRoot(hwnd);
      if (wParam == ' ') {
        // The lParam ' ' is what the SC_KEYMENU case below needs to open the system menu.
        SendMessageA(root, WM_SYSCOMMAND, SC_KEYMENU, ' ');
        *result = 0;
        return true;
      }
      int at = MenuBarMnemonic(root, static_cast<char>(wParam));
      // A letter that is not one of the menu bar's mnemonics is left to the default handling.
      if (at < 0) return false;
      TrackMenuBar(root, at, true);
      *result = 0;
      return true;
    }
    // Without its own painting, a window is still validated by BeginPaint, which clears invalid so
    // that NextToPaint does not return it again and again.
    case WM_PAINT: {
      PAINTSTRUCT ps;
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      *result = 0;
      return true;
    }
    // The class's background brush fills the client area. A result of 1 means the background was
    // erased, which BeginPaint turns into fErase FALSE.
    case WM_ERASEBKGND: {
      char cls[256];
      GetClassNameA(hwnd, cls, sizeof(cls));
      WNDCLASSA wc;
      if (GetClassInfoA(nullptr, cls, &wc) && wc.hbrBackground) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, wc.hbrBackground);
        *result = 1;
      } else {
        *result = 0;
      }
      return true;
    }
    // A nonzero lParam asks for the window to be redrawn with the new font.
    case WM_SETFONT:
      if (m) m->font = reinterpret_cast<HFONT>(wParam);
      if (lParam) InvalidateRect(hwnd, nullptr, TRUE);
      *result = 0;
      return true;
    case WM_GETFONT:
      *result = m ? reinterpret_cast<LRESULT>(m->font) : 0;
      return true;
    // Returns the icon that was set before. Any wParam other than big or small leaves both icons
    // unchanged and returns 0.
    case WM_SETICON: {
      *result = 0;
      if (!m || (wParam != ICON_BIG && wParam != ICON_SMALL)) return true;
      HICON& icon = wParam == ICON_BIG ? m->bigIcon : m->smallIcon;
      *result = reinterpret_cast<LRESULT>(icon);
      icon = reinterpret_cast<HICON>(lParam);
      return true;
    }
    case WM_GETICON:
      // ICON_SMALL2: the small icon, else the big one.
      *result = !m ? 0
                : wParam == ICON_BIG ? reinterpret_cast<LRESULT>(m->bigIcon)
                : wParam == ICON_SMALL ? reinterpret_cast<LRESULT>(m->smallIcon)
                : reinterpret_cast<LRESULT>(m->smallIcon ? m->smallIcon : m->bigIcon);
      return true;
    case WM_SYSCOMMAND:
      // The low four bits of the command are masked off before it is matched.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: SendMessageA(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOVE:
        case SC_SIZE:
          // A person moves or sizes the window by the keyboard (on the
          // display: the window manager's move, else the toolkit's own).
          if (DisplayActive() && !IsZoomed(hwnd) && !((wParam & 0xFFF0) == SC_SIZE && IsIconic(hwnd))) {
            DisplayMoveSize(hwnd, (wParam & 0xFFF0) == SC_SIZE);
          }
          break;
        case SC_KEYMENU:
          // Only the space-key form, which comes from Alt+Space above, opens the system menu by
          // the keyboard.
          if (lParam == ' ' && DisplayActive()) TrackSystemMenu(hwnd, true);
          break;
        case SC_MOUSEMENU:
          if (DisplayActive()) TrackSystemMenu(hwnd, false);
          break;
        default: break;
      }
      *result = 0;
      return true;
    case WM_SYSKEYDOWN:
      // Alt+F4 closes the top-level window, as its system menu's Close does.
      if (wParam == VK_F4 && GetKeyState(VK_CONTROL) >= 0) {
        PostMessageA(GetAncestorRoot(hwnd), WM_SYSCOMMAND, SC_CLOSE, 0);
        *result = 0;
        return true;
      }
      return false;
    case WM_RBUTTONUP: {
      // The client point is converted to screen coordinates, as WM_CONTEXTMENU carries them.
      POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
      ClientToScreen(hwnd, &p);
      SendMessageA(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
                   MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)));
      *result = 0;
      return true;
    }
    case WM_CONTEXTMENU: {
      // A child passes the context menu to its parent. At a top-level window the chain ends with
      // 0.
      HWND parent = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
      *result = parent ? SendMessageA(parent, WM_CONTEXTMENU, wParam, lParam) : 0;
      return true;
    }
    case WM_GETDLGCODE:
      *result = 0;
      return true;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_NOTIFY:
    case WM_COMMAND:
      *result = 0;
      return true;
    default:
      return false;
  }
}

std::once_flag g_init;

}  // namespace

std::vector<HWND> ThreadWindows() { return WindowsOf(GetCurrentThreadId()); }

// Returns the window's UiWindow model. A live window that has no model at all gets an empty one on
// first use. A window whose model is of another type gives null.
UiWindow* Model(HWND hwnd) {
  if (!hwnd) return nullptr;
  auto* m = tqv::session::GetWindowModelAs<UiWindow>(hwnd);
  if (m) return m;
  if (!tqv::session::GetWindowModel(hwnd) && IsWindow(hwnd)) {
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    auto made = std::make_shared<UiWindow>();
    tqv::session::SetWindowModel(hwnd, made);
    return tqv::session::GetWindowModelAs<UiWindow>(hwnd);
  }
  return nullptr;
}

// Example: a top-level window with a caption, a sizing frame, a menu and WS_EX_CLIENTEDGE gets a
// border of 3 + 2 = 5, and a top inset of 5 + 20 + 20 = 45. A child with WS_BORDER gets 1 on each
// side. Each scroll bar adds 16 to the right or bottom inset when its style bit is set or its
// shown flag is true.
RECT Insets(HWND hwnd) {
  DWORD style = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
  DWORD ex = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_EXSTYLE));
  RECT r{};
  int border = 0;
  // A top-level window with a caption or a sizing or dialog frame has a
  // frame of 3 pixels; WS_BORDER alone (a menu, a dropped list) is a line
  // of 1 (WS_CAPTION is WS_BORDER | WS_DLGFRAME: the bits are tested apart).
  if (!(style & WS_CHILD) && (style & (WS_THICKFRAME | WS_DLGFRAME))) {
    border = 3;
  } else if (style & (WS_BORDER | WS_DLGFRAME)) {
    border = 1;
  }
  if (ex & WS_EX_CLIENTEDGE) border += 2;
  r = RECT{border, border, border, border};
  if ((style & WS_CAPTION) == WS_CAPTION) r.top += GetSystemMetrics(SM_CYCAPTION);
  UiWindow* m = Model(hwnd);
  if (m && m->menu && !(style & WS_CHILD)) r.top += GetSystemMetrics(SM_CYMENU);
  if ((style & WS_VSCROLL) || (m && m->vscroll.shown)) r.right += GetSystemMetrics(SM_CXVSCROLL);
  if ((style & WS_HSCROLL) || (m && m->hscroll.shown)) r.bottom += GetSystemMetrics(SM_CYHSCROLL);
  return r;
}

// Uses the display's work area when there is one, else the whole screen as GetSystemMetrics
// reports it.
RECT WorkArea() {
  int x = 0, y = 0, w = 0, h = 0;
  if (DisplayActive() && tqv::display::WorkArea(&x, &y, &w, &h)) return RECT{x, y, x + w, y + h};
  return RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
}

// Example: a 300 x 200 dialog over an owner's root window at (100,100)-(500,400) goes to
// (150,150). With no root, or one that is hidden or minimised, the dialog is centred on the work
// area. It is then moved inside the work area.
RECT DialogRect(HWND owner, const RECT& r) {
  RECT area = WorkArea();
  RECT around = area;
  HWND root = owner ? GetAncestorRoot(owner) : nullptr;
  if (owner && !root) root = owner;  // another process's window, as its caller names it
  bool ours = false;
  if (root) {
    std::lock_guard<std::mutex> lock(Reg().mu);
    ours = Reg().windows.count(root) != 0;
  }
  if (ours && IsWindowVisible(root) && !IsIconic(root)) {
    GetWindowRect(root, &around);
  } else if (root && !ours && DisplayActive()) {
    // Another process's window (a server's dialog shown for its caller's
    // window): where the screen shows it.
    DWORD pid = 0;
    GetWindowThreadProcessId(root, &pid);
    tqv::display::Placement at;
    if (pid && IsWindowVisible(root) && !IsIconic(root) &&
        tqv::display::ShownPlacement(reinterpret_cast<tqv::display::Key>(root), static_cast<int>(pid), &at)) {
      around = RECT{at.x, at.y, at.x + at.width, at.y + at.height};
    }
  }
  LONG w = r.right - r.left, h = r.bottom - r.top;
  LONG x = around.left + (around.right - around.left - w) / 2, y = around.top + (around.bottom - around.top - h) / 2;
  // Inside the work area; one larger than it shows its top left.
  x = std::max(area.left, std::min(x, area.right - w));
  y = std::max(area.top, std::min(y, area.bottom - h));
  return RECT{x, y, x + w, y + h};
}

// Adds each window's insets and each child's offset in its parent, up to the top-level window,
// whose own position is not added. Example: a top-level window with insets (5,45) and a child at
// (10,10) with a 1-pixel border give (16,56).
POINT ClientOriginInRoot(HWND hwnd) {
  POINT p{0, 0};
  HWND h = hwnd;
  while (h) {
    RECT in = Insets(h);
    p.x += in.left;
    p.y += in.top;
    DWORD style = static_cast<DWORD>(GetWindowLongA(h, GWL_STYLE));
    if (!(style & WS_CHILD)) break;
    UiWindow* m = Model(h);
    if (m) {
      p.x += m->rect.left;
      p.y += m->rect.top;
    }
    h = GetParent(h);
  }
  return p;
}

// Moves the focus with no WM_KILLFOCUS, no WM_SETFOCUS, no redraw and no change to lastFocus.
void SetFocusNoNotify(HWND hwnd) { t_focus = hwnd; }

// Sends WM_COMMAND with the control's id in the low word and the code in the high word; a control
// without a parent notifies nobody.
void NotifyParent(HWND control, UINT code) {
  HWND parent = GetParent(control);
  if (!parent) return;
  int id = GetDlgCtrlID(control);
  SendMessageA(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), static_cast<WORD>(code)),
               reinterpret_cast<LPARAM>(control));
}

// Fills in the sender and its id, so callers set only the code. The parent's answer is returned;
// the spin control's Step treats a nonzero answer as a refused step.
LRESULT NotifyParentNm(HWND control, NMHDR* hdr) {
  HWND parent = GetParent(control);
  if (!parent) return 0;
  hdr->hwndFrom = control;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(control));
  return SendMessageA(parent, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

// Falls back to the stock GUI font until WM_SETFONT gives the window a font.
HFONT FontOf(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  if (m && m->font) return m->font;
  return static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
}

// The buffer has room for the terminator. It is then cut to the count actually copied, which is 0
// when nothing was copied.
std::string TextOf(HWND hwnd) {
  int n = GetWindowTextLengthA(hwnd);
  std::string s(static_cast<size_t>(n) + 1, '\0');
  int got = GetWindowTextA(hwnd, s.data(), n + 1);
  s.resize(static_cast<size_t>(std::max(0, got)));
  return s;
}

// A null class matches any window. Names are compared without regard to case, and a name longer
// than the buffer is cut short.
bool ClassIs(HWND hwnd, const char* cls) {
  if (!cls) return true;
  char name[128] = {};
  GetClassNameA(hwnd, name, sizeof(name));
  return tqv::text::EqualsNoCase(name, cls);
}

// The device context's state is saved and restored around the parent's drawing, so whatever the
// parent selects does not stay in it. Returns false only when the control has no parent.
bool OwnerDraw(HWND control, HDC hdc, UINT type, UINT item, UINT state, const RECT& rect, ULONG_PTR data) {
  HWND parent = GetParent(control);
  if (!parent) return false;
  DRAWITEMSTRUCT di;
  di.CtlType = type;
  di.CtlID = static_cast<UINT>(GetDlgCtrlID(control));
  di.itemID = item;
  di.itemAction = ODA_DRAWENTIRE;
  di.itemState = state | (IsWindowEnabled(control) ? 0 : ODS_DISABLED);
  di.hwndItem = control;
  di.hDC = hdc;
  di.rcItem = rect;
  di.itemData = data;
  int saved = SaveDC(hdc);
  SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
  RestoreDC(hdc, saved);
  return true;
}

// The defaults are set first, so the parent's handler of msg can change them. A nonzero brush from
// the parent fills the area; otherwise defaultBack does. Returns the text colour the parent left
// in place.
COLORREF ControlColors(HWND control, HDC hdc, UINT msg, const RECT& area, COLORREF defaultBack,
                       COLORREF defaultText) {
  HWND parent = GetParent(control);
  SetTextColor(hdc, defaultText);
  SetBkColor(hdc, defaultBack);
  LRESULT brush = parent ? SendMessageA(parent, msg, reinterpret_cast<WPARAM>(hdc), reinterpret_cast<LPARAM>(control)) : 0;
  if (brush) {
    FillRect(hdc, &area, reinterpret_cast<HBRUSH>(brush));
  } else {
    FillSolid(hdc, area, defaultBack);
  }
  return GetTextColor(hdc);
}

// The brush is made and deleted on each call.
void FillSolid(HDC hdc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FillRect(hdc, &r, b);
  DeleteObject(b);
}

void Frame(HDC hdc, const RECT& r, COLORREF c) {
  HBRUSH b = CreateSolidBrush(c);
  FrameRect(hdc, &r, b);
  DeleteObject(b);
}

// The first pen draws the left and top lines, the second the right and bottom ones; those sit at
// right - 1 and bottom - 1 because a RECT excludes its right and bottom edges.
static void Edge(HDC hdc, const RECT& r, COLORREF topLeft, COLORREF bottomRight) {
  HPEN a = CreatePen(PS_SOLID, 1, topLeft), b = CreatePen(PS_SOLID, 1, bottomRight);
  HGDIOBJ old = SelectObject(hdc, a);
  MoveToEx(hdc, r.left, r.bottom - 1, nullptr);
  LineTo(hdc, r.left, r.top);
  LineTo(hdc, r.right - 1, r.top);
  SelectObject(hdc, b);
  LineTo(hdc, r.right - 1, r.bottom - 1);
  LineTo(hdc, r.left, r.bottom - 1);
  SelectObject(hdc, old);
  DeleteObject(a);
  DeleteObject(b);
}

// Sunken: dark at the top left and light at the bottom right. Raised: the reverse.
void Sunken(HDC hdc, const RECT& r) { Edge(hdc, r, RGB(128, 128, 128), RGB(255, 255, 255)); }
void Raised(HDC hdc, const RECT& r) { Edge(hdc, r, RGB(255, 255, 255), RGB(64, 64, 64)); }

// DrawTextA gets a copy of the rectangle, so format flags that write back to it leave the caller's
// rectangle unchanged.
void Text(HDC hdc, const RECT& r, const std::string& text, UINT format, COLORREF color) {
  RECT rr = r;
  SetBkMode(hdc, TRANSPARENT);
  SetTextColor(hdc, color);
  DrawTextA(hdc, text.c_str(), static_cast<int>(text.size()), &rr, format);
}

// The null brush leaves the inside unfilled, and both the pen and the brush are restored
// afterwards.
static void DottedFrame(HDC hdc, const RECT& r, COLORREF color) {
  HPEN pen = CreatePen(PS_DOT, 1, color);
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HGDIOBJ oldBrush = SelectObject(hdc, GetStockObject(NULL_BRUSH));
  Rectangle(hdc, r.left, r.top, r.right, r.bottom);
  SelectObject(hdc, oldBrush);
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
}

// A rectangle less than 3 pixels wide or high gets no mark.
void FocusMark(HDC hdc, const RECT& r, bool onHighlight) {
  if (r.right - r.left < 3 || r.bottom - r.top < 3) return;
  DottedFrame(hdc, r, onHighlight ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0));
}

bool HasFocus(HWND hwnd) { return hwnd && GetFocus() == hwnd; }

}  // namespace tqv::ui::detail

using namespace tqv::ui::detail;

namespace tqv::ui {
// The hooks are installed only once. Controls are registered again whenever the dialog class is
// missing, which is the case after the window core has been reset.
void Init() {
  std::call_once(g_init, [] {
    tqv::session::SetWindowHooks(OnCreated, OnDestroyed);
    tqv::session::SetWindowReadyHook(OnReady);
    tqv::session::SetDefWindowProcHook(DefHook);
    tqv::session::SetShowStateHook(OnShowState);
    tqv::session::SetPaintSource(NextToPaint);
    tqv::session::SetForegroundHook([](HWND root) {
      ForegroundChanged(root);
      if (DisplayActive()) DisplayForegroundChanged(root);
    });
  });
  // The classes go when the window core is reset (tests): register them
  // again. The windows went with them: default positions cascade from the
  // top left again, as in a new process.
  WNDCLASSA wc;
  if (!GetClassInfoA(nullptr, "#32770", &wc)) {
    RegisterControls();
    std::lock_guard<std::mutex> lock(g_cascadeMu);
    g_cascade = 0;
  }
}
}  // namespace tqv::ui

// Can be called any number of times: Init installs its hooks only once.
void InitCommonControls() { tqv::ui::Init(); }

namespace {
// The toolkit is in place as soon as the library is loaded, so programs
// need not call anything first (the window core's classes are local, so
// nothing reaches the session here).
const bool g_initialized = [] {
  tqv::ui::Init();
  return true;
}();
}  // namespace

// Returns a copy of the records from the last EndPaint, or from the last ReleaseDC that drew
// something.
std::vector<tqv::gdi::Record> tqv::ui::LastDrawing(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  return m ? m->lastDrawing : std::vector<tqv::gdi::Record>{};
}

// Geometry.

BOOL GetClientRect(HWND hwnd, RECT* rect) {
  // The origin is always (0,0). The size is the window rectangle less the insets, clamped at 0:
  // for example, 640 x 480 less insets of 5, 45, 5 and 5 gives 630 x 430.
  UiWindow* m = Model(hwnd);
  if (!m || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A minimised top-level window has no client area.
  if (IsIconic(hwnd) && !(GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) {
    *rect = RECT{};
    return TRUE;
  }
  RECT in = Insets(hwnd);
  *rect = RECT{0, 0, std::max<LONG>(0, m->rect.right - m->rect.left - in.left - in.right),
               std::max<LONG>(0, m->rect.bottom - m->rect.top - in.top - in.bottom)};
  return TRUE;
}

// A child's rectangle is stored in its parent's client coordinates and is moved to screen
// coordinates here; a top-level rectangle is already in screen coordinates.
BOOL GetWindowRect(HWND hwnd, RECT* rect) {
  UiWindow* m = Model(hwnd);
  if (!m || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  *rect = m->rect;
  if (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) {
    POINT p{0, 0};
    HWND parent = GetParent(hwnd);
    ClientToScreen(parent, &p);
    OffsetRect(rect, p.x, p.y);
  }
  return TRUE;
}

// Changes the model's rectangle and z value first, then sends WM_WINDOWPOSCHANGED, WM_MOVE and
// WM_SIZE, each only for a real change.
BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags) {
  UiWindow* m = Model(hwnd);
  if (!m) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  RECT old = m->rect;
  // Moving keeps the size; the size change below keeps the new top left corner.
  if (!(flags & SWP_NOMOVE)) OffsetRect(&m->rect, x - m->rect.left, y - m->rect.top);
  if (!(flags & SWP_NOSIZE)) {
    m->rect.right = m->rect.left + std::max(0, cx);
    m->rect.bottom = m->rect.top + std::max(0, cy);
  }
  if (!(flags & SWP_NOZORDER)) {
    bool child = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) != 0;
    // Both flags put the window in front of all others; for a top-level window BringWindowToTop is
    // also called.
    if (insertAfter == HWND_TOP || insertAfter == HWND_TOPMOST) {
      m->z = g_nextZ++;
      if (!child) BringWindowToTop(hwnd);
    } else if (insertAfter == HWND_BOTTOM) {
      // A child goes one step behind its lowest sibling. A top-level window only drops one step
      // below its own z.
      double lowest = m->z;
      if (child) {
        for (HWND s : ChildWindows(GetParent(hwnd))) {
          if (UiWindow* o = Model(s)) lowest = std::min(lowest, o->z);
        }
      }
      m->z = lowest - 1;
    } else if (UiWindow* other = Model(insertAfter)) {
      // Just behind the given sibling.
      double below = -1e300;
      for (HWND s : ChildWindows(GetParent(hwnd))) {
        UiWindow* o = Model(s);
        if (o && s != hwnd && o->z < other->z) below = std::max(below, o->z);
      }
      // The window goes halfway between insertAfter and the next sibling behind it: with siblings
      // at z 3 and 5 and insertAfter at 5, it gets 4. With none behind, it gets insertAfter's z -
      // 1.
      m->z = below == -1e300 ? other->z - 1 : (below + other->z) / 2;
    }
  }
  if (flags & SWP_SHOWWINDOW) ShowWindow(hwnd, SW_SHOWNA);
  if (flags & SWP_HIDEWINDOW) ShowWindow(hwnd, SW_HIDE);
  bool moved = old.left != m->rect.left || old.top != m->rect.top;
  bool sized = (old.right - old.left) != (m->rect.right - m->rect.left) ||
               (old.bottom - old.top) != (m->rect.bottom - m->rect.top);
  if (moved || sized) SendMessageA(hwnd, WM_WINDOWPOSCHANGED, 0, 0);
  if (moved) {
    SendMessageA(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(m->rect.left), static_cast<WORD>(m->rect.top)));
  }
  if (sized) {
    RECT c;
    GetClientRect(hwnd, &c);
    // Marks the window sized, so OnReady does not send a first WM_SIZE after this one.
    m->sized = true;
    WPARAM kind = IsZoomed(hwnd) ? SIZE_MAXIMIZED : (IsIconic(hwnd) ? SIZE_MINIMIZED : SIZE_RESTORED);
    SendMessageA(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
  }
  if ((moved || sized) && !(flags & SWP_NOREDRAW)) {
    InvalidateRect(hwnd, nullptr, TRUE);
    HWND parent = GetParent(hwnd);
    // The child's old place shows the parent, so the parent is redrawn as well.
    if (parent && (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD)) InvalidateRect(parent, nullptr, TRUE);
  }
  return TRUE;
}

BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint) {
  return SetWindowPos(hwnd, nullptr, x, y, width, height, SWP_NOZORDER | (repaint ? 0 : SWP_NOREDRAW));
}

// A null window means screen coordinates, and the point is left as it is. Otherwise the walk adds
// each window's position and insets, up to the top-level window, whose rectangle is already in
// screen coordinates.
BOOL ClientToScreen(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  if (!hwnd) return TRUE;
  HWND h = hwnd;
  while (h) {
    UiWindow* m = Model(h);
    if (!m) return FALSE;
    RECT in = Insets(h);
    point->x += m->rect.left + in.left;
    point->y += m->rect.top + in.top;
    if (!(GetWindowLongA(h, GWL_STYLE) & WS_CHILD)) break;
    h = GetParent(h);
  }
  return TRUE;
}

BOOL ScreenToClient(HWND hwnd, POINT* point) {
  if (!point) return FALSE;
  POINT o{0, 0};
  if (!ClientToScreen(hwnd, &o)) return FALSE;
  point->x -= o.x;
  point->y -= o.y;
  return TRUE;
}

// A null window stands for the screen. The offset is also returned, packed into low and high
// 16-bit words.
int MapWindowPoints(HWND from, HWND to, POINT* points, UINT count) {
  POINT a{0, 0}, b{0, 0};
  if (from) ClientToScreen(from, &a);
  if (to) ClientToScreen(to, &b);
  for (UINT i = 0; i < count; ++i) {
    points[i].x += a.x - b.x;
    points[i].y += a.y - b.y;
  }
  return MAKELONG(static_cast<WORD>(a.x - b.x), static_cast<WORD>(a.y - b.y));
}

namespace tqv::ui::detail {
// The stable sort keeps ChildWindows' order among equal z values; a child without a model counts
// as z 0.
std::vector<HWND> ChildrenBackToFront(HWND parent) {
  std::vector<HWND> kids = ChildWindows(parent);
  std::stable_sort(kids.begin(), kids.end(), [](HWND a, HWND b) {
    UiWindow* ma = Model(a);
    UiWindow* mb = Model(b);
    return (ma ? ma->z : 0) < (mb ? mb->z : 0);
  });
  return kids;
}
}  // namespace tqv::ui::detail

// The point is in the parent's client coordinates, the same coordinates as its children's
// rectangles. Visible children are tested from front to back, and only direct children count. With
// none hit, the parent is returned if the point is inside its client area, else null.
HWND ChildWindowFromPoint(HWND parent, POINT point) {
  auto kids = ChildrenBackToFront(parent);
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) {
    UiWindow* m = Model(*it);
    if (m && IsWindowVisible(*it) && PtInRect(&m->rect, point)) return *it;
  }
  RECT c;
  GetClientRect(parent, &c);
  return PtInRect(&c, point) ? parent : nullptr;
}

// The search starts only from the foreground window. When no child is hit, the window reached so
// far is returned, even if the point lies outside it.
HWND WindowFromPoint(POINT point) {
  HWND top = GetForegroundWindow();
  if (!top) return nullptr;
  HWND h = top;
  for (;;) {
    POINT p = point;
    ScreenToClient(h, &p);
    HWND child = ChildWindowFromPoint(h, p);
    if (!child || child == h) return h;
    h = child;
  }
}

// Fixed metrics; any index not listed gives 0.
int GetSystemMetrics(int index) {
  switch (index) {
    case SM_CXSCREEN:
    case SM_CYSCREEN: {
      // The display's screen; without one a fixed screen of 1280 x 1024.
      int w = 1280, h = 1024;
      if (DisplayActive()) tqv::display::ScreenSize(&w, &h);
      return index == SM_CXSCREEN ? w : h;
    }
    case SM_CXVSCROLL:
    case SM_CYHSCROLL: return 16;
    case SM_CYCAPTION: return 20;
    case SM_CXBORDER:
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME:
    case SM_CYDLGFRAME:
    case SM_CXFRAME:
    case SM_CYFRAME: return 3;
    case SM_CXICON:
    case SM_CYICON: return 32;
    case SM_CXSMICON:
    case SM_CYSMICON: return 16;
    case SM_CYMENU: return 20;
    default: return 0;
  }
}

// Base units of 8 by 16 give x * 8 / 4 = 2x and y * 16 / 8 = 2y, which is why MapDialogRect
// doubles every coordinate.
LONG GetDialogBaseUnits() { return static_cast<LONG>(MAKELONG(8, 16)); }

BOOL MapDialogRect(HWND, RECT* rect) {
  if (!rect) return FALSE;
  rect->left *= 2;
  rect->right *= 2;
  rect->top *= 2;
  rect->bottom *= 2;
  return TRUE;
}

// Both read only the style bits, which ShowWindow and OnShowState keep in step.
BOOL IsIconic(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MINIMIZE) ? TRUE : FALSE; }
BOOL IsZoomed(HWND hwnd) { return (GetWindowLongA(hwnd, GWL_STYLE) & WS_MAXIMIZE) ? TRUE : FALSE; }

// Returns the first window in ChildWindows' order, not the front-most by z.
HWND GetTopWindow(HWND hwnd) {
  auto kids = ChildWindows(hwnd);
  return kids.empty() ? nullptr : kids.front();
}

HWND GetWindow(HWND hwnd, UINT cmd) {
  if (cmd == GW_CHILD) return GetTopWindow(hwnd);
  if (cmd == GW_OWNER) return GetWindowOwner(hwnd);
  // Siblings are found only for a child window: a top-level window gets null for first, last, next
  // and previous.
  HWND parent = (GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) ? GetParent(hwnd) : nullptr;
  if (!parent) return nullptr;
  auto kids = ChildWindows(parent);
  auto it = std::find(kids.begin(), kids.end(), hwnd);
  if (it == kids.end()) return nullptr;
  switch (cmd) {
    case GW_HWNDFIRST: return kids.front();
    case GW_HWNDLAST: return kids.back();
    case GW_HWNDNEXT: return it + 1 == kids.end() ? nullptr : *(it + 1);
    case GW_HWNDPREV: return it == kids.begin() ? nullptr : *(it - 1);
    default: return nullptr;
  }
}

// Rectangles.
BOOL SetRect(RECT* r, int l, int t, int rt, int b) {
  // Each rectangle helper returns FALSE for a null pointer and changes nothing.
  if (!r) return FALSE;
  *r = RECT{l, t, rt, b};
  return TRUE;
}
BOOL SetRectEmpty(RECT* r) { return SetRect(r, 0, 0, 0, 0); }
BOOL CopyRect(RECT* d, const RECT* s) {
  if (!d || !s) return FALSE;
  *d = *s;
  return TRUE;
}
BOOL InflateRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left -= dx;
  r->right += dx;
  r->top -= dy;
  r->bottom += dy;
  return TRUE;
}
BOOL OffsetRect(RECT* r, int dx, int dy) {
  if (!r) return FALSE;
  r->left += dx;
  r->right += dx;
  r->top += dy;
  r->bottom += dy;
  return TRUE;
}
// A null rectangle counts as empty, and so does one with zero or negative width or height.
BOOL IsRectEmpty(const RECT* r) { return !r || r->left >= r->right || r->top >= r->bottom; }
// The right and bottom edges are outside the rectangle.
BOOL PtInRect(const RECT* r, POINT p) {
  return r && p.x >= r->left && p.x < r->right && p.y >= r->top && p.y < r->bottom;
}
BOOL IntersectRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  RECT r{std::max(a->left, b->left), std::max(a->top, b->top), std::min(a->right, b->right),
         std::min(a->bottom, b->bottom)};
  // Rectangles that do not overlap give a zeroed rectangle and FALSE.
  if (IsRectEmpty(&r)) {
    *d = RECT{};
    return FALSE;
  }
  *d = r;
  return TRUE;
}
BOOL UnionRect(RECT* d, const RECT* a, const RECT* b) {
  if (!d || !a || !b) return FALSE;
  // An empty input is ignored, so the union of an empty rectangle and r is r.
  if (IsRectEmpty(a)) {
    *d = *b;
  } else if (IsRectEmpty(b)) {
    *d = *a;
  } else {
    *d = RECT{std::min(a->left, b->left), std::min(a->top, b->top), std::max(a->right, b->right),
              std::max(a->bottom, b->bottom)};
  }
  return !IsRectEmpty(d);
}
BOOL EqualRect(const RECT* a, const RECT* b) {
  return a && b && a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

// Painting.

static HDC ClientDC(HWND hwnd) {
  // A recording device context the size of the client area; what is drawn on it can later be taken
  // out as records.
  RECT c;
  GetClientRect(hwnd, &c);
  tqv::gdi::DeviceInfo d = tqv::gdi::ScreenDevice();
  d.width = c.right;
  d.height = c.bottom;
  return tqv::gdi::CreateRecordingDC(d);
}

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
  UiWindow* m = Model(hwnd);
  if (!m || !ps) return nullptr;
  *ps = PAINTSTRUCT{};
  GetClientRect(hwnd, &ps->rcPaint);
  HDC hdc;
  // A snapshot device context is reused, and its state is saved here so that EndPaint can restore
  // it instead of deleting it.
  if (m->snapshotDc) {
    hdc = m->snapshotDc;
    SaveDC(hdc);
  } else {
    hdc = ClientDC(hwnd);
  }
  SelectObject(hdc, FontOf(hwnd));
  ps->hdc = hdc;
  bool erase = m->erase;
  // The flags are cleared before WM_ERASEBKGND, so an invalidation made during painting stays for
  // the next paint. fErase is TRUE when the erase handler returned 0.
  m->invalid = false;
  m->erase = false;
  if (erase) ps->fErase = SendMessageA(hwnd, WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0) ? FALSE : TRUE;
  return hdc;
}

BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  UiWindow* m = Model(hwnd);
  if (!m || !ps || !ps->hdc) return FALSE;
  if (m->snapshotDc == ps->hdc) {
    RestoreDC(ps->hdc, -1);
    return TRUE;
  }
  // The paint's records become the window's last drawing, which LastDrawing returns.
  m->lastDrawing = tqv::gdi::TakeRecords(ps->hdc);
  DeleteDC(ps->hdc);
  return TRUE;
}

// The rectangle is ignored: the whole window becomes invalid. The owning thread is woken so that
// its loop asks NextToPaint again. A null window does nothing and returns TRUE.
BOOL InvalidateRect(HWND hwnd, const RECT*, BOOL erase) {
  if (!hwnd) return TRUE;
  UiWindow* m = Model(hwnd);
  if (!m) return FALSE;
  m->invalid = true;
  if (erase) m->erase = true;
  DWORD tid = GetWindowThreadProcessId(hwnd, nullptr);
  tqv::session::WakeThread(tid);
  return TRUE;
}

BOOL ValidateRect(HWND hwnd, const RECT*) {
  UiWindow* m = Model(hwnd);
  if (!m) return FALSE;
  // Leaves the erase flag as it is, so the next BeginPaint still erases.
  m->invalid = false;
  return TRUE;
}

BOOL UpdateWindow(HWND hwnd) {
  UiWindow* m = Model(hwnd);
  if (!m) return FALSE;
  // On the display the painting goes to the screen (a paint of its own
  // would mark the window painted without the screen showing it).
  if (m->invalid && DisplayActive() && DisplayUpdate(hwnd)) return TRUE;
  // A hidden window stays invalid until it is shown.
  if (m->invalid && IsWindowVisible(hwnd)) SendMessageA(hwnd, WM_PAINT, 0, 0);
  return TRUE;
}

BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
  UiWindow* m = Model(hwnd);
  if (!m) return FALSE;
  if (rect) {
    if (m->invalid) {
      // The update region is always the whole client area.
      GetClientRect(hwnd, rect);
    } else {
      *rect = RECT{};
    }
  }
  return m->invalid ? TRUE : FALSE;
}

BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN, UINT flags) {
  if (flags & RDW_INVALIDATE) InvalidateRect(hwnd, rect, (flags & RDW_ERASE) ? TRUE : FALSE);
  if (flags & RDW_ALLCHILDREN) {
    // Children are redrawn first, so with RDW_UPDATENOW each child paints before its parent.
    for (HWND c : ChildWindows(hwnd)) RedrawWindow(c, nullptr, nullptr, flags);
  }
  if (flags & RDW_UPDATENOW) UpdateWindow(hwnd);
  return TRUE;
}

HDC GetDC(HWND hwnd) {
  // A null window gets a device context the size of the screen.
  if (!hwnd) return tqv::gdi::CreateRecordingDC(tqv::gdi::ScreenDevice());
  UiWindow* m = Model(hwnd);
  if (!m) return nullptr;
  HDC hdc = ClientDC(hwnd);
  SelectObject(hdc, FontOf(hwnd));
  return hdc;
}

// A window device context is the same as a client one; the frame is not covered.
HDC GetWindowDC(HWND hwnd) { return GetDC(hwnd); }

int ReleaseDC(HWND hwnd, HDC hdc) {
  if (!tqv::gdi::IsDC(hdc)) return 0;
  if (UiWindow* m = Model(hwnd)) {
    auto recs = tqv::gdi::TakeRecords(hdc);
    // Only a device context that drew something replaces the last drawing, so one used only for
    // measuring leaves the earlier drawing in place.
    if (!recs.empty()) m->lastDrawing = std::move(recs);
  }
  DeleteDC(hdc);
  return 1;
}

// Nothing is moved; the whole window is simply drawn again.
BOOL ScrollWindow(HWND hwnd, int, int, const RECT*, const RECT*) { return InvalidateRect(hwnd, nullptr, TRUE); }

// Focus, capture, keys.

// Windows whose WM_KILLFOCUS is being handled on this thread.
static thread_local std::vector<HWND> t_losingFocus;

// As on Windows, a disabled window, or one inside a disabled window (the
// owner of a modal dialog), does not take the focus.
static bool CanTakeFocus(HWND hwnd) {
  // Walks from the window up through its parents and stops at the top-level window.
  for (HWND h = hwnd; h; h = (GetWindowLongA(h, GWL_STYLE) & WS_CHILD) ? GetParent(h) : nullptr) {
    if (!IsWindowEnabled(h)) return false;
  }
  return true;
}

// A window that is not valid, or that cannot take the focus, gives null and leaves the focus where
// it was. Asking for the window that already has the focus returns it without any message.
HWND SetFocus(HWND hwnd) {
  HWND old = t_focus;
  if (hwnd == old) return old;
  if (hwnd && !IsWindow(hwnd)) return nullptr;
  if (hwnd && !CanTakeFocus(hwnd)) return nullptr;
  t_focus = hwnd;
  // Both draw their focus marks (or caret) again.
  if (old && IsWindow(old)) InvalidateRect(old, nullptr, FALSE);
  if (hwnd) InvalidateRect(hwnd, nullptr, FALSE);
  if (hwnd) {
    // The top-level window gives the focus back there when it gets it again.
    HWND root = GetAncestorRoot(hwnd);
    // Only a window inside the top-level window is remembered there; the top-level window itself
    // is not.
    if (UiWindow* r = root != hwnd ? Model(root) : nullptr) r->lastFocus = hwnd;
  }
  // A window that loses the focus again while it handles losing it (it took
  // the focus back and opened a box) is not told twice: the first notice is
  // still being handled, and a second one would start the same handling
  // inside it, box after box.
  if (old && IsWindow(old) && std::find(t_losingFocus.begin(), t_losingFocus.end(), old) == t_losingFocus.end()) {
    t_losingFocus.push_back(old);
    SendMessageA(old, WM_KILLFOCUS, reinterpret_cast<WPARAM>(hwnd), 0);
    t_losingFocus.erase(std::find(t_losingFocus.begin(), t_losingFocus.end(), old));
    // The handler moved the focus on: that move stands.
    if (t_focus != hwnd) return old;
  }
  if (hwnd) SendMessageA(hwnd, WM_SETFOCUS, reinterpret_cast<WPARAM>(old), 0);
  return old;
}

// A window that has been destroyed counts as having no focus.
HWND GetFocus() { return t_focus && IsWindow(t_focus) ? t_focus : nullptr; }

// Capture is per thread. Setting it sends nothing, while ReleaseCapture tells the window that lost
// it.
HWND SetCapture(HWND hwnd) {
  HWND old = t_capture;
  t_capture = hwnd;
  return old;
}
HWND GetCapture() { return t_capture; }
BOOL ReleaseCapture() {
  HWND old = t_capture;
  t_capture = nullptr;
  if (old && IsWindow(old)) SendMessageA(old, WM_CAPTURECHANGED, 0, 0);
  return TRUE;
}

namespace tqv::ui::detail {
// Key state is shared by all threads and kept only as down or up.
void SetKeyDown(int key, bool down) {
  std::lock_guard<std::mutex> lock(g_keyMu);
  if (down) {
    g_keysDown.insert(key);
  } else {
    g_keysDown.erase(key);
  }
}
void SetCursorPoint(POINT p) { g_cursorPos = p; }
}  // namespace tqv::ui::detail

SHORT GetKeyState(int key) {
  std::lock_guard<std::mutex> lock(g_keyMu);
  // Only the down bit is reported, which makes the SHORT negative; there is no toggle bit.
  // GetAsyncKeyState gives the same answer.
  return g_keysDown.count(key) ? static_cast<SHORT>(0x8000) : 0;
}
SHORT GetAsyncKeyState(int key) { return GetKeyState(key); }
BOOL GetCursorPos(POINT* p) {
  if (!p) return FALSE;
  *p = g_cursorPos;
  return TRUE;
}
BOOL SetCursorPos(int x, int y) {
  g_cursorPos = POINT{x, y};
  return TRUE;
}
// The beep of a refused key, a full edit or a click on a blocked window:
// the display's bell.
BOOL MessageBeep(UINT) {
  tqv::display::Bell();
  return TRUE;
}

// Cursors and icons: handles are the resource numbers.
HCURSOR LoadCursorA(HINSTANCE, LPCSTR name) {
  // An integer resource's number is itself the handle; a string name gets one fixed number.
  return reinterpret_cast<HCURSOR>(IS_INTRESOURCE(name) ? reinterpret_cast<std::uintptr_t>(name) : 32512);
}
HCURSOR SetCursor(HCURSOR cursor) {
  HCURSOR old = g_cursor;
  g_cursor = cursor;
  return old;
}
HCURSOR GetCursor() { return g_cursor; }
// No count is kept: 0 after showing, -1 after hiding.
int ShowCursor(BOOL show) { return show ? 0 : -1; }
// The confining rectangle is only kept: there is no pointer to confine.
BOOL ClipCursor(const RECT* rect) {
  g_cursorClip = rect ? std::optional<RECT>(*rect) : std::nullopt;
  return TRUE;
}
BOOL GetClipCursor(RECT* rect) {
  if (!rect) return FALSE;
  *rect = g_cursorClip ? *g_cursorClip : RECT{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  return TRUE;
}
HICON LoadIconA(HINSTANCE, LPCSTR name) {
  return reinterpret_cast<HICON>(IS_INTRESOURCE(name) ? reinterpret_cast<std::uintptr_t>(name) : 32512);
}
BOOL DestroyIcon(HICON) { return TRUE; }
BOOL DrawIcon(HDC hdc, int x, int y, HICON icon) {
  // The icon's 32 x 32 picture (its first without one), its opaque pixels
  // row by row in runs of one colour; an icon without pictures is a framed
  // square.
  std::vector<tqv::ui::IconPicture> pictures = tqv::ui::IconPictures(icon);
  // The first picture is the fallback. A 32 x 32 picture replaces it, and the last such picture
  // wins.
  const tqv::ui::IconPicture* picture = pictures.empty() ? nullptr : &pictures.front();
  for (const auto& p : pictures) {
    if (p.width == 32 && p.height == 32) picture = &p;
  }
  // A picture whose pixel count does not match its size is drawn as the framed square instead.
  if (!picture || picture->pixels.size() != static_cast<size_t>(picture->width) * picture->height) {
    RECT r{x, y, x + 32, y + 32};
    FillSolid(hdc, r, RGB(255, 255, 0));
    Frame(hdc, r, RGB(0, 0, 0));
    return TRUE;
  }
  for (int row = 0; row < picture->height; ++row) {
    for (int col = 0; col < picture->width;) {
      // Each run of equal pixels in a row is one fill: a row of A, A, B takes two fills. Pixels
      // whose top byte is below 0x80 are skipped. Bits 16 to 23 give red, 8 to 15 green and 0 to 7
      // blue.
      const std::uint32_t p = picture->at(col, row);
      int end = col + 1;
      while (end < picture->width && picture->at(end, row) == p) ++end;
      if ((p >> 24) >= 0x80) {
        FillSolid(hdc, RECT{x + col, y + row, x + end, y + row + 1}, RGB((p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF));
      }
      col = end;
    }
  }
  return TRUE;
}

// Scroll bars of windows (the control's own are in its procedure).

static ScrollState* ScrollOf(HWND hwnd, int bar) {
  UiWindow* m = Model(hwnd);
  if (!m) return nullptr;
  // For SB_CTL the control itself is asked, and its answer is taken as a pointer to its scroll
  // state; an answer of 0 gives null.
  if (bar == SB_CTL) {
    LRESULT r = SendMessageA(hwnd, SBM_GETSCROLLINFO, 0, 0);
    return reinterpret_cast<ScrollState*>(r);
  }
  return bar == SB_HORZ ? &m->hscroll : &m->vscroll;
}

int SetScrollInfo(HWND hwnd, int bar, const SCROLLINFO* info, BOOL redraw) {
  ScrollState* s = ScrollOf(hwnd, bar);
  if (!s || !info) return 0;
  if (info->fMask & SIF_RANGE) {
    s->min = info->nMin;
    s->max = info->nMax;
  }
  if (info->fMask & SIF_PAGE) s->page = static_cast<int>(info->nPage);
  if (info->fMask & SIF_POS) s->pos = info->nPos;
  // Example: a range of 0 to 100 with a page of 10 gives a top of 91, so a position of 95 becomes
  // 91. A page of 0 lets the position reach max.
  int top = s->max - std::max(s->page - 1, 0);
  s->pos = std::clamp(s->pos, s->min, std::max(s->min, top));
  // A window's bar is shown exactly when its range is not empty. This changes Insets, and with
  // them the client size.
  if (bar != SB_CTL) s->shown = s->max > s->min;
  if (redraw) InvalidateRect(hwnd, nullptr, TRUE);
  return s->pos;
}

BOOL GetScrollInfo(HWND hwnd, int bar, SCROLLINFO* info) {
  ScrollState* s = ScrollOf(hwnd, bar);
  if (!s || !info) return FALSE;
  if (info->fMask & SIF_RANGE) {
    info->nMin = s->min;
    info->nMax = s->max;
  }
  if (info->fMask & SIF_PAGE) info->nPage = static_cast<UINT>(s->page);
  if (info->fMask & SIF_POS) info->nPos = s->pos;
  // There is no separate tracking position; it is always the current position.
  if (info->fMask & SIF_TRACKPOS) info->nTrackPos = s->pos;
  return TRUE;
}

int SetScrollPos(HWND hwnd, int bar, int pos, BOOL redraw) {
  ScrollState* s = ScrollOf(hwnd, bar);
  if (!s) return 0;
  int old = s->pos;
  SCROLLINFO si;
  si.fMask = SIF_POS;
  si.nPos = pos;
  // The new position is clamped as in SetScrollInfo, but the old one is returned.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return old;
}

int GetScrollPos(HWND hwnd, int bar) {
  ScrollState* s = ScrollOf(hwnd, bar);
  return s ? s->pos : 0;
}

BOOL SetScrollRange(HWND hwnd, int bar, int minPos, int maxPos, BOOL redraw) {
  SCROLLINFO si;
  si.fMask = SIF_RANGE;
  si.nMin = minPos;
  si.nMax = maxPos;
  // Only the range changes; the current position is clamped to it again.
  SetScrollInfo(hwnd, bar, &si, redraw);
  return TRUE;
}

BOOL GetScrollRange(HWND hwnd, int bar, int* minPos, int* maxPos) {
  ScrollState* s = ScrollOf(hwnd, bar);
  if (!s) return FALSE;
  if (minPos) *minPos = s->min;
  if (maxPos) *maxPos = s->max;
  return TRUE;
}

BOOL ShowScrollBar(HWND hwnd, int bar, BOOL show) {
  UiWindow* m = Model(hwnd);
  if (!m) return FALSE;
  // Only the shown flag changes; a bar of 3 sets both bars. There is no redraw or WM_SIZE here,
  // and Insets reads the flag on its next call.
  if (bar == SB_HORZ || bar == 3) m->hscroll.shown = show != 0;
  if (bar == SB_VERT || bar == 3) m->vscroll.shown = show != 0;
  return TRUE;
}

BOOL EnableScrollBar(HWND, UINT, UINT) { return TRUE; }

// Drawn with a black dotted pen; drawing it again leaves it in place.
BOOL DrawFocusRect(HDC hdc, const RECT* rect) {
  if (!hdc || !rect) return FALSE;
  DottedFrame(hdc, *rect, RGB(0, 0, 0));
  return TRUE;
}
