// Owners of dialogs: the owner of a dialog given none, and the dialog a
// disabled owner hands the person's activation on to.
#include "platform/ui/ownership.h"

#include "platform/session/call_window.h"
#include "platform/session/window_lookup.h"
#include "platform/ui/model.h"

namespace tqv::ui::detail {
namespace {

// A top-level window a person can work in now: shown, enabled, with a
// caption (not a splash, menu, dropped list or tool tip).
bool Workable(HWND h) {
  if (!h || !IsWindow(h) || !IsWindowVisible(h) || !IsWindowEnabled(h)) return false;
  const DWORD style = StyleOf(h);
  return !(style & WS_CHILD) && (style & WS_CAPTION) == WS_CAPTION;
}

// Of the windows, the one in front (the toolkit's order of top-level windows).
HWND FrontMost(const std::vector<HWND>& windows) {
  HWND best = nullptr;
  double bestZ = 0;
  for (HWND h : windows) {
    UiWindow* m = Model(h);
    if (!m) continue;
    if (!best || m->z > bestZ) {
      best = h;
      bestZ = m->z;
    }
  }
  return best;
}

bool OwnedBy(HWND h, HWND owner) {
  HWND o = GetWindow(h, GW_OWNER);
  for (int depth = 0; o && depth < 64; ++depth, o = GetWindow(o, GW_OWNER)) {
    if (o == owner) return true;
  }
  return false;
}

// The window of another process that the call this thread serves was
// made for (tqv::session::CallerWindow), when a person can work in it
// (shown, enabled, with a caption); null otherwise. Never whatever window
// happens to be in front: a program's own main window has no owner.
HWND CallersWindow() {
  HWND caller = tqv::session::CallerWindow();
  tqv::session::WindowInfo info;
  if (!caller || !tqv::session::QueryWindow(caller, &info)) return nullptr;
  if (info.processId == GetCurrentProcessId() || !info.visible) return nullptr;
  const DWORD style = info.style;
  if ((style & (WS_CHILD | WS_DISABLED)) || (style & WS_CAPTION) != WS_CAPTION) return nullptr;
  return caller;
}

}  // namespace

HWND DefaultDialogOwner() {
  HWND active = GetActiveWindow();
  if (!active) {
    // A thread that shows nothing of its own (a server showing a dialog for
    // its caller): the window the call it serves was made for.
    for (HWND h : ThreadWindows())
      if (Workable(h)) return nullptr;
    return CallersWindow();
  }
  if (Workable(active)) return active;
  // The active window is disabled by a dialog of its own: that dialog.
  return EnabledPopupOf(GetAncestorRoot(active));
}

HWND EnabledPopupOf(HWND owner) {
  if (!owner) return nullptr;
  std::vector<HWND> owned;
  for (HWND h : ThreadWindows())
    if (h != owner && Workable(h) && OwnedBy(h, owner)) owned.push_back(h);
  return FrontMost(owned);
}

}  // namespace tqv::ui::detail
