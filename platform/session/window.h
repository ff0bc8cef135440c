#pragma once
// The window core: window classes with window procedures, windows whose
// handles are unique across the session, their texts, show state, parents
// and owners, and the search over the top-level windows of every process of
// the session. No drawing here: the user-interface toolkit keeps its own
// per-window model through the extension points at the end of this file.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/session/messages.h"
#include "platform/session/queue.h"
#include "platform/session/window_lookup.h"

ATOM RegisterClassA(const WNDCLASSA* wc);
ATOM RegisterClassExA(const WNDCLASSEXA* wc);
BOOL UnregisterClassA(LPCSTR className, HINSTANCE instance);
BOOL GetClassInfoA(HINSTANCE instance, LPCSTR className, WNDCLASSA* out);
// The class name of a window (any process of the session).
int GetClassNameA(HWND hwnd, LPSTR buffer, int size);

HWND CreateWindowExA(DWORD exStyle, LPCSTR className, LPCSTR windowName, DWORD style, int x, int y,
                     int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param);
inline HWND CreateWindowA(LPCSTR className, LPCSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, void* param) {
  return CreateWindowExA(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
// Sends WM_DESTROY to the window and then its children, WM_NCDESTROY to the
// children and then the window; owned windows go first. Only the window's
// own thread may destroy it.
BOOL DestroyWindow(HWND hwnd);
LRESULT DefWindowProcA(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
LRESULT CallWindowProcA(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);

LONG_PTR GetWindowLongPtrA(HWND hwnd, int index);
LONG_PTR SetWindowLongPtrA(HWND hwnd, int index, LONG_PTR value);
inline LONG GetWindowLongA(HWND hwnd, int index) { return static_cast<LONG>(GetWindowLongPtrA(hwnd, index)); }
inline LONG SetWindowLongA(HWND hwnd, int index, LONG value) {
  return static_cast<LONG>(SetWindowLongPtrA(hwnd, index, value));
}

BOOL SetWindowTextA(HWND hwnd, LPCSTR text);
// Own windows answer WM_GETTEXT, and so do windows of other threads of the
// process that keep their text themselves (tqv::session::AskWindowForText);
// other windows of the process, and every window of another process, give
// the text last set (WM_SETTEXT).
int GetWindowTextA(HWND hwnd, LPSTR buffer, int size);
int GetWindowTextLengthA(HWND hwnd);

// Records the show state; returns whether the window was visible before.
BOOL ShowWindow(HWND hwnd, int cmdShow);
BOOL IsWindowVisible(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);
HWND GetParent(HWND hwnd);
HWND GetAncestorRoot(HWND hwnd);
HWND GetWindowOwner(HWND hwnd);
HWND GetDesktopWindow();
BOOL EnableWindow(HWND hwnd, BOOL enable);
BOOL IsWindowEnabled(HWND hwnd);
// Children of a window of this process, in creation order.
std::vector<HWND> ChildWindows(HWND parent);

// Top-level windows of the whole session. A null class or title matches any.
HWND FindWindowA(LPCSTR className, LPCSTR windowName);
HWND FindWindowExA(HWND parent, HWND childAfter, LPCSTR className, LPCSTR windowName);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM lParam);

// The foreground window is recorded in the session (there is no screen).
// A request for a window of another process moves it only as the desktop
// lets it (foreground_rights.h): otherwise the window is only marked (its
// caption or task bar entry asks for attention) and FALSE is returned.
BOOL SetForegroundWindow(HWND hwnd);
// Hands this process's right to move the foreground on to the process
// (ASFW_ANY: to any), as the desktop lets the process with the keys do:
// until the person's next input that process may bring a window of another
// process to the front with the keys. FALSE when this process has no such
// right to hand on.
inline constexpr DWORD ASFW_ANY = static_cast<DWORD>(-1);
BOOL AllowSetForegroundWindow(DWORD processId);
HWND GetForegroundWindow();
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
BOOL BringWindowToTop(HWND hwnd);

// Message numbers 0xC000..0xFFFF shared by all processes of the session.
UINT RegisterWindowMessageA(LPCSTR name);

// Window properties (process-local windows).
BOOL SetPropA(HWND hwnd, LPCSTR name, HANDLE data);
HANDLE GetPropA(HWND hwnd, LPCSTR name);
HANDLE RemovePropA(HWND hwnd, LPCSTR name);

namespace tqv::session {

// Registers wc unless a class of its name is there already (a library that
// registers its classes when first used, or again after the window core was
// reset); true when the class is there afterwards.
bool EnsureClassRegistered(const WNDCLASSA& wc);

// Extension points for the user-interface toolkit.
// A per-window model owned by the window; destroyed after WM_NCDESTROY.
struct WindowModel {
  virtual ~WindowModel() = default;
};
void SetWindowModel(HWND hwnd, std::shared_ptr<WindowModel> model);
WindowModel* GetWindowModel(HWND hwnd);
template <class T>
T* GetWindowModelAs(HWND hwnd) {
  return dynamic_cast<T*>(GetWindowModel(hwnd));
}
// Called on the creating thread after the window exists and before
// WM_NCCREATE, and after WM_NCDESTROY.
using WindowCreatedHook = std::function<void(HWND, const CREATESTRUCTA&)>;
using WindowDestroyedHook = std::function<void(HWND)>;
void SetWindowHooks(WindowCreatedHook created, WindowDestroyedHook destroyed);
// Called after WM_CREATE succeeded and before WS_VISIBLE shows the window
// (the toolkit sends the first WM_SIZE and WM_MOVE there).
using WindowReadyHook = std::function<void(HWND)>;
void SetWindowReadyHook(WindowReadyHook ready);
// Consulted first by DefWindowProcA; returns true when it handled the message.
using DefWindowProcHook = std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT*)>;
void SetDefWindowProcHook(DefWindowProcHook hook);
// The recorded show state of a window of this process (SW_*).
int GetShowState(HWND hwnd);
// The window keeps its text itself and answers WM_GETTEXT and
// WM_GETTEXTLENGTH from it (an edit control, whose text changes at every
// key): GetWindowTextA from another thread of the process sends it those,
// rather than taking the text last set. Other processes see the text last
// set; they ask the window with WM_GETTEXT.
void AskWindowForText(HWND hwnd);

}  // namespace tqv::session
