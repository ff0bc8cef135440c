// Windows and window classes.
#include "platform/session/window.h"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "platform/base/win_errors.h"
#include "platform/session/core.h"
#include "platform/session/endpoint.h"
#include "platform/session/handle_pool.h"
#include "platform/session/marshal.h"
#include "platform/session/rejoining_watches.h"
#include "platform/session/resumed_sends.h"
#include "platform/session/runtime.h"
#include "platform/session/session.h"
#include "platform/session/foreground_hook.h"
#include "platform/session/show_state_hook.h"
#include "platform/session/wire.h"
#include "platform/text/codepage.h"

namespace tqv::session {
namespace detail {
namespace {

struct Classes {
  std::vector<std::shared_ptr<WindowClass>> list;
  ATOM nextAtom = 0xC000;
};
Classes& TheClasses() {
  static Classes& c = runtime::Shared<Classes>("session.classes");
  return c;
}

struct Hooks {
  WindowCreatedHook created;
  WindowDestroyedHook destroyed;
  DefWindowProcHook def;
  WindowReadyHook ready;
  ShowStateHook showState;
  ForegroundHook foreground;
};
Hooks& TheHooks() {
  static Hooks& h = runtime::Shared<Hooks>("session.hooks");
  return h;
}

std::shared_ptr<WindowClass> FindClassLocked(LPCSTR name) {
  for (auto& c : TheClasses().list) {
    if (IS_INTRESOURCE(name)) {
      if (c->atom == static_cast<ATOM>(reinterpret_cast<std::uintptr_t>(name))) return c;
    } else if (text::EqualsNoCase(c->name, name)) {
      return c;
    }
  }
  return nullptr;
}

std::string UpperKey(LPCSTR name) {
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<std::uintptr_t>(name));
  return text::UpperAnsi(name);
}

bool Visible(const Window& w) { return (w.style & WS_VISIBLE) != 0; }

// A thread's active window that goes or is hidden hands the activation on
// to its owner when the owner is a shown window of the same thread (the
// window a dialog was shown for), else the thread has none.
void PassActivationLocked(const Window& w) {
  auto ts = FindThreadLocked(w.tid);
  if (!ts || ts->active != w.hwnd) return;
  auto owner = w.owner != nullptr ? FindWindowLocked(w.owner) : nullptr;
  ts->active = owner && owner->tid == w.tid && !owner->destroying && Visible(*owner) ? owner->hwnd : nullptr;
}

// A window always has a procedure: without one of its own it has the
// default one, so that calling it needs nothing of this file.
WNDPROC ProcedureOrDefault(WNDPROC proc) { return proc != nullptr ? proc : DefWindowProcA; }

// Removes one window from the tables (lock held); returns it.
std::shared_ptr<Window> UnlinkLocked(HWND hwnd) {
  auto& table = WindowsLocked();
  auto it = table.find(reinterpret_cast<std::uintptr_t>(hwnd));
  if (it == table.end()) return nullptr;
  auto w = it->second;
  table.erase(it);
  if (w->parent != nullptr) {
    if (auto p = FindWindowLocked(w->parent)) std::erase(p->children, hwnd);
  }
  if (w->cls) w->cls->windows--;
  if (auto ts = FindThreadLocked(w->tid)) std::erase_if(ts->timers, [&](const Timer& t) { return t.hwnd == hwnd; });
  return w;
}

// Tells the broker that windows are gone, in one frame.
void UnpublishWindows(const std::vector<HWND>& gone) {
  if (gone.empty()) return;
  wire::Writer f(wire::kDestroyWindow, 0);
  for (HWND h : gone) f.U64(HwndNumber(h));
  Send(f);
}
void UnpublishWindow(HWND hwnd) { UnpublishWindows({hwnd}); }

void CollectTree(HWND hwnd, std::vector<HWND>* out) {
  out->push_back(hwnd);
  std::vector<HWND> kids;
  {
    std::lock_guard lock(Mu());
    if (auto w = FindWindowLocked(hwnd)) kids = w->children;
  }
  for (HWND k : kids) CollectTree(k, out);
}

}  // namespace

void PublishWindow(Window& w) {
  wire::Writer f(wire::kUpdateWindow, 0);
  f.U64(HwndNumber(w.hwnd)).Str(w.title).U32(w.style).U64(HwndNumber(w.parent)).U64(HwndNumber(w.owner));
  f.U8(Visible(w) ? 1 : 0).U32(static_cast<std::uint32_t>(w.showState));
  {
    // The broker has this state already.
    std::lock_guard lock(Mu());
    if (w.published == f.Frame()) return;
    w.published = f.Frame();
  }
  Send(f);
}

void ThreadEnding(DWORD tid) {
  std::vector<HWND> gone;
  std::vector<std::shared_ptr<Sent>> fromElsewhere;  // sent by other processes, not run
  {
    std::lock_guard lock(Mu());
    for (auto& [h, w] : WindowsLocked())
      if (w->tid == tid) gone.push_back(w->hwnd);
    for (HWND h : gone) UnlinkLocked(h);
    if (auto ts = FindThreadLocked(tid)) {
      ts->alive = false;
      // Senders waiting for this thread fail: those of this process here,
      // those of other processes below (with the lock free).
      for (auto& s : ts->sent) {
        if (s->remote) {
          fromElsewhere.push_back(s);
          continue;
        }
        s->done = true;
        s->failed = true;
        if (s->sender) Wake(*s->sender);
      }
      ts->sent.clear();
      ForgetThreadLocked(tid);
    }
  }
  UnpublishWindows(gone);
  // A sender in another process hears that the window has gone, as one
  // whose message comes after the window went (it waited for good before);
  // what the message handed over is let go.
  for (const auto& s : fromElsewhere) {
    DropUnrun(s->wire);
    AnswerIncoming(s, wire::kNotFound, 0, {});
  }
}

void ResetLocalState() {
  std::lock_guard lock(Mu());
  WindowsLocked().clear();
  TheClasses().list.clear();
  ForgetThreadsLocked();
  ForgetAnswersLocked();
}

}  // namespace detail

using namespace detail;

void SetWindowModel(HWND hwnd, std::shared_ptr<WindowModel> model) {
  std::lock_guard lock(Mu());
  if (auto w = FindWindowLocked(hwnd)) w->model = std::move(model);
}

WindowModel* GetWindowModel(HWND hwnd) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  return w ? w->model.get() : nullptr;
}

void SetWindowHooks(WindowCreatedHook created, WindowDestroyedHook destroyed) {
  std::lock_guard lock(Mu());
  TheHooks().created = std::move(created);
  TheHooks().destroyed = std::move(destroyed);
}

void SetWindowReadyHook(WindowReadyHook ready) {
  std::lock_guard lock(Mu());
  TheHooks().ready = std::move(ready);
}

void SetShowStateHook(ShowStateHook hook) {
  std::lock_guard lock(Mu());
  TheHooks().showState = std::move(hook);
}

void SetForegroundHook(ForegroundHook hook) {
  std::lock_guard lock(Mu());
  TheHooks().foreground = std::move(hook);
}

void SetDefWindowProcHook(DefWindowProcHook hook) {
  std::lock_guard lock(Mu());
  TheHooks().def = std::move(hook);
}

int GetShowState(HWND hwnd) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  return w ? w->showState : SW_HIDE;
}

void ResetForTests() {
  CloseConnection();
  ResetLocalState();
  ForgetRejoiningWatches();
}

bool AnnounceTimeChange() {
  wire::Writer f(wire::kTimeChanged, detail::NewRequestId());
  return detail::Call(f).has_value();
}

}  // namespace tqv::session

using namespace tqv::session;
using namespace tqv::session::detail;
namespace wire = tqv::session::wire;

ATOM RegisterClassExA(const WNDCLASSEXA* wc) {
  if (wc == nullptr || wc->lpszClassName == nullptr || wc->cbWndExtra < 0 || wc->cbClsExtra < 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  std::lock_guard lock(Mu());
  if (FindClassLocked(wc->lpszClassName)) {
    SetLastError(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  auto c = std::make_shared<WindowClass>();
  c->name = IS_INTRESOURCE(wc->lpszClassName) ? UpperKey(wc->lpszClassName) : std::string(wc->lpszClassName);
  c->wc = *wc;
  if (wc->lpszMenuName != nullptr && !IS_INTRESOURCE(wc->lpszMenuName)) {
    c->menuName = wc->lpszMenuName;
  }
  c->wc.lpszClassName = nullptr;
  c->atom = TheClasses().nextAtom++;
  TheClasses().list.push_back(c);
  return c->atom;
}

ATOM RegisterClassA(const WNDCLASSA* wc) {
  if (wc == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  WNDCLASSEXA ex;
  ex.style = wc->style;
  ex.lpfnWndProc = wc->lpfnWndProc;
  ex.cbClsExtra = wc->cbClsExtra;
  ex.cbWndExtra = wc->cbWndExtra;
  ex.hInstance = wc->hInstance;
  ex.hIcon = wc->hIcon;
  ex.hCursor = wc->hCursor;
  ex.hbrBackground = wc->hbrBackground;
  ex.lpszMenuName = wc->lpszMenuName;
  ex.lpszClassName = wc->lpszClassName;
  return RegisterClassExA(&ex);
}

bool tqv::session::EnsureClassRegistered(const WNDCLASSA& wc) {
  return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

BOOL UnregisterClassA(LPCSTR className, HINSTANCE) {
  std::lock_guard lock(Mu());
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (c->windows > 0) {
    SetLastError(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  std::erase(TheClasses().list, c);
  return TRUE;
}

BOOL GetClassInfoA(HINSTANCE, LPCSTR className, WNDCLASSA* out) {
  std::lock_guard lock(Mu());
  auto c = FindClassLocked(className);
  if (!c) {
    SetLastError(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  if (out) {
    out->style = c->wc.style;
    out->lpfnWndProc = c->wc.lpfnWndProc;
    out->cbClsExtra = c->wc.cbClsExtra;
    out->cbWndExtra = c->wc.cbWndExtra;
    out->hInstance = c->wc.hInstance;
    out->hIcon = c->wc.hIcon;
    out->hCursor = c->wc.hCursor;
    out->hbrBackground = c->wc.hbrBackground;
    out->lpszMenuName = c->menuName.empty() ? c->wc.lpszMenuName : c->menuName.c_str();
    out->lpszClassName = c->name.c_str();
  }
  return TRUE;
}

int GetClassNameA(HWND hwnd, LPSTR buffer, int size) {
  std::string name;
  if (auto w = LocalWindow(hwnd)) {
    name = w->cls->name;
  } else {
    WindowInfo wi;
    if (!QueryWindow(hwnd, &wi)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    name = wi.className;
  }
  if (buffer == nullptr || size <= 0) return 0;
  int n = std::min<int>(static_cast<int>(name.size()), size - 1);
  std::memcpy(buffer, name.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                     int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  constexpr DWORD kErrorTlwWithChild = 1406;
  std::shared_ptr<WindowClass> cls;
  bool messageOnly = parent == HWND_MESSAGE;
  HWND realParent = nullptr;
  HWND owner = nullptr;
  {
    std::lock_guard lock(Mu());
    cls = className != nullptr ? FindClassLocked(className) : nullptr;
    if (!cls) {
      SetLastError(ERROR_CANNOT_FIND_WND_CLASS);
      return nullptr;
    }
    if (!messageOnly && parent != nullptr) {
      auto p = FindWindowLocked(parent);
      if (!p && (style & WS_CHILD)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return nullptr;
      }
      if (style & WS_CHILD) {
        realParent = parent;
      } else {
        // As on Windows, a window given a child as its owner is owned by the
        // child's top-level window (and so goes with it).
        for (auto o = p; o; o = o->parent != nullptr ? FindWindowLocked(o->parent) : nullptr) owner = o->hwnd;
        if (!p) owner = parent;
      }
    } else if ((style & WS_CHILD) && !messageOnly) {
      SetLastError(kErrorTlwWithChild);
      return nullptr;
    }
  }
  if (owner != nullptr && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  std::string title = windowName != nullptr && !IS_INTRESOURCE(windowName) ? windowName : "";
  // Every window takes a handle the session set aside for this process and
  // is in this process's table before the session hears of it: a message
  // for it that comes as soon as others can find it (a DDE initiate to a
  // server's main window found by its class) finds it here and waits in its
  // thread's queue, as on the desktop. A child window is announced without
  // waiting; any other window waits until the session has taken it in, so
  // that the session knows it once it is made.
  const std::uint64_t handle = TakeReservedHandle();
  if (handle == 0) {
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return nullptr;
  }
  const HWND hwnd = HwndFromNumber(handle);
  auto w = std::make_shared<Window>();
  w->hwnd = hwnd;
  w->tid = GetCurrentThreadId();
  w->cls = cls;
  w->proc = ProcedureOrDefault(cls->wc.lpfnWndProc);
  w->title = title;
  w->style = style & ~WS_VISIBLE;
  w->exStyle = exStyle;
  w->parent = realParent;
  w->owner = owner;
  w->id = (style & WS_CHILD) ? static_cast<LONG_PTR>(reinterpret_cast<std::uintptr_t>(menu)) : 0;
  w->instance = instance;
  w->extra.assign(static_cast<std::size_t>(cls->wc.cbWndExtra), 0);
  w->messageOnly = messageOnly;
  WindowCreatedHook created;
  {
    std::lock_guard lock(Mu());
    CurrentThreadLocked();
    WindowsLocked()[reinterpret_cast<std::uintptr_t>(hwnd)] = w;
    cls->windows++;
    if (realParent != nullptr) {
      if (auto p = FindWindowLocked(realParent)) p->children.push_back(hwnd);
    }
    created = TheHooks().created;
  }
  wire::Writer f(wire::kCreateReserved, 0);
  f.U32(GetCurrentThreadId()).Str(cls->name).Str(title).U32(style & ~WS_VISIBLE);
  f.U64(HwndNumber(realParent)).U64(HwndNumber(owner)).U8(0).U8(messageOnly ? 1 : 0);
  f.U64(handle);
  if (!AnnounceReserved(f, realParent == nullptr)) {
    {
      std::lock_guard lock(Mu());
      UnlinkLocked(hwnd);
    }
    UnpublishWindow(hwnd);
    SetLastError(ERROR_NOT_ENOUGH_QUOTA);
    return nullptr;
  }
  CREATESTRUCTA cs;
  cs.lpCreateParams = param;
  cs.hInstance = instance;
  cs.hMenu = menu;
  cs.hwndParent = messageOnly ? HWND_MESSAGE : parent;
  cs.cx = width;
  cs.cy = height;
  cs.x = x;
  cs.y = y;
  cs.style = static_cast<LONG>(style);
  cs.lpszName = windowName;
  cs.lpszClass = className;
  cs.dwExStyle = exStyle;
  if (created) created(hwnd, cs);
  if (!SendMessageA(hwnd, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    // Refused before it was created: only WM_NCDESTROY follows.
    {
      std::lock_guard lock(Mu());
      w->destroying = true;
    }
    SendMessageA(hwnd, WM_NCDESTROY, 0, 0);
    {
      std::lock_guard lock(Mu());
      UnlinkLocked(hwnd);
    }
    UnpublishWindow(hwnd);
    return nullptr;
  }
  if (SendMessageA(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    DestroyWindow(hwnd);
    return nullptr;
  }
  if (!IsWindow(hwnd)) return nullptr;
  WindowReadyHook ready;
  {
    std::lock_guard lock(Mu());
    ready = TheHooks().ready;
  }
  if (ready) ready(hwnd);
  if (!IsWindow(hwnd)) return nullptr;
  if (style & WS_VISIBLE) {
    ShowWindow(hwnd, SW_SHOW);
  }
  return hwnd;
}

BOOL DestroyWindow(HWND hwnd) {
  auto w = LocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (w->tid != GetCurrentThreadId()) {
    SetLastError(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  {
    std::lock_guard lock(Mu());
    if (w->destroying) return TRUE;
    w->destroying = true;
    PassActivationLocked(*w);
  }
  // Owned windows go first.
  std::vector<HWND> owned;
  {
    std::lock_guard lock(Mu());
    for (auto& [h, o] : WindowsLocked())
      if (o->owner == hwnd && !o->destroying) owned.push_back(o->hwnd);
  }
  for (HWND o : owned) DestroyWindow(o);
  if (w->style & WS_VISIBLE) {
    std::lock_guard lock(Mu());
    w->style &= ~WS_VISIBLE;
  }
  std::vector<HWND> tree;
  CollectTree(hwnd, &tree);
  for (HWND h : tree) {
    if (auto t = LocalWindow(h)) {
      {
        std::lock_guard lock(Mu());
        t->destroying = true;
      }
      SendMessageA(h, WM_DESTROY, 0, 0);
    }
  }
  WindowDestroyedHook destroyed;
  {
    std::lock_guard lock(Mu());
    destroyed = TheHooks().destroyed;
  }
  std::vector<HWND> unlinked;
  for (auto it = tree.rbegin(); it != tree.rend(); ++it) {
    if (!LocalWindow(*it)) continue;
    SendMessageA(*it, WM_NCDESTROY, 0, 0);
    std::shared_ptr<Window> gone;
    {
      std::lock_guard lock(Mu());
      gone = UnlinkLocked(*it);
    }
    unlinked.push_back(*it);
    if (destroyed) destroyed(*it);
  }
  // The broker hears of the whole tree at once, before the call returns.
  UnpublishWindows(unlinked);
  return TRUE;
}

LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  return proc != nullptr ? proc(hwnd, msg, wParam, lParam) : 0;
}

namespace {

void SetTitle(HWND hwnd, const char* text) {
  std::shared_ptr<Window> w;
  {
    std::lock_guard lock(Mu());
    w = FindWindowLocked(hwnd);
    if (!w) return;
    w->title = text != nullptr ? text : "";
  }
  PublishWindow(*w);
}

}  // namespace

LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  DefWindowProcHook hook;
  {
    std::lock_guard lock(Mu());
    hook = TheHooks().def;
  }
  LRESULT result = 0;
  if (hook && hook(hwnd, msg, wParam, lParam, &result)) return result;
  switch (msg) {
    case WM_NCCREATE:
      return TRUE;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_SETTEXT:
      SetTitle(hwnd, reinterpret_cast<const char*>(lParam));
      return TRUE;
    case WM_GETTEXT: {
      auto w = LocalWindow(hwnd);
      if (!w || wParam == 0 || lParam == 0) return 0;
      std::string t;
      {
        std::lock_guard lock(Mu());
        t = w->title;
      }
      std::size_t n = std::min<std::size_t>(t.size(), wParam - 1);
      std::memcpy(reinterpret_cast<char*>(lParam), t.data(), n);
      reinterpret_cast<char*>(lParam)[n] = '\0';
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: {
      auto w = LocalWindow(hwnd);
      if (!w) return 0;
      std::lock_guard lock(Mu());
      return static_cast<LRESULT>(w->title.size());
    }
    case WM_QUERYENDSESSION:
      return TRUE;
    default:
      return 0;
  }
}

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_WNDPROC:
      return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
      return reinterpret_cast<LONG_PTR>(w->parent != nullptr ? w->parent : w->owner);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return static_cast<LONG_PTR>(w->style);
    case GWL_EXSTYLE:
      return static_cast<LONG_PTR>(w->exStyle);
    case GWLP_USERDATA:
      return w->userData;
    default:
      break;
  }
  if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
    SetLastError(ERROR_INVALID_INDEX);
    return 0;
  }
  LONG_PTR v;
  std::memcpy(&v, w->extra.data() + index, sizeof v);
  return v;
}

namespace {

// Stores a window long in its field, converted to the field's type; returns
// the value it had, converted back.
template <class T>
LONG_PTR ExchangeLong(T& field, LONG_PTR value) {
  if constexpr (std::is_pointer_v<T>) {
    return reinterpret_cast<LONG_PTR>(std::exchange(field, reinterpret_cast<T>(value)));
  } else {
    return static_cast<LONG_PTR>(std::exchange(field, static_cast<T>(value)));
  }
}

}  // namespace

LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value) {
  std::shared_ptr<Window> w;
  LONG_PTR old = 0;
  bool publish = false;
  {
    std::lock_guard lock(Mu());
    w = FindWindowLocked(hwnd);
    if (!w) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    switch (index) {
      case GWLP_WNDPROC:
        return ExchangeLong(w->proc, reinterpret_cast<LONG_PTR>(ProcedureOrDefault(reinterpret_cast<WNDPROC>(value))));
      case GWLP_HINSTANCE: return ExchangeLong(w->instance, value);
      case GWLP_ID: return ExchangeLong(w->id, value);
      case GWL_STYLE:
        old = ExchangeLong(w->style, value);
        publish = true;
        break;
      case GWL_EXSTYLE: return ExchangeLong(w->exStyle, value);
      case GWLP_USERDATA: return ExchangeLong(w->userData, value);
      case GWLP_HWNDPARENT:
        if (w->parent == nullptr) {
          old = ExchangeLong(w->owner, value);
          publish = true;
        }
        break;
      default:
        if (index < 0 || static_cast<std::size_t>(index) + sizeof(LONG_PTR) > w->extra.size()) {
          SetLastError(ERROR_INVALID_INDEX);
          return 0;
        }
        std::memcpy(&old, w->extra.data() + index, sizeof old);
        std::memcpy(w->extra.data() + index, &value, sizeof value);
        return old;
    }
  }
  if (publish) PublishWindow(*w);
  return old;
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text) {
  if (!LocalWindow(hwnd)) {
    SetLastError(IsWindow(hwnd) ? ERROR_ACCESS_DENIED : ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return SendMessageA(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)) ? TRUE : FALSE;
}

namespace {

// The window is asked for its text (WM_GETTEXT): its own thread's, or one
// that keeps its text itself.
bool AskedForText(const std::shared_ptr<Window>& w) {
  if (!w) return false;
  if (w->tid == GetCurrentThreadId()) return true;
  std::lock_guard lock(Mu());
  return w->keepsText;
}

}  // namespace

void tqv::session::AskWindowForText(HWND hwnd) {
  std::lock_guard lock(Mu());
  if (auto w = FindWindowLocked(hwnd)) w->keepsText = true;
}

int GetWindowTextA(HWND hwnd, LPSTR buffer, int size) {
  if (buffer == nullptr || size <= 0) return 0;
  auto w = LocalWindow(hwnd);
  if (AskedForText(w)) {
    return static_cast<int>(SendMessageA(hwnd, WM_GETTEXT, static_cast<WPARAM>(size), reinterpret_cast<LPARAM>(buffer)));
  }
  std::string title;
  if (w) {
    std::lock_guard lock(Mu());
    title = w->title;
  } else {
    WindowInfo wi;
    if (!QueryWindow(hwnd, &wi)) {
      SetLastError(ERROR_INVALID_WINDOW_HANDLE);
      buffer[0] = '\0';
      return 0;
    }
    title = wi.title;
  }
  int n = std::min<int>(static_cast<int>(title.size()), size - 1);
  std::memcpy(buffer, title.data(), static_cast<std::size_t>(n));
  buffer[n] = '\0';
  return n;
}

int GetWindowTextLengthA(HWND hwnd) {
  auto w = LocalWindow(hwnd);
  if (AskedForText(w)) return static_cast<int>(SendMessageA(hwnd, WM_GETTEXTLENGTH, 0, 0));
  if (w) {
    std::lock_guard lock(Mu());
    return static_cast<int>(w->title.size());
  }
  WindowInfo wi;
  if (!QueryWindow(hwnd, &wi)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return static_cast<int>(wi.title.size());
}

BOOL ShowWindow(HWND hwnd, int cmdShow) {
  std::shared_ptr<Window> w = LocalWindow(hwnd);
  if (!w) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  bool was;
  bool now = cmdShow != SW_HIDE;
  DWORD oldStyle;
  ShowStateHook showState;
  {
    std::lock_guard lock(Mu());
    showState = TheHooks().showState;
    oldStyle = w->style;
    was = (w->style & WS_VISIBLE) != 0;
    if (now) w->style |= WS_VISIBLE;
    else w->style &= ~WS_VISIBLE;
    if (!now) PassActivationLocked(*w);
    w->showState = cmdShow;
    if (cmdShow == SW_SHOWMINIMIZED || cmdShow == SW_MINIMIZE || cmdShow == SW_SHOWMINNOACTIVE) {
      w->style = (w->style | WS_MINIMIZE) & ~WS_MAXIMIZE;
    } else if (cmdShow == SW_SHOWMAXIMIZED) {
      w->style = (w->style | WS_MAXIMIZE) & ~WS_MINIMIZE;
    } else if (cmdShow == SW_RESTORE || cmdShow == SW_SHOWNORMAL) {
      w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
    }
  }
  if (was != now) SendMessageA(hwnd, WM_SHOWWINDOW, now ? TRUE : FALSE, 0);
  DWORD newStyle;
  {
    std::lock_guard lock(Mu());
    newStyle = w->style;
  }
  if (showState && ((oldStyle ^ newStyle) & (WS_MINIMIZE | WS_MAXIMIZE))) showState(hwnd, oldStyle);
  PublishWindow(*w);
  return was ? TRUE : FALSE;
}

BOOL IsWindowVisible(HWND hwnd) {
  std::unique_lock lock(Mu());
  auto w = FindWindowLocked(hwnd);
  if (w) {
    for (auto p = w; p; p = p->parent ? FindWindowLocked(p->parent) : nullptr)
      if (!(p->style & WS_VISIBLE)) return FALSE;
    return TRUE;
  }
  lock.unlock();
  WindowInfo wi;
  return QueryWindow(hwnd, &wi) && wi.visible ? TRUE : FALSE;
}

BOOL IsChild(HWND parent, HWND hwnd) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  while (w && w->parent != nullptr) {
    if (w->parent == parent) return TRUE;
    w = FindWindowLocked(w->parent);
  }
  return FALSE;
}

HWND GetParent(HWND hwnd) {
  {
    std::lock_guard lock(Mu());
    if (auto w = FindWindowLocked(hwnd)) {
      // Windows gives the owner of a top-level window as its parent.
      return w->parent != nullptr ? w->parent : w->owner;
    }
  }
  WindowInfo wi;
  if (!QueryWindow(hwnd, &wi)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return wi.parent != nullptr ? wi.parent : wi.owner;
}

HWND GetAncestorRoot(HWND hwnd) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  if (!w) return nullptr;
  while (w->parent != nullptr) {
    auto p = FindWindowLocked(w->parent);
    if (!p) break;
    w = p;
  }
  return w->hwnd;
}

HWND GetWindowOwner(HWND hwnd) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  return w ? w->owner : nullptr;
}

HWND GetDesktopWindow() { return HwndFromNumber(0x10010); }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
  auto w = LocalWindow(hwnd);
  if (!w) return FALSE;
  bool wasDisabled;
  {
    std::lock_guard lock(Mu());
    wasDisabled = (w->style & WS_DISABLED) != 0;
    if (enable) w->style &= ~WS_DISABLED;
    else w->style |= WS_DISABLED;
  }
  if (wasDisabled == static_cast<bool>(enable)) SendMessageA(hwnd, WM_ENABLE, enable ? TRUE : FALSE, 0);
  PublishWindow(*w);
  return wasDisabled ? TRUE : FALSE;
}

BOOL IsWindowEnabled(HWND hwnd) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  return w && !(w->style & WS_DISABLED) ? TRUE : FALSE;
}

std::vector<HWND> ChildWindows(HWND parent) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(parent);
  return w ? w->children : std::vector<HWND>{};
}

HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName) {
  wire::Writer f(wire::kFindWindow, NewRequestId());
  std::string cls;
  if (className != nullptr) {
    if (IS_INTRESOURCE(className)) {
      std::lock_guard lock(Mu());
      auto c = FindClassLocked(className);
      cls = c ? c->name : UpperKey(className);
    } else {
      cls = className;
    }
  }
  f.U8(className != nullptr ? 1 : 0).Str(cls);
  f.U8(windowName != nullptr ? 1 : 0).Str(windowName != nullptr ? windowName : "");
  f.U64(HwndNumber(parent)).U64(HwndNumber(childAfter));
  auto reply = Call(f);
  if (!reply) return nullptr;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return nullptr;
  }
  return HwndFromNumber(r.U64());
}

HWND FindWindowA(LPCSTR className, LPCSTR windowName) {
  return FindWindowExA(nullptr, nullptr, className, windowName);
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam) {
  if (proc == nullptr) return FALSE;
  for (const WindowInfo& w : ListWindows(true))
    if (!proc(w.hwnd, lParam)) break;
  return TRUE;
}

namespace {

// The foreground request (wire::kForegroundPerson, kForegroundProbe): the
// broker's answer.
std::uint32_t AskForeground(HWND hwnd, std::uint8_t flags) {
  wire::Writer f(wire::kSetForeground, NewRequestId());
  f.U64(HwndNumber(hwnd)).U8(flags);
  auto reply = Call(f);
  if (!reply) return wire::kNotFound;
  wire::Reader r(*reply);
  return r.U32();
}

BOOL BringForward(HWND hwnd, std::uint8_t flags) {
  if (AskForeground(hwnd, flags) != wire::kOk) return FALSE;
  // A window of this process: its top-level window becomes its thread's
  // active window, which stays so while another process has the foreground.
  ForegroundHook told;
  HWND root = nullptr;
  {
    std::lock_guard lock(Mu());
    auto w = FindWindowLocked(hwnd);
    while (w && w->parent != nullptr) {
      auto p = FindWindowLocked(w->parent);
      if (!p) break;
      w = p;
    }
    if (w) {
      if (auto ts = FindThreadLocked(w->tid)) ts->active = w->hwnd;
      root = w->hwnd;
      told = TheHooks().foreground;
    }
  }
  if (told && root) told(root);
  return TRUE;
}

}  // namespace

BOOL SetForegroundWindow(HWND hwnd) { return BringForward(hwnd, 0); }

BOOL tqv::session::PersonActivates(HWND hwnd) { return BringForward(hwnd, wire::kForegroundPerson); }

// Only the broker's refusal holds a window back (a window the session does
// not know takes the keys as before).
bool tqv::session::MayComeForward(HWND hwnd) { return AskForeground(hwnd, wire::kForegroundProbe) != wire::kDenied; }

HWND GetForegroundWindow() {
  wire::Writer f(wire::kGetForeground, NewRequestId());
  auto reply = Call(f);
  if (!reply) return nullptr;
  wire::Reader r(*reply);
  r.U32();
  return HwndFromNumber(r.U64());
}

HWND SetActiveWindow(HWND hwnd) {
  HWND before = GetActiveWindow();
  if (!SetForegroundWindow(hwnd)) return nullptr;
  return before;
}

HWND GetActiveWindow() {
  {
    std::lock_guard lock(Mu());
    auto ts = FindThreadLocked(GetCurrentThreadId());
    auto w = ts && ts->active ? FindWindowLocked(ts->active) : nullptr;
    if (w && w->tid == ts->tid && !w->destroying) return w->hwnd;
  }
  HWND fg = GetForegroundWindow();
  auto w = LocalWindow(fg);
  return w && w->tid == GetCurrentThreadId() ? fg : nullptr;
}

BOOL BringWindowToTop(HWND hwnd) { return SetForegroundWindow(hwnd); }

UINT RegisterWindowMessageA(LPCSTR name) {
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  wire::Writer f(wire::kRegisterName, NewRequestId());
  f.Str(name);
  auto reply = Call(f);
  if (!reply) return 0;
  wire::Reader r(*reply);
  if (r.U32() != wire::kOk) return 0;
  return r.U32();
}

BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  if (!w || name == nullptr) return FALSE;
  w->props[UpperKey(name)] = data;
  return TRUE;
}

HANDLE GetPropA(HWND hwnd, LPCSTR name) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  if (!w || name == nullptr) return nullptr;
  auto it = w->props.find(UpperKey(name));
  return it == w->props.end() ? nullptr : it->second;
}

HANDLE RemovePropA(HWND hwnd, LPCSTR name) {
  std::lock_guard lock(Mu());
  auto w = FindWindowLocked(hwnd);
  if (!w || name == nullptr) return nullptr;
  auto it = w->props.find(UpperKey(name));
  if (it == w->props.end()) return nullptr;
  HANDLE h = it->second;
  w->props.erase(it);
  return h;
}
