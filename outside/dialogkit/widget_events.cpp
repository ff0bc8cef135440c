// Events from the toolkit: notifications of controls, menu picks, scrolling,
// window closing, canvas painting and mouse input, each turned into the
// model's new state and the object's rules or function.
#include <algorithm>

#include "outside/dialogkit/kit_model.h"
#include "outside/dialogkit/widgets.h"
#include "platform/ui/controls.h"

namespace dmkit {
namespace {

// Maps a toolkit window back to its object through byWindow; null for a window the kit never
// registered or whose object Find no longer returns.
Object* ObjectOf(HWND hwnd) {
  Kit& k = K();
  auto it = k.byWindow.find(hwnd);
  return it == k.byWindow.end() ? nullptr : Find(it->second);
}

// settingControl is raised by each Setting guard while the kit changes a control, so any nonzero
// count marks a notification as the kit's own.
bool UserAction() { return K().settingControl == 0; }

void CallWithEvent(Object& o, DM_Event& ev) {
  Object* f = Find(o.function);
  // An object without a bound function gets no event.
  if (!f) return;
  EventFor scope(o);
  // The object is filled in here, so callers only set the type and its details.
  ev.object = o.id;
  CallFunction(*f, {DM_Value::Ev(&ev)});
}

void EditEvent(Object& o, unsigned long flags) {
  DM_Event ev;
  ev.type = DM_EV_EDIT;
  ev.flags = flags;
  CallWithEvent(o, ev);
}

void Commit(Object& o) {
  // Cleared first, so a focus loss during the edit function does not commit the same change again.
  o.editDirty = false;
  // The id is kept because the edit function may remove the object; Find then returns null and the
  // Commit rules are skipped.
  DM_ID id = o.id;
  EditEvent(o, DM_EF_COMMIT);
  if (Object* again = Find(id)) RunHandlers(*again, EventKind::Commit);
}

void ControlNotification(Object& o, WORD code) {
  switch (o.cls) {
    case DM_CL_PUSHBUTTON:
      if (code == BN_CLICKED) RunHandlers(o, EventKind::Select);
      break;
    case DM_CL_CHECKBOX:
    case DM_CL_RADIOBUTTON:
      if (code != BN_CLICKED) break;
      // A checkbox toggles its model state and a radio button always becomes active; the model
      // changes before the Select rules run, so they see the new state.
      SetAttr(o, DM_Attr::active, 0, DM_Value::Bool(o.cls == DM_CL_RADIOBUTTON ? true : !o.a.active));
      RunHandlers(o, EventKind::Select);
      break;
    case DM_CL_LISTBOX:
      if (code == LBN_SELCHANGE) {
        LRESULT sel = SendMessageA(o.hwnd, LB_GETCURSEL, 0, 0);
        // activeitem is 1-based: list index 0 gives 1, and no selection (a negative result) gives
        // 0.
        o.a.activeitem = sel < 0 ? 0 : static_cast<int>(sel) + 1;
        RunHandlers(o, EventKind::Select);
      } else if (code == LBN_DBLCLK) {
        RunHandlers(o, EventKind::DblSelect);
      }
      break;
    case DM_CL_EDITTEXT:
      if (code == EN_CHANGE) {
        char buffer[1];
        int n = GetWindowTextLengthA(o.hwnd);
        std::string text(static_cast<size_t>(n) + 1, '\0');
        // Reads n characters plus the terminator, then trims the string back to n.
        GetWindowTextA(o.hwnd, n > 0 ? text.data() : buffer, n + 1);
        text.resize(static_cast<size_t>(n));
        o.a.text = std::move(text);
        // Marks the text as changed since the last commit, so only a changed field commits when it
        // loses the focus.
        o.editDirty = true;
        EditEvent(o, DM_EF_CHANGED);
      } else if (code == EN_SETFOCUS) {
        EditEvent(o, DM_EF_FOCUS);
      } else if (code == EN_KILLFOCUS && o.editDirty) {
        Commit(o);
      }
      break;
    default: break;
  }
}

// A scroll bar control or a group's own bar moved by the user.
int NewScrollPosition(int code, int pos, int cur, int lowest, int highest, int line, int page) {
  switch (code) {
    case SB_LINEUP: cur -= line; break;
    case SB_LINEDOWN: cur += line; break;
    case SB_PAGEUP: cur -= page; break;
    case SB_PAGEDOWN: cur += page; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: cur = pos; break;
    case SB_TOP: cur = lowest; break;
    case SB_BOTTOM: cur = highest; break;
    // Codes not listed here return the position as it was, without clamping.
    default: return cur;
  }
  // max(lowest, highest) keeps clamp's bounds in order; e.g. cur 5 with a page of 10 goes to 15
  // and is clamped to 3 when highest is 3.
  return std::clamp(cur, lowest, std::max(lowest, highest));
}

void ScrollNotification(HWND container, WPARAM wParam, LPARAM lParam, bool vertical) {
  int code = LOWORD(wParam);
  // The thumb position is in the high word, read as a signed short.
  int pos = static_cast<short>(HIWORD(wParam));
  if (code == SB_ENDSCROLL) return;
  // A nonzero lParam is the handle of a scroll bar control; zero means the container's own bar.
  if (lParam != 0) {
    Object* o = ObjectOf(reinterpret_cast<HWND>(lParam));
    if (!o || o->cls != DM_CL_SCROLLBAR) return;
    Attrs& a = o->a;
    int next = NewScrollPosition(code, pos, a.curvalue, a.minvalue, a.maxvalue, a.linemotion, a.pagemotion);
    // An unchanged value sets nothing and runs no Scroll rules.
    if (next == a.curvalue) return;
    SetAttr(*o, DM_Attr::curvalue, 0, DM_Value::Int(next));
    RunHandlers(*o, EventKind::Scroll);
    return;
  }
  Object* g = ObjectOf(container);
  if (!g || g->cls != DM_CL_GROUP || !vertical) return;
  // Rows from 0 to vheight minus height, a line of 1, a page of height minus 1 (at least 1); e.g.
  // vheight 10 and height 4 give range 0..6 and page 3.
  int next = NewScrollPosition(code, pos, g->a.yorigin, 0, g->a.vheight - g->a.height, 1, std::max(1, g->a.height - 1));
  if (next != g->a.yorigin) SetAttr(*g, DM_Attr::yorigin, 0, DM_Value::Int(next));
}

LRESULT ControlColours(HWND control, HDC hdc) {
  Object* o = ObjectOf(control);
  // An object with neither colour set returns 0, and the caller then falls back to DefWindowProcA.
  if (!o || (o->a.fgcolor == 0 && o->a.bgcolor == 0)) return 0;
  const Object* fg = Find(o->a.fgcolor);
  const Object* bg = Find(o->a.bgcolor);
  // Without a background object the system window colour is used; the brush comes from the kit's
  // cache, which DestroyWidgets deletes.
  COLORREF back = bg ? bg->rgb : GetSysColor(COLOR_WINDOW);
  if (fg) SetTextColor(hdc, fg->rgb);
  SetBkColor(hdc, back);
  return reinterpret_cast<LRESULT>(BrushFor(back));
}

LRESULT ContainerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_COMMAND: {
      Kit& k = K();
      if (lParam != 0) {
        // Notifications raised while the kit is setting a control are dropped.
        if (Object* o = ObjectOf(reinterpret_cast<HWND>(lParam)); o && UserAction()) ControlNotification(*o, HIWORD(wParam));
        return 0;
      }
      auto it = k.byCommand.find(LOWORD(wParam));
      if (it != k.byCommand.end()) {
        // A menu item that is not sensitive runs no rules.
        if (Object* item = Find(it->second); item && item->a.sensitive) RunHandlers(*item, EventKind::Select);
      }
      return 0;
    }
    case WM_HSCROLL:
    case WM_VSCROLL:
      if (UserAction()) ScrollNotification(hwnd, wParam, lParam, msg == WM_VSCROLL);
      return 0;
    case WM_CLOSE: {
      Object* w = ObjectOf(hwnd);
      if (!w || w->cls != DM_CL_WINDOW) break;
      // A window with a Close rule leaves the decision to that rule; otherwise closing only hides
      // the window, it is not destroyed.
      bool handled = std::any_of(w->handlers.begin(), w->handlers.end(),
                                 [](const Handler& h) { return h.kind == EventKind::Close; });
      if (handled) RunHandlers(*w, EventKind::Close);
      else SetAttr(*w, DM_Attr::visible, 0, DM_Value::Bool(false));
      return 0;
    }
    case WM_SIZE: {
      Object* w = ObjectOf(hwnd);
      if (!w || w->cls != DM_CL_WINDOW || !UserAction()) break;
      w->a.iconic = wParam == SIZE_MINIMIZED;
      if (wParam != SIZE_MINIMIZED) {
        // Pixels become raster units by integer division, e.g. 250 pixels at a raster of 8 give
        // 31.
        const int width = LOWORD(lParam) / RasterX(*w), height = HIWORD(lParam) / RasterY(*w);
        // An unchanged raster size runs no Resize rules.
        if (width == w->a.width && height == w->a.height) break;
        w->a.width = width;
        w->a.height = height;
        // The person's new size: parts that stretch follow, then the
        // window's resize rules place the rest.
        DM_ID id = w->id;
        FollowContainerWidth(*w);
        // The window is looked up again, as stretching children may change the objects.
        if (Object* again = Find(id)) RunHandlers(*again, EventKind::Resize);
      }
      break;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
      if (LRESULT brush = ControlColours(reinterpret_cast<HWND>(lParam), reinterpret_cast<HDC>(wParam))) return brush;
      break;
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

void CanvasPaint(HWND hwnd, Object& o) {
  Kit& k = K();
  PAINTSTRUCT ps;
  HDC hdc = BeginPaint(hwnd, &ps);
  RECT client{};
  GetClientRect(hwnd, &client);
  const Object* bg = Find(o.a.bgcolor);
  // The background is filled before the callback, white when no background colour is set.
  FillRect(hdc, &client, BrushFor(bg ? bg->rgb : RGB(255, 255, 255)));
  // SaveDC and RestoreDC undo the font, colour and mode set here and any the callback sets.
  int saved = SaveDC(hdc);
  if (HFONT f = FontOfObject(o)) SelectObject(hdc, f);
  if (const Object* fg = Find(o.a.fgcolor)) SetTextColor(hdc, fg->rgb);
  SetBkMode(hdc, TRANSPARENT);
  DM_Event ev;
  ev.type = DM_EV_PAINT;
  ev.message = WM_PAINT;
  ev.hdc = hdc;
  ev.area = ps.rcPaint;
  // The outer paint context is saved and put back, so a paint nested inside another canvas's
  // callback leaves the outer one intact.
  HDC outerDc = k.paintDc;
  DM_ID outerObject = k.paintObject;
  k.paintDc = hdc;
  k.paintObject = o.id;
  CallWithEvent(o, ev);
  k.paintDc = outerDc;
  k.paintObject = outerObject;
  RestoreDC(hdc, saved);
  EndPaint(hwnd, &ps);
}

LRESULT CanvasProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Object* o = ObjectOf(hwnd);
  if (!o) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: CanvasPaint(hwnd, *o); return 0;
    // Nothing is erased here, because CanvasPaint fills the whole client area itself.
    case WM_ERASEBKGND: return 1;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_MOUSEMOVE: {
      DM_Event ev;
      ev.type = msg == WM_MOUSEMOVE ? DM_EV_MOTION : DM_EV_BUTTON;
      ev.message = msg;
      // Only the left button is reported: 1 while it is held.
      ev.buttonState = (wParam & MK_LBUTTON) ? 1 : 0;
      // The coordinates are read as signed, so points left of or above the canvas come out
      // negative.
      ev.x = static_cast<short>(LOWORD(static_cast<std::uintptr_t>(lParam)));
      ev.y = static_cast<short>(HIWORD(static_cast<std::uintptr_t>(lParam)));
      CallWithEvent(*o, ev);
      return 0;
    }
    default: break;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

LRESULT EditProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Object* o = ObjectOf(hwnd);
  if (!o || !o->baseProc) return DefWindowProcA(hwnd, msg, wParam, lParam);
  // Enter in a single-line field commits and is not passed on to the edit control; a multi-line
  // field gets it as a new line.
  if (msg == WM_KEYDOWN && wParam == VK_RETURN && !o->multiline) {
    Commit(*o);
    return 0;
  }
  return CallWindowProcA(o->baseProc, hwnd, msg, wParam, lParam);
}

LRESULT KitProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == kWakeMessage) {
    // Cleared before draining, so a Wake during DrainQueue posts a new message.
    K().wakePosted = false;
    DrainQueue();
    return 0;
  }
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

void SubclassEdit(Object& o) {
  // The previous procedure is kept for EditProc to forward to.
  o.baseProc = reinterpret_cast<WNDPROC>(
      SetWindowLongPtrA(o.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditProc)));
}

void RegisterKitClasses() {
  struct Entry {
    const char* name;
    WNDPROC proc;
    UINT style;
  };
  const Entry classes[] = {{kWindowClass, &ContainerProc, 0},
                           {kGroupClass, &ContainerProc, 0},
                           {kCanvasClass, &CanvasProc, CS_DBLCLKS},
                           {kKitClass, &KitProc, 0}};
  for (const Entry& e : classes) {
    WNDCLASSA wc;
    wc.style = e.style;
    wc.lpfnWndProc = e.proc;
    wc.lpszClassName = e.name;
    // COLOR_BTNFACE + 1 is the Win32 form for a system-colour background brush.
    wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<std::uintptr_t>(COLOR_BTNFACE + 1));
    tqv::session::EnsureClassRegistered(wc);
  }
}

void Wake() {
  Kit& k = K();
  if (!k.kitWindow || k.wakePosted) return;  // one wake-up on its way is enough
  // wakePosted is true only if the post succeeded, so a failed post lets the next Wake try again.
  k.wakePosted = PostMessageA(k.kitWindow, kWakeMessage, 0, 0) != FALSE;
}

bool CreateKitWindow() {
  Kit& k = K();
  if (k.kitWindow) return true;
  // A message-only window, never shown; it exists only to receive wake messages and is made once.
  k.kitWindow = CreateWindowExA(0, kKitClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
  return k.kitWindow != nullptr;
}

}  // namespace dmkit
