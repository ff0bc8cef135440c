// The toolkit on the X11 display. Each visible top-level window of the
// process is a display window showing the window rectangle as a snapshot
// draws it (the toolkit's own frame included); the display is told only
// what changed, when the window's thread is idle. Painting renders the
// invalid windows' area through the snapshot path into the window's back
// bitmap and hands that area to the display. The display thread queues the
// person's input per window thread, in the order it came, and posts
// kMsgDisplayInput; the window's own thread takes it one event at a time and
// turns it into the core's messages, routed as the thread stands when the
// event is taken.
#include "platform/ui/display_bridge.h"

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>

#include "platform/display/display.h"
#include "platform/session/clipboard_bridge.h"
#include "platform/session/foreground_hook.h"
#include "platform/ui/activation.h"
#include "platform/ui/automation_input.h"
#include "platform/ui/caption_buttons.h"
#include "platform/ui/icons.h"
#include "platform/ui/menu_track.h"
#include "platform/ui/model.h"
#include "platform/ui/modal_of_other.h"
#include "platform/ui/move_size.h"
#include "platform/ui/ownership.h"

namespace tqv::ui::detail {
namespace {

namespace dsp = tqv::display;

struct Shown {
  bool made = false;
  bool visible = false;
  RECT rect{};
  std::string title;
  HICON icon = nullptr;  // the icon the window's X11 icon shows
  HBITMAP back = nullptr;
  int backW = 0, backH = 0;
  bool repaint = true;  // the whole window, after it was made, shown or sized
  int cursor = 0;
  // Under a window manager: the state it was asked for or reported.
  bool iconic = false, maximized = false;
  // What the window manager was told of its owner and frame, and whether
  // it is a modal dialog of its owner.
  HWND owner = nullptr;
  dsp::Frame frame;
  bool modal = false;
};

// An event and the display window it came to.
struct Arrived {
  HWND root = nullptr;
  dsp::Event e;
};
struct Input {
  std::mutex mu;
  // Per window thread: the person's input in the order it came.
  std::map<DWORD, std::deque<Arrived>> events;
  // The thread of each window made on the display.
  std::map<HWND, DWORD> threadOf;
};
Input& In() {
  static Input* i = new Input;
  return *i;
}

// Per window thread: the windows it shows (touched on that thread only).
thread_local std::map<HWND, Shown> t_shown;
// Per window thread: the hand-out of its input. After an event whose
// messages were posted, the next one waits for the notice posted behind
// them (kResumeInput, lParam its number) to the window they went to.
struct HandOut {
  bool waiting = false;
  LPARAM notice = 0;  // the number of the notice waited for
  HWND noticeTo = nullptr;
  // A start notice the hand-out posted itself (ResumeInput), not yet served.
  HWND kickedTo = nullptr;
  // How often the notice waited for was put behind the program's posted
  // messages since the last event was handed out.
  int yields = 0;
};
// The notice goes behind the program's posted messages at most this often
// before the next event is handed out all the same (a program that posts
// to itself without end still gets its input).
constexpr int kMostInputYields = 200;
thread_local HandOut t_handOut;
thread_local bool t_inIdle = false;

struct LastClick {
  HWND target = nullptr;
  std::uint32_t time = 0;
  int x = 0, y = 0;
  int button = 0;
};
thread_local LastClick t_lastClick;
// Alt went down with no other key or button since (and no menu open then):
// its release enters the menu bar.
thread_local bool t_altAlone = false;
// A press on the caption or a sizing border: the move or size goes to the
// window manager once the pointer moves with the button held, not at the
// press, so a click that ends where it began leaves no move behind (a
// window manager handed a move after the release follows the pointer).
// Where no window manager takes it, the toolkit moves or sizes the window
// itself as the pointer goes, until the release.
struct FramePress {
  HWND root = nullptr;
  int rootX = 0, rootY = 0;
  int direction = 8;
  bool dragging = false;  // the toolkit's own drag, from `start`
  RECT start{};
};
thread_local FramePress t_framePress;
constexpr int kDragDistance = 4;  // pixels the pointer moves before a press is a drag
// The last press on a caption, for its double click.
thread_local LastClick t_lastCaptionPress;


dsp::Key KeyOf(HWND h) { return reinterpret_cast<dsp::Key>(h); }
HWND WindowOf(dsp::Key k) { return reinterpret_cast<HWND>(k); }

bool IsKeyEvent(const dsp::Event& e) {
  return e.kind == dsp::Event::Kind::kKeyDown || e.kind == dsp::Event::Kind::kKeyUp;
}

// On the display's thread. A modal dialog of another process is up for the
// window (Linkpane's setup shown for the client's window, whose thread
// waits for the call that shows it): the keys typed into the window are
// the dialog's, never the window's. When it shows, the keys that wait for
// the window's thread (typed after the key that opened it) go to it, in
// order; keys that come after go to it at once. True when the event was
// handled so.
bool HandOnToModalOfOther(HWND root, const dsp::Event& e) {
  if (e.kind == dsp::Event::Kind::kModalOfOther) {
    std::vector<dsp::Event> keys;
    {
      std::lock_guard<std::mutex> lock(In().mu);
      auto thread = In().threadOf.find(root);
      auto q = thread == In().threadOf.end() ? In().events.end() : In().events.find(thread->second);
      if (q != In().events.end()) {
        std::erase_if(q->second, [&](const Arrived& a) {
          if (a.root != root || !IsKeyEvent(a.e)) return false;
          keys.push_back(a.e);
          return true;
        });
      }
    }
    if (!keys.empty()) dsp::HandKeysToModal(e.window, keys);
    return true;
  }
  if (!IsKeyEvent(e) || !e.blocked) return false;
  dsp::HandKeysToModal(e.window, {e});
  return true;
}

// On the display's thread. The window's notice is posted under the lock
// its thread forgets the window under as the window is destroyed
// (DisplayForget): once DestroyWindow has returned, no event of that window
// is still on its way. An event taken just before, and posted after the
// program had let the window go and closed its session (or a test had
// removed its machine), would open the session again for a window nobody
// has.
void OnEvent(const dsp::Event& e) {
  HWND root = WindowOf(e.window);
  if (!root) return;
  if (e.kind == dsp::Event::Kind::kModalOfOtherOffered) {
    CheckModalOfOther(e);
    return;
  }
  if (HandOnToModalOfOther(root, e)) return;
  // The person chose a window of this program (a window list, a key of the
  // window manager's, a click): the session hears it at once, not once the
  // window's thread, busy perhaps, takes the event, so that a program
  // behind does not take the keys meanwhile.
  if (e.kind == dsp::Event::Kind::kFocusIn && e.byPerson && !e.blocked) tqv::session::TellPersonInput();
  std::lock_guard<std::mutex> lock(In().mu);
  auto thread = In().threadOf.find(root);
  if (thread == In().threadOf.end()) return;  // destroyed meanwhile
  auto& q = In().events[thread->second];
  // Motion piles up while the program is busy: keep the latest only.
  if (e.kind == dsp::Event::Kind::kMotion && !q.empty() && q.back().root == root &&
      q.back().e.kind == dsp::Event::Kind::kMotion) {
    q.back().e = e;
    return;
  }
  q.push_back(Arrived{root, e});
  PostMessageA(root, kMsgDisplayInput, 0, 0);
}

bool TakeInput(Arrived* a) {
  std::lock_guard<std::mutex> lock(In().mu);
  auto it = In().events.find(GetCurrentThreadId());
  if (it == In().events.end() || it->second.empty()) return false;
  *a = it->second.front();
  it->second.pop_front();
  return true;
}

bool InputWaits() {
  std::lock_guard<std::mutex> lock(In().mu);
  auto it = In().events.find(GetCurrentThreadId());
  return it != In().events.end() && !it->second.empty();
}

bool Topmost(HWND h) { return !(StyleOf(h) & WS_CHILD); }

bool Popup(HWND h) {
  DWORD st = StyleOf(h);
  return (st & WS_POPUP) && (st & WS_CAPTION) != WS_CAPTION;
}

// A window manager shows the window (pop-ups without caption are the
// toolkit's own, override-redirect).
bool Managed(HWND h) { return !Popup(h) && dsp::HasWindowManager(); }

// Under a window manager the window's state (minimised, maximised) goes to
// it as EWMH and ICCCM requests; without one the window's rectangle says
// everything (a minimised window is its caption alone).
void BringState(HWND h, Shown& s) {
  bool iconic = IsIconic(h) != FALSE, zoomed = IsZoomed(h) != FALSE;
  if (zoomed != s.maximized) {
    dsp::SetMaximized(KeyOf(h), zoomed);
    s.maximized = zoomed;
  }
  if (iconic && !s.iconic) {
    dsp::Iconify(KeyOf(h));
    s.iconic = true;
  } else if (!iconic && s.iconic) {
    if (s.visible) {
      dsp::Show(KeyOf(h), true);
      dsp::Activate(KeyOf(h));
    }
    s.iconic = false;
  }
}

// The window's owner goes to the display (kept in front of it, in its
// group): a window of this process, or another process's window (a server's
// dialog shown for its caller's window).
void BringOwner(HWND h, Shown& s) {
  HWND owner = GetWindow(h, GW_OWNER);
  if (owner == s.owner) return;
  s.owner = owner;
  DWORD pid = 0;
  if (owner) GetWindowThreadProcessId(owner, &pid);
  const bool ours = !owner || pid == GetCurrentProcessId();
  dsp::SetOwner(KeyOf(h), KeyOf(owner), ours ? 0 : static_cast<int>(pid));
}

// A modal dialog shown for its owner (of this process or another): the
// owner's presses, focus and close requests go to it (dsp::SetModal).
void BringModal(HWND h, Shown& s) {
  UiWindow* m = Model(h);
  const bool modal = m && m->modal && GetWindow(h, GW_OWNER);
  if (modal == s.modal) return;
  s.modal = modal;
  dsp::SetModal(KeyOf(h), modal);
}

// What the window manager may do to the frame: size it only with a sizing
// border, maximise and minimise it only with those boxes.
void BringFrame(HWND h, Shown& s) {
  const DWORD st = StyleOf(h);
  dsp::Frame frame;
  frame.sizable = (st & WS_THICKFRAME) != 0;
  frame.maximizable = (st & WS_MAXIMIZEBOX) != 0;
  frame.minimizable = (st & WS_MINIMIZEBOX) != 0;
  if (frame == s.frame) return;
  s.frame = frame;
  dsp::SetFrame(KeyOf(h), frame);
}

// Menus, drop-down lists and tool tips show without taking the keyboard
// from the window the person types into.
bool TakesNoFocus(HWND h) {
  return Popup(h) && (GetWindowLongA(h, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

void PaintDirty(HWND root, Shown& s) {
  UiWindow* m = Model(root);
  if (!m) return;
  int w = std::max<LONG>(1, m->rect.right - m->rect.left), h = std::max<LONG>(1, m->rect.bottom - m->rect.top);
  RECT dirty{};
  if (s.repaint || !s.back || s.backW != w || s.backH != h) {
    if (s.back && (s.backW != w || s.backH != h)) {
      DeleteObject(s.back);
      s.back = nullptr;
    }
    if (!s.back) {
      s.back = CreateCompatibleBitmap(nullptr, w, h);
      s.backW = w;
      s.backH = h;
    }
    dirty = RECT{0, 0, w, h};
  } else {
    // The union of the invalid visible windows of the tree, in window coordinates.
    std::vector<std::pair<HWND, POINT>> todo{{root, POINT{0, 0}}};
    while (!todo.empty()) {
      auto [hwnd, at] = todo.back();
      todo.pop_back();
      UiWindow* wm = Model(hwnd);
      if (!wm) continue;
      if (hwnd != root && !IsWindowVisible(hwnd)) continue;
      RECT r{at.x, at.y, at.x + wm->rect.right - wm->rect.left, at.y + wm->rect.bottom - wm->rect.top};
      if (wm->invalid) UnionRect(&dirty, &dirty, &r);
      RECT in = Insets(hwnd);
      for (HWND c : ChildrenBackToFront(hwnd)) {
        if (UiWindow* cm = Model(c)) todo.push_back({c, POINT{at.x + in.left + cm->rect.left, at.y + in.top + cm->rect.top}});
      }
    }
    RECT all{0, 0, w, h};
    IntersectRect(&dirty, &dirty, &all);
  }
  // The caption shows another activation.
  if (m->frameInvalid) {
    RECT caption = LayOutCaption(root).caption;
    UnionRect(&dirty, &dirty, &caption);
    m->frameInvalid = false;
  }
  s.repaint = false;
  if (IsRectEmpty(&dirty)) return;
  PaintWindowArea(root, s.back, dirty);
  auto px = gdi::BitmapPixels(s.back);
  if (!px) return;
  const std::uint32_t* at = px->data.data() + static_cast<size_t>(dirty.top) * px->width + dirty.left;
  dsp::Present(KeyOf(root), dirty.left, dirty.top, dirty.right - dirty.left, dirty.bottom - dirty.top, at, px->width);
}

void Bring(HWND h) {
  UiWindow* m = Model(h);
  if (!m) return;
  bool visible = IsWindowVisible(h) != FALSE;
  auto it = t_shown.find(h);
  if (it == t_shown.end()) {
    if (!visible) return;  // made when first shown (hidden helper windows never are)
    it = t_shown.emplace(h, Shown{}).first;
  }
  Shown& s = it->second;
  dsp::Placement at{m->rect.left, m->rect.top, m->rect.right - m->rect.left, m->rect.bottom - m->rect.top};
  std::string title = TextOf(h);
  if (!s.made) {
    {
      std::lock_guard<std::mutex> lock(In().mu);
      In().threadOf[h] = GetCurrentThreadId();
    }
    // Pop-ups stay with a window of this process; other windows get their
    // owner below (also when it changes).
    dsp::Create(KeyOf(h), at, title, Popup(h) ? KeyOf(GetWindow(h, GW_OWNER)) : 0, Popup(h));
    s.made = true;
    s.rect = m->rect;
    s.title = title;
  }
  if (!Popup(h)) {
    BringOwner(h, s);
    BringModal(h, s);
    BringFrame(h, s);
  }
  bool managed = Managed(h);
  if (managed) BringState(h, s);
  // Hidden by the window manager, a minimised window keeps its place there.
  if (!EqualRect(&s.rect, &m->rect) && !(managed && IsIconic(h))) {
    dsp::Place(KeyOf(h), at);
    s.rect = m->rect;
    s.repaint = true;
  }
  if (title != s.title) {
    dsp::SetTitle(KeyOf(h), title);
    s.title = title;
  }
  if (!Popup(h)) {
    HICON icon = WindowIcon(h);
    if (icon != s.icon) {
      dsp::SetIcon(KeyOf(h), IconProperty(IconPictures(icon)));
      s.icon = icon;
    }
  }
  if (visible && !s.visible) {
    s.repaint = true;
    PaintDirty(h, s);
  }
  if (visible) PaintDirty(h, s);
  if (visible != s.visible) {
    // A program not in front (another has the person's keys) shows its
    // window without the keyboard, and the window asks for attention. Only
    // then is the session asked: a window of this process that has the
    // keyboard hands it on to the window shown without taking it from
    // anybody (and without waiting for the session).
    const bool takesKeys = visible && !TakesNoFocus(h);
    // Taking the keys from a window of the process holds as of the moment
    // the display last knew it had them: a turn of the person's to another
    // program since, which the display has still to read, stands.
    std::chrono::steady_clock::time_point knownAt;
    const bool hasKeys = takesKeys && dsp::KeyboardWindow(&knownAt) != 0;
    if (takesKeys && !hasKeys && !tqv::session::MayComeForward(h)) {
      dsp::ShowWithoutKeyboard(KeyOf(h));
      dsp::DemandAttention(KeyOf(h));
    } else {
      dsp::Show(KeyOf(h), visible);
      if (takesKeys) dsp::Activate(KeyOf(h), hasKeys ? knownAt : std::chrono::steady_clock::now());
    }
    // A menu or dropped list holding the capture sees presses outside every window of the process.
    if (visible && TakesNoFocus(h) && GetCapture() == h) dsp::GrabPointer(KeyOf(h));
    s.visible = visible;
  }
  int cursor = static_cast<int>(reinterpret_cast<std::uintptr_t>(GetCursor()));
  if (visible && cursor && cursor != s.cursor) {
    dsp::SetCursor(KeyOf(h), cursor);
    s.cursor = cursor;
  }
}

WPARAM MouseKeys(const dsp::Event& e) {
  WPARAM k = 0;
  if (GetKeyState(VK_LBUTTON) < 0) k |= MK_LBUTTON;
  if (GetKeyState(VK_RBUTTON) < 0) k |= MK_RBUTTON;
  if (GetKeyState(VK_MBUTTON) < 0) k |= MK_MBUTTON;
  if (e.shift) k |= MK_SHIFT;
  if (e.control) k |= MK_CONTROL;
  return k;
}

LPARAM PointParam(POINT p) { return MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y)); }

bool WantsDoubleClicks(HWND h) {
  char cls[256];
  GetClassNameA(h, cls, sizeof(cls));
  WNDCLASSA wc;
  return GetClassInfoA(nullptr, cls, &wc) && (wc.style & CS_DBLCLKS);
}

// The frame the toolkit draws: caption (move; a double click maximises or
// restores), its boxes and system menu, borders (size).
bool FrameButton(HWND root, const dsp::Event& e) {
  UiWindow* m = Model(root);
  DWORD st = StyleOf(root);
  int w = m->rect.right - m->rect.left, h = m->rect.bottom - m->rect.top;
  bool zoomed = IsZoomed(root) != FALSE, iconic = IsIconic(root) != FALSE;
  bool onCaption = false;
  WPARAM command = CaptionCommandAt(root, POINT{e.x, e.y}, &onCaption);
  if (onCaption) {
    LastClick& last = t_lastCaptionPress;
    bool dbl = last.target == root && e.time - last.time <= 500 && std::abs(e.x - last.x) <= 4 &&
               std::abs(e.y - last.y) <= 4;
    last = dbl ? LastClick{} : LastClick{root, e.time, e.x, e.y, e.button};
    if (command == SC_MOUSEMENU) {
      // The window's icon at the caption's left end opens the system menu.
      PostMessageA(root, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(static_cast<WORD>(e.rootX), static_cast<WORD>(e.rootY)));
    } else if (command) {
      PostMessageA(root, WM_SYSCOMMAND, command, 0);
    } else if (dbl && (iconic || (st & WS_MAXIMIZEBOX))) {
      PostMessageA(root, WM_SYSCOMMAND, iconic || zoomed ? SC_RESTORE : SC_MAXIMIZE, 0);
    } else if (!zoomed) {
      t_framePress = FramePress{root, e.rootX, e.rootY, 8};
    }
    return true;
  }
  if ((st & WS_THICKFRAME) && !zoomed && !iconic) {
    bool l = e.x < 3, r = e.x >= w - 3, t = e.y < 3, b = e.y >= h - 3;
    int dir = t ? (l ? 0 : r ? 2 : 1) : b ? (l ? 6 : r ? 4 : 5) : l ? 7 : r ? 3 : -1;
    if (dir >= 0) {
      t_framePress = FramePress{root, e.rootX, e.rootY, dir};
      return true;
    }
  }
  return false;
}

// The pointer's input while the caption or a border is pressed: true when
// it was that press's (a drag hands the move or size to the window manager,
// or without one that can take it moves or sizes the window here; the
// release ends the press).
bool FramePressInput(HWND root, const dsp::Event& e) {
  FramePress& press = t_framePress;
  if (press.root != root) return false;
  if (e.kind == dsp::Event::Kind::kButtonUp && e.button == 1) {
    press = FramePress{};
    SetKeyDown(VK_LBUTTON, false);
    return true;
  }
  if (e.kind != dsp::Event::Kind::kMotion) return false;
  const int dx = e.rootX - press.rootX, dy = e.rootY - press.rootY;
  if (!press.dragging && (std::abs(dx) >= kDragDistance || std::abs(dy) >= kDragDistance)) {
    UiWindow* m = Model(root);
    if (Managed(root) && dsp::WindowManagerSupports("_NET_WM_MOVERESIZE")) {
      dsp::BeginMoveResize(KeyOf(root), press.rootX, press.rootY, press.direction);
      press = FramePress{};
      SetKeyDown(VK_LBUTTON, false);  // the window manager takes the button's release
      return true;
    }
    if (!m) return true;
    press.dragging = true;
    press.start = m->rect;
  }
  if (press.dragging) PlaceDraggedFrame(root, press.start, press.direction, dx, dy);
  return true;
}

// A window disabled by a modal dialog it owns hands the person's click or
// focus on to that dialog, which comes (back) in front of it: the owner
// never covers it.
bool HandOnToPopup(HWND root) {
  if (IsWindowEnabled(root)) return false;
  HWND popup = EnabledPopupOf(root);
  auto it = t_shown.find(popup);
  if (popup && it != t_shown.end() && it->second.made && it->second.visible) dsp::Activate(KeyOf(popup));
  return true;
}

// A right click on the caption opens the system menu, as a press on the
// window's icon does.
void CaptionRightClick(HWND root, const dsp::Event& e) {
  bool onCaption = false;
  CaptionCommandAt(root, POINT{e.x, e.y}, &onCaption);
  if (onCaption) {
    PostMessageA(root, WM_SYSCOMMAND, SC_MOUSEMENU, MAKELPARAM(static_cast<WORD>(e.rootX), static_cast<WORD>(e.rootY)));
  }
}

// The person gave the window the keyboard (a click, the window manager):
// it becomes the session's foreground window and its thread's active
// window, the window dialogs opened then are shown for.
thread_local bool t_personActivates = false;
void PersonActivated(HWND root) {
  t_personActivates = true;
  tqv::session::PersonActivates(root);
  t_personActivates = false;
}

// A press on a window that has the keyboard on the server already brings
// no FocusIn, also when the program has since brought another of its
// windows forward, one the screen does not show (minimised): the press is
// the person's choice of the window all the same.
void PressActivates(HWND root, const dsp::Event& e) {
  if (e.kind != dsp::Event::Kind::kButtonDown || e.button < 1 || e.button > 3) return;
  if (GetForegroundWindow() == root || !IsWindowEnabled(root) || TakesNoFocus(root)) return;
  if (dsp::KeyboardWindow() != KeyOf(root)) return;
  PersonActivated(root);
  FocusActivated(root);
}

// The pointer's event; false when it posted no message.
bool Mouse(HWND root, const dsp::Event& e) {
  UiWindow* m = Model(root);
  if (!m) return false;
  PressActivates(root, e);
  if (FramePressInput(root, e)) return false;
  if (e.kind == dsp::Event::Kind::kButtonDown && HandOnToPopup(root)) {
    MessageBeep(0);
    return false;
  }
  SetCursorPoint(POINT{m->rect.left + e.x, m->rect.top + e.y});
  bool down = e.kind == dsp::Event::Kind::kButtonDown;
  bool up = e.kind == dsp::Event::Kind::kButtonUp;
  if (down) t_altAlone = false;  // Alt and a click is no entry into the menu bar
  int vk = e.button == 1 ? VK_LBUTTON : e.button == 3 ? VK_RBUTTON : e.button == 2 ? VK_MBUTTON : 0;
  if (vk && (down || up)) SetKeyDown(vk, down);
  RECT in = Insets(root);
  POINT p{e.x - in.left, e.y - in.top};
  RECT client;
  GetClientRect(root, &client);
  HWND target = GetCapture();
  bool wheel = e.button == 4 || e.button == 5;
  if (target && !wheel) {
    MapWindowPoints(root, target, &p, 1);
  } else {
    if (!PtInRect(&client, p)) {
      if (!up) ToolTipsHide();
      if (down && e.button == 1 && IsWindowEnabled(root)) {
        int item = MenuBarItemAt(root, POINT{e.x, e.y});
        if (item >= 0) {
          PostMessageA(root, kMsgOpenMenuBar, static_cast<WPARAM>(item), 0);
        } else {
          FrameButton(root, e);
        }
      }
      if (up && e.button == 3 && IsWindowEnabled(root)) CaptionRightClick(root, e);
      return true;
    }
    target = WindowAtPoint(root, &p);
  }
  if (!WhyNotUsable(target).empty()) {
    if (down) MessageBeep(0);
    return false;
  }
  if (wheel) {
    if (up) return false;
    int delta = e.button == 4 ? 120 : -120;
    PostMessageA(target, WM_MOUSEWHEEL, MAKEWPARAM(static_cast<WORD>(MouseKeys(e)), static_cast<WORD>(delta)),
                 PointParam(POINT{m->rect.left + e.x, m->rect.top + e.y}));
    return true;
  }
  if (e.kind == dsp::Event::Kind::kMotion) {
    if (!GetCapture()) ToolTipsPointer(target, p, POINT{m->rect.left + e.x, m->rect.top + e.y});
    if (SendMessageA(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(1, WM_MOUSEMOVE)) == 0 &&
        GetCursor() == nullptr) {
      SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    }
    PostMessageA(target, WM_MOUSEMOVE, MouseKeys(e), PointParam(p));
    return true;
  }
  if (!vk) return false;
  if (down) ToolTipsHide();
  UINT base = e.button == 1 ? WM_LBUTTONDOWN : e.button == 3 ? WM_RBUTTONDOWN : WM_MBUTTONDOWN;
  if (up) {
    PostMessageA(target, base + 1, MouseKeys(e), PointParam(p));
    return true;
  }
  LastClick& last = t_lastClick;
  bool dbl = last.target == target && last.button == e.button && e.time - last.time <= 500 &&
             std::abs(e.x - last.x) <= 4 && std::abs(e.y - last.y) <= 4 && WantsDoubleClicks(target);
  last = dbl ? LastClick{} : LastClick{target, e.time, e.x, e.y, e.button};
  PostMessageA(target, dbl ? base + 2 : base, MouseKeys(e), PointParam(p));
  return true;
}

void EnterMenuBar(HWND root) {
  if (GetMenu(root) && !(GetWindowLongA(root, GWL_STYLE) & WS_CHILD)) {
    PostMessageA(root, kMsgOpenMenuBar, static_cast<WPARAM>(-1), 1);
  }
}

// The window a key goes to as the thread stands when the key is taken: the
// focus (a dialog an earlier key opened has it by then); without a focus on
// an enabled window, the window the key was typed into or, while a modal
// dialog disables that, the dialog. Null: nothing takes it (a window its
// program disabled).
HWND KeyTarget(HWND typedInto) {
  HWND focus = GetFocus();
  if (focus && IsWindow(focus)) {
    HWND top = GetAncestorRoot(focus);
    if (IsWindowEnabled(top)) return focus;
    typedInto = top;
  }
  if (!typedInto || !IsWindow(typedInto)) return nullptr;
  return IsWindowEnabled(typedInto) ? typedInto : EnabledPopupOf(typedInto);
}

// A key, typed into root; the top-level window its messages went to (null:
// none).
HWND Key(HWND root, const dsp::Event& e) {
  bool down = e.kind == dsp::Event::Kind::kKeyDown;
  SetKeyDown(e.vk, down);
  bool altReleasedAlone = false;
  if (down) {
    t_altAlone = e.vk == VK_MENU && !MenuTracking();
  } else if (e.vk == VK_MENU) {
    altReleasedAlone = t_altAlone;
    t_altAlone = false;
  }
  HWND target = KeyTarget(root);
  if (!target) return nullptr;
  HWND top = GetAncestorRoot(target);
  // F10, or Alt pressed and released alone, enters the menu bar, after the
  // key's own messages.
  bool enterBar = altReleasedAlone || (down && e.vk == VK_F10 && !e.control && GetKeyState(VK_SHIFT) >= 0 &&
                                       !MenuTracking());
  bool sys = (e.alt && !e.control) || e.vk == VK_MENU || e.vk == VK_F10;
  if (!down) {
    PostMessageA(target, sys ? WM_SYSKEYUP : WM_KEYUP, static_cast<WPARAM>(e.vk), static_cast<LPARAM>(0xC0000001u));
    if (enterBar) EnterMenuBar(top);
    return top;
  }
  PostMessageA(target, sys ? WM_SYSKEYDOWN : WM_KEYDOWN, static_cast<WPARAM>(e.vk), 1);
  unsigned char ch = e.ch;
  if (e.control && !e.alt && e.vk >= 'A' && e.vk <= 'Z') ch = static_cast<unsigned char>(e.vk - 'A' + 1);
  if (ch) PostMessageA(target, sys ? WM_SYSCHAR : WM_CHAR, ch, 1);
  if (enterBar) EnterMenuBar(top);
  return top;
}

void Configure(HWND root, const dsp::Event& e) {
  UiWindow* m = Model(root);
  if (!m) return;
  RECT want{e.x, e.y, e.x + e.width, e.y + e.height};
  auto it = t_shown.find(root);
  if (it != t_shown.end()) it->second.rect = want;  // the display has it already
  if (EqualRect(&want, &m->rect)) return;
  SetWindowPos(root, nullptr, e.x, e.y, e.width, e.height, SWP_NOZORDER | SWP_NOACTIVATE);
  if (it != t_shown.end()) it->second.repaint = true;
}

// The window manager minimised, maximised or restored the window (its own
// frame commands, a task bar): the program gets the system command, as a
// click on a frame's box gives it, and the default procedure changes the
// window's state. A program that keeps its window as it was has it shown
// so again (BringState).
void WindowManagerState(HWND root, const dsp::Event& e) {
  auto it = t_shown.find(root);
  if (it == t_shown.end()) return;
  it->second.iconic = e.iconic;
  it->second.maximized = e.maximized;
  if (!IsWindowVisible(root)) return;
  bool iconic = IsIconic(root) != FALSE, zoomed = IsZoomed(root) != FALSE;
  if (e.iconic != iconic) {
    SendMessageA(root, WM_SYSCOMMAND, e.iconic ? SC_MINIMIZE : SC_RESTORE, 0);
  } else if (!iconic && e.maximized != zoomed) {
    SendMessageA(root, WM_SYSCOMMAND, e.maximized ? SC_MAXIMIZE : SC_RESTORE, 0);
  }
}

void Gone(HWND root) {
  std::string line = "display lost (the X server went away): window \"" + TextOf(root) + "\" ended";
  std::fprintf(stderr, "%s\n", line.c_str());
  LogAnswer(line);
  DestroyWindow(root);
}

}  // namespace

bool DisplayActive() {
  static const bool active = [] {
    if (!dsp::Wanted()) return false;
    std::string why;
    if (dsp::Open(OnEvent, &why)) {
      // The desktop's CLIPBOARD and the session clipboard hold the same text.
      tqv::session::ClipboardBridge bridge;
      bridge.dataSet = [](const std::string* text) { dsp::OfferClipboard(text); };
      bridge.outsideText = [](std::string* text) {
        switch (dsp::OutsideClipboardText(text)) {
          case dsp::SelectionRead::kText: return tqv::session::OutsideClipboard::kText;
          case dsp::SelectionRead::kFailed: return tqv::session::OutsideClipboard::kNothing;
          case dsp::SelectionRead::kNoOwner: break;
        }
        return tqv::session::OutsideClipboard::kSession;
      };
      tqv::session::SetClipboardBridge(std::move(bridge));
      return true;
    }
    if (!dsp::StartedWithoutPerson()) {
      // A person would never see the windows: say so and end (before any
      // window shows; nothing of the person's is open yet).
      std::fprintf(stderr, "display: %s; the program ends\n", why.c_str());
      LogAnswer("display: " + why + "; the program ends");
      std::fflush(nullptr);
      std::_Exit(1);
    }
    std::fprintf(stderr, "display: %s; windows stay off screen\n", why.c_str());
    LogAnswer("display: " + why);
    return false;
  }();
  return active && !dsp::Lost();
}

bool DisplayHasKeyboard(HWND root) {
  return root && DisplayActive() && dsp::KeyboardWindow() == KeyOf(root);
}

// A program that brings a window to the foreground brings it to the front
// of the screen (a dialog opened again that lay behind).
void DisplayForegroundChanged(HWND root) {
  if (t_personActivates) return;
  // A window of this thread takes the keyboard at once, as activation
  // gives it: keys the person typed ahead while the program was busy,
  // taken after this, go where the person now sees the window in front.
  if (GetWindowThreadProcessId(root, nullptr) == GetCurrentThreadId() && IsWindowVisible(root)) {
    FocusActivated(IsWindowEnabled(root) ? root : EnabledPopupOf(root));
  }
  PostMessageA(root, kMsgDisplayActivate, 0, MomentParam(std::chrono::steady_clock::now()));
}

LPARAM MomentParam(std::chrono::steady_clock::time_point moment) {
  return static_cast<LPARAM>(moment.time_since_epoch().count());
}

std::chrono::steady_clock::time_point MomentOf(LPARAM param) {
  return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(param));
}

void DisplayActivatedByOther(HWND root) {
  if (dsp::KeyboardWindow() != 0) return;
  DisplayBringToFront(root);
}

void DisplayDemandAttention(HWND root) {
  auto it = t_shown.find(root);
  if (it != t_shown.end() && it->second.made) dsp::DemandAttention(KeyOf(root));
}

void OfferPrimarySelection(const std::string& text) {
  if (DisplayActive()) dsp::OfferPrimary(text);
}

bool ReadPrimarySelection(std::string* text) { return DisplayActive() && dsp::PrimaryText(text); }

namespace {

// A window of this thread on the display that takes a notice of the input
// (the one the next event came to, else any of them); null when none.
HWND InputWindow() {
  {
    std::lock_guard<std::mutex> lock(In().mu);
    auto it = In().events.find(GetCurrentThreadId());
    if (it != In().events.end() && !it->second.empty()) {
      HWND next = it->second.front().root;
      if (t_shown.count(next) && IsWindow(next)) return next;
    }
  }
  for (const auto& [h, s] : t_shown) {
    if (s.made && IsWindow(h)) return h;
  }
  return nullptr;
}

// The thread is idle and nothing waits in its queue: the notice the
// hand-out waits for can no longer come (a loop took it and threw it away,
// or it went with its window), and input that came meanwhile is handed out.
void ResumeInput() {
  HandOut& h = t_handOut;
  if (h.kickedTo || HIWORD(GetQueueStatus(QS_POSTMESSAGE))) return;
  h.waiting = false;
  if (!InputWaits()) return;
  HWND to = InputWindow();
  if (to && PostMessageA(to, kMsgDisplayInput, 0, 0)) h.kickedTo = to;
}

}  // namespace

void DisplayIdle(const std::vector<HWND>& threadWindows) {
  if (t_inIdle) return;
  t_inIdle = true;
  ResumeInput();
  for (HWND h : threadWindows) {
    if (IsWindow(h) && Topmost(h)) Bring(h);
  }
  t_inIdle = false;
}

bool DisplayUpdate(HWND hwnd) {
  if (t_inIdle) return false;
  HWND root = GetAncestorRoot(hwnd);
  auto it = t_shown.find(root);
  if (it == t_shown.end() || !it->second.visible || !IsWindowVisible(root)) return false;
  t_inIdle = true;
  PaintDirty(root, it->second);
  t_inIdle = false;
  return true;
}

void DisplayBringToFront(HWND root, std::chrono::steady_clock::time_point decided) {
  auto it = t_shown.find(root);
  if (it == t_shown.end() || !it->second.made || !it->second.visible || !IsWindowVisible(root)) return;
  if (TakesNoFocus(root) || HandOnToPopup(root)) return;
  dsp::Activate(KeyOf(root), decided);
}

void DisplayMoveSize(HWND root, bool size) {
  if (Managed(root) && dsp::WindowManagerSupports("_NET_WM_MOVERESIZE")) {
    UiWindow* m = Model(root);
    if (!m) return;
    // The window manager's move or size by the keyboard.
    dsp::BeginMoveResize(KeyOf(root), (m->rect.left + m->rect.right) / 2, (m->rect.top + m->rect.bottom) / 2,
                         size ? 9 : 10);
    return;
  }
  TrackMoveSizeByKeys(root, size);
}

void DisplayForget(HWND hwnd) {
  auto it = t_shown.find(hwnd);
  if (it != t_shown.end()) {
    if (it->second.made) dsp::Destroy(KeyOf(hwnd));
    if (it->second.back) DeleteObject(it->second.back);
    t_shown.erase(it);
  }
  // Its notice goes with it; its pointer's input too, but its keys go on
  // to the focus (while the thread still shows a window).
  HandOut& h = t_handOut;
  if (h.noticeTo == hwnd) h.waiting = false;
  if (h.kickedTo == hwnd) h.kickedTo = nullptr;
  std::lock_guard<std::mutex> lock(In().mu);
  if (!In().threadOf.erase(hwnd)) return;
  auto q = In().events.find(GetCurrentThreadId());
  if (q == In().events.end()) return;
  if (t_shown.empty()) {
    q->second.clear();
    return;
  }
  std::erase_if(q->second, [&](const Arrived& a) { return a.root == hwnd && !IsKeyEvent(a.e); });
}

void DisplayInput(WPARAM notice, LPARAM number) {
  // The thread's input is taken one event at a time, in the order it came,
  // and each goes where the thread stands when it is taken, as the person
  // saw it: after an event whose messages were posted the next waits until
  // they have been served, however many came while the program was busy.
  // So Tab and then Down go to the list Tab went to, and a key that opens a
  // box is handled before the next is taken, by the box's loop, for the
  // box's focus.
  HandOut& h = t_handOut;
  h.kickedTo = nullptr;
  if (notice == kResumeInput && number == h.notice) {
    // The program's posted messages come before the person's next input,
    // as a thread takes its posted messages before its input: work the
    // last event started and continued by posting (a window opening in
    // steps) is done before the keys after it are taken.
    if (HIWORD(GetQueueStatus(QS_POSTMESSAGE)) && h.yields < kMostInputYields && IsWindow(h.noticeTo) &&
        PostMessageA(h.noticeTo, kMsgDisplayInput, kResumeInput, h.notice)) {
      ++h.yields;
      return;
    }
    h.waiting = false;
    h.yields = 0;
  }
  // A loop inside the handling of an event takes the events after it.
  while (!h.waiting) {
    Arrived next;
    if (!TakeInput(&next)) return;
    const HWND root = next.root;
    const dsp::Event& e = next.e;
    // Keys go to the focus even when the window they were typed into is gone.
    if (!IsWindow(root) && !IsKeyEvent(e)) continue;
    HWND served = nullptr;  // the top-level window the event's messages went to
    // The session hears which program the person's last press came to.
    if (e.kind == dsp::Event::Kind::kKeyDown || e.kind == dsp::Event::Kind::kButtonDown) {
      tqv::session::TellPersonInput();
    }
    switch (e.kind) {
      case dsp::Event::Kind::kButtonDown:
      case dsp::Event::Kind::kButtonUp:
      case dsp::Event::Kind::kMotion:
        if (e.blocked) {
          // The press went to the modal dialog shown for the window (the
          // display gave it the keyboard when it came, however long this
          // thread was busy or waiting for the call that shows it); a
          // dialog of this thread's that is still up is told again.
          if (e.kind == dsp::Event::Kind::kButtonDown && HandOnToPopup(root)) MessageBeep(0);
          break;
        }
        if (Mouse(root, e)) served = root;
        break;
      case dsp::Event::Kind::kKeyDown:
      case dsp::Event::Kind::kKeyUp: served = Key(root, e); break;
      case dsp::Event::Kind::kConfigure: Configure(root, e); break;
      case dsp::Event::Kind::kClose:
        if (!e.blocked && IsWindowEnabled(root) && PostMessageA(root, WM_SYSCOMMAND, SC_CLOSE, 0)) served = root;
        break;
      case dsp::Event::Kind::kFocusIn: {
        if (HandOnToPopup(root) || e.blocked) break;
        // The keyboard came to the window a while ago, and has gone on since
        // (the window was hidden meanwhile, a dialog the keys typed ahead
        // closed, or another window took it): no activation any more, which
        // would give the keys back to a window nobody sees.
        if (!IsWindowVisible(root) || dsp::KeyboardWindow() != KeyOf(root)) break;
        if (!TakesNoFocus(root)) PersonActivated(root);
        FocusActivated(root);
        break;
      }
      case dsp::Event::Kind::kFocusOut: break;
      case dsp::Event::Kind::kLeave: ToolTipsHide(); break;
      case dsp::Event::Kind::kState: WindowManagerState(root, e); break;
      case dsp::Event::Kind::kServerGone: Gone(root); break;
      case dsp::Event::Kind::kModalOfOther:  // handled as it came (HandOnToModalOfOther)
      case dsp::Event::Kind::kModalOfOtherOffered: break;  // checked as it came (CheckModalOfOther)
    }
    if (served && IsWindow(served)) {
      static thread_local LPARAM numbers = 0;
      h.waiting = true;
      h.notice = ++numbers;
      h.noticeTo = served;
      PostMessageA(served, kMsgDisplayInput, kResumeInput, h.notice);
    }
  }
}

}  // namespace tqv::ui::detail
