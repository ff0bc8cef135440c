// Menus on the display: the menu bar's layout, pop-up menu windows (one per
// open level) and the modal loop that tracks them. While a menu is open the
// loop takes the thread's keys; the mouse comes to the first level's window,
// which holds the capture.
#include "platform/ui/menu_track.h"

#include <algorithm>

#include "platform/display/display.h"
#include "platform/text/codepage.h"
#include "platform/text/mnemonic.h"
#include "platform/ui/control_classes.h"
#include "platform/ui/modal_loop.h"

namespace tqv::ui::detail {
namespace {

constexpr const char* kMenuClass = "TqvMenuWindow";
// A row is the text's line (ascent, descent and the mnemonic's underline)
// with kRowPadding above and below; at least kRowHeight.
constexpr int kRowHeight = 20, kRowPadding = 2, kSeparatorHeight = 8, kCheckColumn = 20, kArrowColumn = 18,
              kAccelGap = 16, kBorder = 1;

// Where an item's text ends and its accelerator text starts: a TAB (the
// accelerator column, left-aligned) or the right-align mark ("\a" in
// resource scripts, which makes 0x08; 0x07 too), the column's right edge.
size_t AccelMark(const std::string& text) { return text.find_first_of("\t\a\b"); }

// The text shown (without "&" markers) and the accelerator text.
void SplitText(const std::string& text, std::string* shown, std::string* accel) {
  std::string main = text, tail;
  size_t mark = AccelMark(text);
  if (mark != std::string::npos) {
    main = text.substr(0, mark);
    tail = text.substr(mark + 1);
  }
  shown->clear();
  for (size_t i = 0; i < main.size(); ++i) {
    if (main[i] == '&' && i + 1 < main.size()) ++i;
    shown->push_back(main[i]);
  }
  if (accel) *accel = tail;
}


bool Grayed(UINT flags) { return (flags & (MF_GRAYED | MF_DISABLED)) != 0; }

// A device context to measure menu texts with.
struct MeasureDc {
  HDC dc = CreateCompatibleDC(nullptr);
  MeasureDc() { SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT)); }
  ~MeasureDc() { DeleteDC(dc); }
};

RECT BarRect(HWND root) {
  UiWindow* m = Model(root);
  int w = m ? m->rect.right - m->rect.left : 0;
  int y = 3;
  if ((StyleOf(root) & WS_CAPTION) == WS_CAPTION) y += GetSystemMetrics(SM_CYCAPTION);
  return RECT{3, y, w - 3, y + GetSystemMetrics(SM_CYMENU)};
}

// One open level of a menu: its window and layout (client coordinates).
struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<MenuItem> items;
  MenuLayout layout;
  int hot = -1;
};

struct Tracker {
  HWND owner = nullptr;
  HMENU bar = nullptr;
  int barPosition = -1;
  std::vector<Level> levels;
  UINT command = 0;
  bool done = false;
};
thread_local Tracker* t_tracker = nullptr;

Level* LevelOf(Tracker& t, HWND wnd) {
  for (auto& l : t.levels) {
    if (l.wnd == wnd) return &l;
  }
  return nullptr;
}

void Select(Tracker& t, Level& l, int hot) {
  if (l.hot == hot) return;
  l.hot = hot;
  InvalidateRect(l.wnd, nullptr, TRUE);
  if (hot < 0) return;
  const MenuItem& it = l.items[static_cast<size_t>(hot)];
  UINT flags = (it.flags & 0xFFFF) | MF_HILITE | (it.popup ? MF_POPUP : 0);
  UINT item = it.popup ? static_cast<UINT>(hot) : it.id;
  SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(static_cast<WORD>(item), static_cast<WORD>(flags)),
               reinterpret_cast<LPARAM>(l.menu));
}

// Highlights the level's first item that is not a separator (a menu opened
// from the keyboard, so that Enter picks it).
void SelectFirst(Tracker& t, Level& l) {
  for (size_t i = 0; i < l.items.size(); ++i) {
    if (!(l.items[i].flags & MF_SEPARATOR)) {
      Select(t, l, static_cast<int>(i));
      return;
    }
  }
}

void CloseFrom(Tracker& t, size_t depth) {
  while (t.levels.size() > depth) {
    HWND w = t.levels.back().wnd;
    t.levels.pop_back();
    if (IsWindow(w)) DestroyWindow(w);
  }
  if (!t.levels.empty()) SetCapture(t.levels.front().wnd);
}

// Opens a level at the screen point (the submenu of position `position` in its parent).
void Open(Tracker& t, HMENU menu, int position, POINT at) {
  SendMessageA(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu), MAKELPARAM(static_cast<WORD>(position), 0));
  Level l;
  l.menu = menu;
  l.items = MenuItems(menu);
  l.layout = LayOutMenu(l.items, nullptr);
  int w = l.layout.window.cx, h = l.layout.window.cy;
  // Kept on the screen the person sees.
  int sw = 0, sh = 0;
  if (tqv::display::ScreenSize(&sw, &sh)) {
    if (at.x + w > sw) at.x = std::max(0, sw - w);
    if (at.y + h > sh) at.y = std::max(0, sh - h);
  }
  l.wnd = CreateWindowExA(WS_EX_TOPMOST, kMenuClass, "", WS_POPUP | WS_BORDER, at.x, at.y, w, h, t.owner, nullptr,
                          nullptr, nullptr);
  if (!l.wnd) return;
  t.levels.push_back(std::move(l));
  ShowWindow(t.levels.back().wnd, SW_SHOWNOACTIVATE);
  SetCapture(t.levels.front().wnd);
}

void OpenSubmenu(Tracker& t, size_t depth, bool selectFirst) {
  Level& l = t.levels[depth];
  if (l.hot < 0) return;
  const MenuItem& it = l.items[static_cast<size_t>(l.hot)];
  if (!it.popup || Grayed(it.flags)) return;
  if (t.levels.size() > depth + 1 && t.levels[depth + 1].menu == it.popup) return;
  CloseFrom(t, depth + 1);
  RECT wr;
  GetWindowRect(l.wnd, &wr);
  const RECT& row = t.levels[depth].layout.rows[static_cast<size_t>(t.levels[depth].hot)];
  Open(t, it.popup, t.levels[depth].hot, POINT{wr.right - 2, wr.top + row.top});
  if (selectFirst && t.levels.size() > depth + 1) SelectFirst(t, t.levels[depth + 1]);
}

void OpenBarItem(Tracker& t, int position, bool selectFirst) {
  CloseFrom(t, 0);
  t.barPosition = position;
  InvalidateRect(t.owner, nullptr, FALSE);  // the bar shows the open item pressed
  for (const auto& b : LayOutMenuBar(t.owner, nullptr)) {
    if (b.position != position) continue;
    HMENU sub = GetSubMenu(t.bar, position);
    if (!sub) return;
    UiWindow* m = Model(t.owner);
    POINT at{m->rect.left + b.rect.left, m->rect.top + BarRect(t.owner).bottom};
    Open(t, sub, position, at);
    if (selectFirst && !t.levels.empty()) SelectFirst(t, t.levels.front());
    return;
  }
}

// The next bar item that drops a menu, in the direction step.
int NextBarItem(Tracker& t, int step) {
  auto bar = LayOutMenuBar(t.owner, nullptr);
  if (bar.empty()) return t.barPosition;
  int at = 0;
  for (size_t i = 0; i < bar.size(); ++i) {
    if (bar[i].position == t.barPosition) at = static_cast<int>(i);
  }
  int n = static_cast<int>(bar.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((at + step * k) % n + n) % n;
    if (GetSubMenu(t.bar, bar[static_cast<size_t>(i)].position)) return bar[static_cast<size_t>(i)].position;
  }
  return t.barPosition;
}

void Pick(Tracker& t, const MenuItem& it) {
  if (Grayed(it.flags) || (it.flags & MF_SEPARATOR) || it.popup) return;
  t.command = it.id;
  t.done = true;
}

void Move(Tracker& t, Level& l, int step) {
  int n = static_cast<int>(l.items.size());
  for (int k = 1; k <= n; ++k) {
    int i = ((l.hot < 0 ? (step > 0 ? -1 : n) : l.hot) + step * k % n + n) % n;
    if (!(l.items[static_cast<size_t>(i)].flags & MF_SEPARATOR)) {
      Select(t, l, i);
      return;
    }
  }
}

// A letter typed into the open level: the items it marks (grayed ones
// aside). One runs at once (a submenu opens); several share it: the
// selection goes on to the next of them after the selected item, round the
// menu, and none runs until Enter.
void Letter(Tracker& t, size_t depth, char letter) {
  Level& l = t.levels[depth];
  const char want = tqv::text::ToUpperAnsi(letter);
  std::vector<int> marked;
  for (size_t i = 0; i < l.items.size(); ++i) {
    if (tqv::text::MnemonicLetter(l.items[i].text) == want && !Grayed(l.items[i].flags)) {
      marked.push_back(static_cast<int>(i));
    }
  }
  if (marked.empty()) return;
  if (marked.size() > 1) {
    auto next = std::upper_bound(marked.begin(), marked.end(), l.hot);
    Select(t, l, next == marked.end() ? marked.front() : *next);
    return;
  }
  Select(t, l, marked.front());
  const MenuItem it = l.items[static_cast<size_t>(marked.front())];
  if (it.popup) {
    OpenSubmenu(t, depth, true);
  } else {
    Pick(t, it);
  }
}

void Key(Tracker& t, const MSG& msg) {
  if (t.levels.empty()) return;
  size_t depth = t.levels.size() - 1;
  Level& l = t.levels[depth];
  if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN) {
    switch (msg.wParam) {
      case VK_DOWN: Move(t, l, 1); break;
      case VK_UP: Move(t, l, -1); break;
      case VK_RIGHT:
        if (l.hot >= 0 && l.items[static_cast<size_t>(l.hot)].popup) {
          OpenSubmenu(t, depth, true);
        } else if (t.bar) {
          OpenBarItem(t, NextBarItem(t, 1), true);
        }
        break;
      case VK_LEFT:
        if (depth > 0) {
          CloseFrom(t, depth);
        } else if (t.bar) {
          OpenBarItem(t, NextBarItem(t, -1), true);
        }
        break;
      case VK_RETURN:
        if (l.hot >= 0) {
          const MenuItem it = l.items[static_cast<size_t>(l.hot)];
          if (it.popup) {
            OpenSubmenu(t, depth, true);
          } else {
            Pick(t, it);
          }
        }
        break;
      case VK_ESCAPE:
        if (depth > 0) {
          CloseFrom(t, depth);
        } else {
          t.done = true;
        }
        break;
      case VK_MENU:
      case VK_F10: t.done = true; break;
      default: break;
    }
    return;
  }
  if (msg.message == WM_CHAR || msg.message == WM_SYSCHAR) Letter(t, depth, static_cast<char>(msg.wParam));
}

// The mouse, at a point of the screen.
void Mouse(Tracker& t, UINT msg, POINT screen) {
  for (size_t depth = t.levels.size(); depth-- > 0;) {
    Level& l = t.levels[depth];
    RECT wr;
    GetWindowRect(l.wnd, &wr);
    if (!PtInRect(&wr, screen)) continue;
    POINT p = screen;
    ScreenToClient(l.wnd, &p);
    int hit = -1;
    for (size_t i = 0; i < l.layout.rows.size(); ++i) {
      if (PtInRect(&l.layout.rows[i], p) && !(l.items[i].flags & MF_SEPARATOR)) hit = static_cast<int>(i);
    }
    if (hit < 0) return;
    if (hit != l.hot) {
      CloseFrom(t, depth + 1);
      Select(t, t.levels[depth], hit);
    }
    if (msg == WM_MOUSEMOVE) {
      OpenSubmenu(t, depth, false);
    } else if (msg == WM_LBUTTONUP || msg == WM_RBUTTONUP) {
      const MenuItem it = t.levels[depth].items[static_cast<size_t>(hit)];
      if (it.popup) {
        OpenSubmenu(t, depth, false);
      } else {
        Pick(t, it);
      }
    }
    return;
  }
  // Outside every level: moving onto or pressing another bar item opens it,
  // any other press closes.
  bool press = msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN;
  if (!press && msg != WM_MOUSEMOVE) return;
  if (t.bar && IsWindow(t.owner)) {
    UiWindow* m = Model(t.owner);
    int at = MenuBarItemAt(t.owner, POINT{screen.x - m->rect.left, screen.y - m->rect.top});
    if (at >= 0 && at != t.barPosition && GetSubMenu(t.bar, at)) {
      OpenBarItem(t, at, false);
      return;
    }
  }
  if (press) t.done = true;
}

bool IsKey(UINT m) { return m >= WM_KEYFIRST && m <= WM_KEYLAST; }

// The modal loop: serves the thread's messages until the menu is closed.
UINT Run(Tracker& t) {
  Tracker* outer = t_tracker;
  t_tracker = &t;
  ModalQuit quit;
  while (!t.done && !t.levels.empty() && IsWindow(t.owner) && !quit.quit) {
    MSG msg;
    if (!NextModalMessage(&msg, &quit)) continue;
    if (IsKey(msg.message)) {
      Key(t, msg);
      continue;
    }
    DispatchMessageA(&msg);
  }
  CloseFrom(t, 0);
  ReleaseCapture();
  if (t.bar && IsWindow(t.owner)) InvalidateRect(t.owner, nullptr, FALSE);
  // The bar's item is drawn closed, on the screen, before the command runs,
  // however long that takes.
  t_tracker = outer;
  if (t.bar && IsWindow(t.owner)) UpdateWindow(t.owner);
  if (IsWindow(t.owner)) SendMessageA(t.owner, WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  return t.done ? t.command : 0;
}

// A level's window: draws its rows and hands the mouse to the tracker.
struct MenuWindow : Control {
  bool Handle(HWND hwnd, UINT msg, WPARAM, LPARAM lParam, LRESULT* result) override {
    *result = 0;
    switch (msg) {
      case WM_MOUSEMOVE:
      case WM_LBUTTONDOWN:
      case WM_LBUTTONUP:
      case WM_RBUTTONDOWN:
      case WM_RBUTTONUP: {
        if (!t_tracker) return true;
        POINT p{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
        ClientToScreen(hwnd, &p);
        Mouse(*t_tracker, msg, p);
        return true;
      }
      case WM_DESTROY:
        // Destroyed with its owner (by a message another thread sent, served
        // while the loop sleeps), not closed by the loop: the loop looks again.
        if (t_tracker && LevelOf(*t_tracker, hwnd)) PostThreadMessageA(GetCurrentThreadId(), WM_NULL, 0, 0);
        return false;
      default: return false;
    }
  }
  void Paint(HWND hwnd, HDC hdc, const RECT& r) override {
    FillSolid(hdc, r, GetSysColor(COLOR_MENU));
    Level* l = t_tracker ? LevelOf(*t_tracker, hwnd) : nullptr;
    if (!l) return;
    SelectObject(hdc, GetStockObject(DEFAULT_GUI_FONT));
    const MenuLayout& lay = l->layout;
    for (size_t i = 0; i < l->items.size(); ++i) {
      const MenuItem& it = l->items[i];
      const RECT& row = lay.rows[i];
      if (it.flags & MF_SEPARATOR) {
        int mid = (row.top + row.bottom) / 2 - 1;
        Sunken(hdc, RECT{row.left + 2, mid, row.right - 2, mid + 2});
        continue;
      }
      bool hot = static_cast<int>(i) == l->hot;
      if (hot) FillSolid(hdc, row, GetSysColor(COLOR_HIGHLIGHT));
      COLORREF fg = Grayed(it.flags) ? RGB(128, 128, 128) : hot ? GetSysColor(COLOR_HIGHLIGHTTEXT) : RGB(0, 0, 0);
      HPEN pen = CreatePen(PS_SOLID, 2, fg);
      HGDIOBJ oldPen = SelectObject(hdc, pen);
      if (it.flags & MF_CHECKED) {
        int cy = (row.top + row.bottom) / 2;
        POINT tick[3] = {{row.left + 5, cy}, {row.left + 8, cy + 3}, {row.left + 14, cy - 4}};
        Polyline(hdc, tick, 3);
      }
      SelectObject(hdc, oldPen);
      DeleteObject(pen);
      // The text before the accelerator, its mnemonic underlined, in the
      // text column; the accelerator in its column, left-aligned after a
      // TAB, right-aligned after the right-align mark.
      size_t mark = AccelMark(it.text);
      RECT text{lay.textLeft, row.top, lay.textRight, row.bottom};
      Text(hdc, text, it.text.substr(0, mark), DT_SINGLELINE | DT_VCENTER, fg);
      if (mark != std::string::npos && mark + 1 < it.text.size()) {
        RECT accel{lay.accelLeft, row.top, lay.accelRight, row.bottom};
        UINT align = it.text[mark] == '\t' ? DT_LEFT : DT_RIGHT;
        Text(hdc, accel, it.text.substr(mark + 1), DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | align, fg);
      }
      if (it.popup) {
        int cy = (row.top + row.bottom) / 2, ax = row.right - 12;
        POINT tri[3] = {{ax, cy - 4}, {ax, cy + 4}, {ax + 4, cy}};
        HBRUSH b = CreateSolidBrush(fg);
        HGDIOBJ oldBrush = SelectObject(hdc, b);
        HGDIOBJ np = SelectObject(hdc, GetStockObject(NULL_PEN));
        Polygon(hdc, tri, 3);
        SelectObject(hdc, np);
        SelectObject(hdc, oldBrush);
        DeleteObject(b);
      }
    }
  }
};

}  // namespace

MenuLayout LayOutMenu(const std::vector<MenuItem>& items, HDC dc) {
  MeasureDc own;
  HDC measure = dc ? dc : own.dc;
  TEXTMETRICA tm{};
  GetTextMetricsA(measure, &tm);
  const int rowHeight = std::max<int>(kRowHeight, tm.tmHeight + 2 * kRowPadding);
  MenuLayout out;
  int textW = 40, accelW = 0, y = 0;
  for (const auto& it : items) {
    int h = (it.flags & MF_SEPARATOR) ? kSeparatorHeight : rowHeight;
    out.rows.push_back(RECT{0, y, 0, y + h});
    y += h;
    std::string shown, accel;
    SplitText(it.text, &shown, &accel);
    textW = std::max(textW, tqv::gdi::TextRoom(measure, shown));
    if (!accel.empty()) accelW = std::max(accelW, tqv::gdi::TextRoom(measure, accel));
  }
  out.textLeft = kCheckColumn;
  out.textRight = out.textLeft + textW;
  out.accelLeft = accelW ? out.textRight + kAccelGap : out.textRight;
  out.accelRight = out.accelLeft + accelW;
  int width = out.accelRight + kArrowColumn;
  for (auto& r : out.rows) r.right = width;
  out.window = SIZE{width + 2 * kBorder, std::max(y, 4) + 2 * kBorder};
  return out;
}

std::vector<BarItem> LayOutMenuBar(HWND root, HDC dc) {
  std::vector<BarItem> out;
  UiWindow* m = Model(root);
  if (!m || !m->menu || (StyleOf(root) & WS_CHILD)) return out;
  MeasureDc own;
  HDC measure = dc ? dc : own.dc;
  RECT bar = BarRect(root);
  int x = bar.left + 6;
  auto items = MenuItems(m->menu);
  for (size_t i = 0; i < items.size(); ++i) {
    if (items[i].flags & MF_SEPARATOR) continue;
    BarItem b;
    b.label = items[i].text;
    b.flags = items[i].flags;
    SplitText(items[i].text, &b.text, nullptr);
    int width = tqv::gdi::TextRoom(measure, b.text);
    b.rect = RECT{x, bar.top, x + width, bar.bottom};
    b.position = static_cast<int>(i);
    out.push_back(std::move(b));
    x += width + 16;
  }
  return out;
}

int OpenMenuBarItem(HWND root) {
  return t_tracker && t_tracker->bar && t_tracker->owner == root ? t_tracker->barPosition : -1;
}

int MenuBarItemAt(HWND root, POINT p) {
  for (const auto& b : LayOutMenuBar(root, nullptr)) {
    RECT r{b.rect.left - 6, b.rect.top, b.rect.right + 6, b.rect.bottom};
    if (PtInRect(&r, p)) return b.position;
  }
  return -1;
}

int MenuBarMnemonic(HWND root, char letter) {
  HMENU bar = GetMenu(root);
  if (!bar || (StyleOf(root) & WS_CHILD)) return -1;
  char want = tqv::text::ToUpperAnsi(letter);
  auto items = MenuItems(bar);
  for (size_t i = 0; i < items.size(); ++i) {
    if (!(items[i].flags & MF_SEPARATOR) && !Grayed(items[i].flags) && tqv::text::MnemonicLetter(items[i].text) == want) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool MenuTracking() { return t_tracker != nullptr; }

int FirstMenuBarItem(HWND root) {
  for (const auto& b : LayOutMenuBar(root, nullptr)) {
    if (!Grayed(b.flags)) return b.position;
  }
  return -1;
}

void TrackMenuBar(HWND root, int position, bool fromKeyboard) {
  if (t_tracker || !GetMenu(root)) return;
  if (position < 0) position = FirstMenuBarItem(root);
  if (position < 0) return;
  Tracker t;
  t.owner = root;
  t.bar = GetMenu(root);
  SendMessageA(root, WM_INITMENU, reinterpret_cast<WPARAM>(t.bar), 0);
  HMENU sub = GetSubMenu(t.bar, position);
  if (!sub) {
    // A bar item without a menu is a command of its own.
    UINT id = GetMenuItemID(t.bar, position);
    if (id != static_cast<UINT>(-1) && !Grayed(GetMenuState(t.bar, id, MF_BYCOMMAND))) {
      PostMessageA(root, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), 0), 0);
    }
    return;
  }
  OpenBarItem(t, position, fromKeyboard);
  UINT cmd = Run(t);
  if (cmd && IsWindow(root)) PostMessageA(root, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(cmd), 0), 0);
}

void TrackSystemMenu(HWND root, bool fromKeyboard) {
  if (t_tracker || !(GetWindowLongA(root, GWL_STYLE) & WS_SYSMENU)) return;
  HMENU menu = GetSystemMenu(root, FALSE);
  UiWindow* m = Model(root);
  if (!menu || !m) return;
  Tracker t;
  t.owner = root;
  SetSystemMenuStates(root, menu);
  SendMessageA(root, WM_INITMENU, reinterpret_cast<WPARAM>(menu), 0);
  Open(t, menu, 0, POINT{m->rect.left + 3, m->rect.top + 3 + GetSystemMetrics(SM_CYCAPTION)});
  if (t.levels.empty()) return;
  if (fromKeyboard) SelectFirst(t, t.levels.front());
  UINT cmd = Run(t);
  if (cmd && IsWindow(root)) PostMessageA(root, WM_SYSCOMMAND, cmd, 0);
}

UINT TrackPopupOnDisplay(HMENU menu, UINT flags, int x, int y, HWND owner) {
  if (t_tracker) return 0;
  Tracker t;
  t.owner = owner;
  Open(t, menu, 0, POINT{x, y});
  if (t.levels.empty()) return 0;
  if (flags & (TPM_RIGHTALIGN | TPM_CENTERALIGN)) {
    RECT wr;
    GetWindowRect(t.levels[0].wnd, &wr);
    int w = wr.right - wr.left;
    SetWindowPos(t.levels[0].wnd, nullptr, (flags & TPM_RIGHTALIGN) ? x - w : x - w / 2, wr.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  return Run(t);
}

void RegisterMenuWindowClass() {
  RegisterControlClass(
      kMenuClass, [](HWND, const CREATESTRUCTA&) { return std::make_unique<MenuWindow>(); }, COLOR_MENU);
}

}  // namespace tqv::ui::detail
