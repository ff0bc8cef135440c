// The toolkit windows of the kit's objects: making them, placing them from
// raster units, and bringing them in line with the model after every
// attribute change. The model (Object::a) is the one owner of the state;
// controls mirror it, and their notifications write back into it
// (widget_events.cpp).
#include <algorithm>

#include "outside/dialogkit/kit_model.h"
#include "outside/dialogkit/widgets.h"
#include "platform/text/mnemonic.h"
#include "platform/ui/controls.h"

namespace dmkit {
namespace {

// The kit is changing a control: its notifications are not the user's.
struct Setting {
  Setting() { ++K().settingControl; }
  ~Setting() { --K().settingControl; }
};

HFONT FontHandle(DM_ID fontId) {
  Object* f = Find(fontId);
  if (!f || f->cls != DM_CL_FONT) return nullptr;
  if (!f->hfont) {
    f->hfont = CreateFontA(-f->fontSize, 0, 0, 0, f->bold ? FW_BOLD : FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0,
                           f->face.c_str());
  }
  return f->hfont;
}

// The container whose client area holds the object (window or group).
Object* Container(const Object& o) {
  Object* p = Find(o.parent);
  return p && (p->cls == DM_CL_WINDOW || p->cls == DM_CL_GROUP) ? p : nullptr;
}

RECT ChildRect(const Object& o) {
  const Object* p = Container(o);
  int rx = RasterX(o);
  int ox = p && p->cls == DM_CL_GROUP ? p->a.xorigin : 0;
  int oy = p && p->cls == DM_CL_GROUP ? p->a.yorigin : 0;
  RECT r;
  r.left = (o.a.xleft - ox) * rx;
  r.top = PixelLine(o, o.a.ytop - oy);
  r.right = r.left + o.a.width * rx;
  r.bottom = r.top + PixelHeight(o);
  return r;
}

// Places a top-level window so that its client area has the raster size.
void PlaceWindow(Object& w) {
  int rx = RasterX(w), ry = RasterY(w);
  RECT wr{}, cr{};
  GetWindowRect(w.hwnd, &wr);
  GetClientRect(w.hwnd, &cr);
  int extraX = (wr.right - wr.left) - (cr.right - cr.left);
  int extraY = (wr.bottom - wr.top) - (cr.bottom - cr.top);
  Setting s;
  // A window without a place of its own stays where the desktop put it,
  // and its place reads as that.
  const UINT keep = w.placeGiven ? 0 : SWP_NOMOVE;
  SetWindowPos(w.hwnd, nullptr, w.a.xleft * rx, w.a.ytop * ry, w.a.width * rx + extraX, w.a.height * ry + extraY,
               SWP_NOZORDER | SWP_NOACTIVATE | keep);
  if (!w.placeGiven) {
    w.a.xleft = wr.left / std::max(1, rx);
    w.a.ytop = wr.top / std::max(1, ry);
  }
}

void PlaceChild(Object& o) {
  if (!o.hwnd) return;
  RECT r = ChildRect(o);
  Setting s;
  MoveWindow(o.hwnd, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
}

void UpdateGroupScroll(Object& g) {
  if (!g.hwnd) return;
  int range = std::max(0, g.a.vheight - g.a.height);
  if (g.a.yorigin > range) g.a.yorigin = range;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  si.nMin = 0;
  si.nMax = std::max(0, g.a.vheight - 1);
  si.nPage = static_cast<UINT>(std::max(0, g.a.height));
  si.nPos = g.a.yorigin;
  Setting s;
  SetScrollInfo(g.hwnd, SB_VERT, &si, TRUE);
  ShowScrollBar(g.hwnd, SB_VERT, g.a.vheight > g.a.height);
}

void UpdateScrollBar(Object& o) {
  Attrs& a = o.a;
  if (a.maxvalue < a.minvalue) a.maxvalue = a.minvalue;
  a.curvalue = std::clamp(a.curvalue, a.minvalue, a.maxvalue);
  if (!o.hwnd) return;
  SCROLLINFO si;
  si.fMask = SIF_RANGE | SIF_POS;
  si.nMin = a.minvalue;
  si.nMax = a.maxvalue;
  si.nPos = a.curvalue;
  Setting s;
  SetScrollInfo(o.hwnd, SB_CTL, &si, TRUE);
}

void FillList(Object& o) {
  if (!o.hwnd) return;
  Setting s;
  SendMessageA(o.hwnd, LB_RESETCONTENT, 0, 0);
  for (const auto& item : o.a.items) SendMessageA(o.hwnd, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  SendMessageA(o.hwnd, LB_SETCURSEL, static_cast<WPARAM>(o.a.activeitem - 1), 0);
}

// A window without a menu bar is one of the program's dialogs: when it
// opens it is owned by the window it is shown for (the window whose event
// opened it), else by the dialog's first window, so that the desktop keeps
// it in front of that window. Windows with a menu bar are the program's
// main windows and have no owner.
void OwnDialogWindow(Object& o) {
  if (GetMenu(o.hwnd)) return;
  auto usable = [&](const Object* w) {
    return w && w != &o && w->cls == DM_CL_WINDOW && w->hwnd && IsWindowVisible(w->hwnd);
  };
  const Object* by = Find(K().eventWindow);
  if (!usable(by)) {
    by = nullptr;
    if (const Object* dialog = Find(K().dialog)) {
      for (DM_ID id : dialog->children) {
        const Object* c = Find(id);
        if (c && c->cls == DM_CL_WINDOW) {
          if (usable(c)) by = c;
          break;
        }
      }
    }
  }
  HWND owner = by ? by->hwnd : nullptr;
  // Never a window that it owns itself, however far down.
  for (HWND h = owner; h; h = GetWindow(h, GW_OWNER)) {
    if (h == o.hwnd) return;
  }
  if (GetWindow(o.hwnd, GW_OWNER) != owner) SetWindowLongPtrA(o.hwnd, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner));
}

void ShowObject(Object& o) {
  if (!o.hwnd) return;
  if (!o.a.visible && !IsWindowVisible(o.hwnd)) return;  // hidden already
  Setting s;
  if (o.cls == DM_CL_WINDOW) {
    int show = SW_SHOW;
    if (!o.a.visible) show = SW_HIDE;
    else if (o.a.iconic) show = SW_MINIMIZE;
    else if (IsIconic(o.hwnd)) show = SW_RESTORE;
    const bool opened = show != SW_HIDE && !IsWindowVisible(o.hwnd);
    if (opened) OwnDialogWindow(o);
    ShowWindow(o.hwnd, show);
    // A window that opens takes the keys at its first field, so what is typed at once lands there.
    if (show == SW_SHOW || show == SW_RESTORE) FocusFirstField(o.hwnd, opened);
  } else {
    ShowWindow(o.hwnd, o.a.visible ? SW_SHOW : SW_HIDE);
  }
}

const char* ToolkitClass(const Object& o, DWORD& style) {
  style = WS_CHILD | (o.a.visible ? WS_VISIBLE : 0) | (o.border ? WS_BORDER : 0);
  switch (o.cls) {
    case DM_CL_GROUP: style |= WS_CLIPCHILDREN; return kGroupClass;
    case DM_CL_CANVAS: return kCanvasClass;
    case DM_CL_EDITTEXT:
      style |= WS_BORDER | WS_TABSTOP | (o.readonly ? ES_READONLY : 0);
      style |= o.multiline ? (ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | WS_VSCROLL) : ES_AUTOHSCROLL;
      return WC_EDITA;
    case DM_CL_STATICTEXT:
      // A label whose text marks a letter ("&Text:") shows it underlined and
      // leads Alt and the letter to its field; other texts show "&" as it is.
      style |= SS_LEFT | (tqv::text::MnemonicLetter(TextOf(o)) != 0 ? 0 : SS_NOPREFIX);
      return WC_STATICA;
    case DM_CL_LISTBOX: style |= LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | WS_VSCROLL | WS_BORDER | WS_TABSTOP; return WC_LISTBOXA;
    case DM_CL_CHECKBOX: style |= BS_CHECKBOX | WS_TABSTOP; return WC_BUTTONA;
    case DM_CL_RADIOBUTTON: style |= BS_RADIOBUTTON | WS_TABSTOP; return WC_BUTTONA;
    case DM_CL_PUSHBUTTON: style |= BS_PUSHBUTTON | WS_TABSTOP; return WC_BUTTONA;
    case DM_CL_SCROLLBAR: style |= o.vertical ? SBS_VERT : SBS_HORZ; return WC_SCROLLBARA;
    default: return nullptr;
  }
}

// Pushes every attribute of a freshly made window into it.
void ApplyAll(Object& o) {
  Setting s;
  if (HFONT f = FontHandle(o.a.font)) SendMessageA(o.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(f), FALSE);
  switch (o.cls) {
    case DM_CL_EDITTEXT:
      if (o.a.maxchars > 0) SendMessageA(o.hwnd, EM_LIMITTEXT, static_cast<WPARAM>(o.a.maxchars), 0);
      if (!o.a.text.empty()) SetWindowTextA(o.hwnd, o.a.text.c_str());
      break;
    case DM_CL_LISTBOX: FillList(o); break;
    case DM_CL_CHECKBOX:
    case DM_CL_RADIOBUTTON: SendMessageA(o.hwnd, BM_SETCHECK, o.a.active ? BST_CHECKED : BST_UNCHECKED, 0); break;
    case DM_CL_SCROLLBAR: UpdateScrollBar(o); break;
    case DM_CL_GROUP: UpdateGroupScroll(o); break;
    default: break;
  }
  if (!o.a.sensitive) EnableWindow(o.hwnd, FALSE);
}

// A part of the window (or the window itself) follows the window's size.
bool FollowsSize(const Object& o) {
  if (o.stretch) return true;
  if (o.cls == DM_CL_WINDOW &&
      std::any_of(o.handlers.begin(), o.handlers.end(), [](const Handler& h) { return h.kind == EventKind::Resize; }))
    return true;
  return std::any_of(o.children.begin(), o.children.end(), [](DM_ID id) {
    const Object* c = Find(id);
    return c && !c->isModel && FollowsSize(*c);
  });
}

// A main window (one with a menu bar) and a window whose parts follow its
// size (stretching parts, a resize rule) can be sized, maximised and
// minimised; every other window is a dialog of a fixed layout: a caption
// with the system menu and its close box, nothing more, so the desktop
// offers neither sizing nor Maximize nor Minimize for it.
DWORD FrameStyle(const Object& window) {
  const bool menus = std::any_of(window.children.begin(), window.children.end(), [](DM_ID id) {
    const Object* c = Find(id);
    return c && c->cls == DM_CL_MENU;
  });
  return menus || FollowsSize(window) ? WS_OVERLAPPEDWINDOW : WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU;
}

bool CreateOne(Object& o) {
  if (o.isModel || o.hwnd) return true;
  Kit& k = K();
  if (o.cls == DM_CL_WINDOW) {
    std::string title = TextOf(o);
    const int at = o.placeGiven ? 0 : CW_USEDEFAULT;
    o.hwnd = CreateWindowExA(0, kWindowClass, title.c_str(), FrameStyle(o) | WS_CLIPCHILDREN, at, at,
                             o.a.width * RasterX(o), o.a.height * RasterY(o), nullptr, nullptr, nullptr, nullptr);
    if (!o.hwnd) return false;
    k.byWindow[o.hwnd] = o.id;
    RebuildMenuBar(o);
    PlaceWindow(o);
    ApplyAll(o);
    return true;
  }
  Object* p = Container(o);
  if (!p || !p->hwnd) return true;  // made with its container
  DWORD style = 0;
  const char* cls = ToolkitClass(o, style);
  if (!cls) return true;
  RECT r = ChildRect(o);
  std::string text = o.cls == DM_CL_EDITTEXT ? std::string() : TextOf(o);
  o.hwnd = CreateWindowExA(0, cls, text.c_str(), style, r.left, r.top, r.right - r.left, r.bottom - r.top, p->hwnd,
                           reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(o.id & 0xFFFF)), nullptr, nullptr);
  if (!o.hwnd) return false;
  k.byWindow[o.hwnd] = o.id;
  if (o.cls == DM_CL_EDITTEXT) SubclassEdit(o);
  ApplyAll(o);
  return true;
}

HMENU BuildPopup(Object& menu) {
  Kit& k = K();
  HMENU popup = CreatePopupMenu();
  for (DM_ID id : menu.children) {
    Object* c = Find(id);
    if (!c) continue;
    if (c->cls == DM_CL_SEPARATOR) {
      AppendMenuA(popup, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    if (!c->a.visible) continue;
    std::string text = TextOf(*c);
    UINT state = c->a.sensitive ? MF_ENABLED : MF_GRAYED;
    if (c->cls == DM_CL_MENU) {
      AppendMenuA(popup, MF_POPUP | state, reinterpret_cast<UINT_PTR>(BuildPopup(*c)), text.c_str());
    } else if (c->cls == DM_CL_MENUITEM) {
      if (c->command == 0) {
        c->command = k.nextCommand++;
        k.byCommand[c->command] = c->id;
      }
      AppendMenuA(popup, MF_STRING | state | (c->a.active ? MF_CHECKED : MF_UNCHECKED), c->command, text.c_str());
    }
  }
  return popup;
}

}  // namespace

void RebuildMenuBar(Object& window) {
  if (!window.hwnd) return;
  bool any = false;
  for (DM_ID id : window.children) {
    Object* c = Find(id);
    if (c && c->cls == DM_CL_MENU) any = true;
  }
  if (!any) return;
  HMENU bar = CreateMenu();
  for (DM_ID id : window.children) {
    Object* c = Find(id);
    if (!c || c->cls != DM_CL_MENU || !c->a.visible) continue;
    std::string text = TextOf(*c);
    AppendMenuA(bar, MF_POPUP | (c->a.sensitive ? MF_ENABLED : MF_GRAYED), reinterpret_cast<UINT_PTR>(BuildPopup(*c)),
                text.c_str());
  }
  HMENU old = GetMenu(window.hwnd);
  Setting s;  // the menu bar takes room from the client area: no user's resize
  SetMenu(window.hwnd, bar);
  if (old) DestroyMenu(old);
  DrawMenuBar(window.hwnd);
  window.menu = bar;
}

bool CreateWidgets(Object& o) {
  if (o.isModel) return true;
  if (!CreateOne(o)) {
    Fail(DM_ERR_TOOLKIT, (o.path.empty() ? std::string(ClassName(o.cls)) : o.path) + ": window not made");
    return false;
  }
  bool ok = true;
  if (o.cls == DM_CL_WINDOW || o.cls == DM_CL_GROUP) {
    for (DM_ID id : o.children) {
      if (Object* c = Find(id)) ok = CreateWidgets(*c) && ok;
    }
  }
  if (o.cls == DM_CL_WINDOW) ShowObject(o);
  return ok;
}

void DestroyWidgets() {
  Kit& k = K();
  for (auto& o : k.objects) {
    if (o->cls == DM_CL_WINDOW && o->hwnd && IsWindow(o->hwnd)) DestroyWindow(o->hwnd);
  }
  if (k.kitWindow && IsWindow(k.kitWindow)) DestroyWindow(k.kitWindow);
  k.kitWindow = nullptr;
  for (auto& o : k.objects) {
    o->hwnd = nullptr;
    if (o->hfont) DeleteObject(o->hfont);
    o->hfont = nullptr;
  }
  for (auto& [color, brush] : k.brushes) DeleteObject(brush);
  k.brushes.clear();
  k.byWindow.clear();
}

void ApplyAttr(Object& o, DM_Attr attr) {
  if (o.cls == DM_CL_MENU || o.cls == DM_CL_MENUITEM) {
    if (attr == DM_Attr::text || attr == DM_Attr::visible || attr == DM_Attr::sensitive || attr == DM_Attr::active) {
      if (Object* w = WindowOf(o)) RebuildMenuBar(*w);
    }
    return;
  }
  if (o.cls == DM_CL_SCROLLBAR) UpdateScrollBar(o);  // keeps the values consistent without a window too
  if (!o.hwnd) return;
  Setting s;
  switch (attr) {
    case DM_Attr::text:
    case DM_Attr::title:
    case DM_Attr::content:
      if (o.cls == DM_CL_LISTBOX) FillList(o);
      else SetWindowTextA(o.hwnd, o.cls == DM_CL_EDITTEXT ? o.a.text.c_str() : TextOf(o).c_str());
      break;
    case DM_Attr::itemcount:
    case DM_Attr::activeitem: FillList(o); break;
    case DM_Attr::visible:
    case DM_Attr::iconic: ShowObject(o); break;
    case DM_Attr::sensitive: EnableWindow(o.hwnd, o.a.sensitive ? TRUE : FALSE); break;
    case DM_Attr::active: SendMessageA(o.hwnd, BM_SETCHECK, o.a.active ? BST_CHECKED : BST_UNCHECKED, 0); break;
    case DM_Attr::xleft:
    case DM_Attr::ytop:
    case DM_Attr::width:
    case DM_Attr::height:
      if (o.cls == DM_CL_WINDOW) PlaceWindow(o);
      else PlaceChild(o);
      if (o.cls == DM_CL_GROUP) UpdateGroupScroll(o);
      if (attr == DM_Attr::width) FollowContainerWidth(o);
      break;
    case DM_Attr::xorigin:
    case DM_Attr::yorigin:
    case DM_Attr::vheight:
      UpdateGroupScroll(o);
      for (DM_ID id : o.children) {
        if (Object* c = Find(id)) PlaceChild(*c);
      }
      break;
    case DM_Attr::maxchars: SendMessageA(o.hwnd, EM_LIMITTEXT, static_cast<WPARAM>(o.a.maxchars), 0); break;
    case DM_Attr::font:
      SendMessageA(o.hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(FontHandle(o.a.font)), TRUE);
      InvalidateRect(o.hwnd, nullptr, TRUE);
      break;
    case DM_Attr::fgcolor:
    case DM_Attr::bgcolor: InvalidateRect(o.hwnd, nullptr, TRUE); break;
    default: break;
  }
}

void FollowContainerWidth(Object& container) {
  if (container.cls != DM_CL_WINDOW && container.cls != DM_CL_GROUP) return;
  const std::vector<DM_ID> children = container.children;
  for (DM_ID id : children) {
    Object* c = Find(id);
    if (!c || !c->stretch) continue;
    const int width = std::max(1, container.a.width - (container.initial.width - c->initial.width));
    if (width == c->a.width) continue;
    c->a.width = width;
    ApplyAttr(*c, DM_Attr::width);
  }
}

HFONT FontOfObject(const Object& o) { return FontHandle(o.cls == DM_CL_FONT ? o.id : o.a.font); }

HBRUSH BrushFor(COLORREF color) {
  Kit& k = K();
  auto it = k.brushes.find(color);
  if (it != k.brushes.end()) return it->second;
  HBRUSH b = CreateSolidBrush(color);
  k.brushes[color] = b;
  return b;
}

}  // namespace dmkit
