// The active caption follows the session's activation (activation.h).
#include "platform/ui/activation.h"

#include <algorithm>
#include <map>
#include <mutex>

#include "platform/ui/display_bridge.h"
#include "platform/ui/model.h"
#include "platform/ui/ownership.h"

namespace tqv::ui::detail {
namespace {

// The windows whose captions are drawn active, with their threads. Each
// thread changes its own entries; other threads of the process read them.
struct DrawnActiveWindows {
  std::mutex mu;
  std::map<HWND, DWORD> windows;
};
DrawnActiveWindows& Drawn() {
  static DrawnActiveWindows* d = new DrawnActiveWindows;
  return *d;
}

bool TopLevel(HWND h) { return IsWindow(h) && !(StyleOf(h) & WS_CHILD); }

// The calling thread's windows: `active` (a top-level window of this
// thread, or null) is the active one. The windows that lose the activation
// hear of it before the one that gains it.
void Follow(HWND active) {
  HWND before = nullptr;
  const HWND focus = GetFocus();
  bool focusWent = false;
  for (HWND h : ThreadWindows()) {
    if (h == active || !TopLevel(h) || !DrawnActive(h)) continue;
    before = h;
    focusWent = focusWent || (focus && GetAncestorRoot(focus) == h);
    SendMessageA(h, WM_NCACTIVATE, FALSE, 0);
    if (IsWindow(h)) SendMessageA(h, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(active));
  }
  // On the display the keys went to a window of another thread or program:
  // the control that had them is told it lost them (its caret goes, its
  // selection is drawn as without the keys), as on the desktop; the window
  // activated again gives them back there (FocusActivated).
  if (!active && focusWent && GetFocus() == focus && DisplayActive()) SetFocus(nullptr);
  if (!active || !TopLevel(active) || DrawnActive(active)) return;
  SendMessageA(active, WM_NCACTIVATE, TRUE, 0);
  if (IsWindow(active)) {
    SendMessageA(active, WM_ACTIVATE, MAKEWPARAM(WA_ACTIVE, IsIconic(active) ? 1 : 0), reinterpret_cast<LPARAM>(before));
  }
  // The window of another process it is shown for is no longer active.
  DWORD ownerProcess = 0;
  HWND owner = IsWindow(active) ? GetWindow(active, GW_OWNER) : nullptr;
  if (owner) GetWindowThreadProcessId(owner, &ownerProcess);
  if (owner && ownerProcess != GetCurrentProcessId()) {
    DWORD_PTR ignored = 0;
    SendMessageTimeoutA(owner, WM_NCACTIVATE, FALSE, 0, SMTO_ABORTIFHUNG, kOwnerOfOtherProcessWaitMs, &ignored);
  }
}

// The window that is active on this thread while `foreground` is the
// session's foreground window: the thread's active window when the
// foreground is one of this thread's, else none.
HWND ActiveHere(HWND foreground) {
  if (!foreground) return nullptr;
  const std::vector<HWND> mine = ThreadWindows();
  if (std::find(mine.begin(), mine.end(), foreground) == mine.end()) return nullptr;
  return GetActiveWindow();
}

}  // namespace

bool DrawnActive(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Drawn().mu);
  return Drawn().windows.count(hwnd) != 0;
}

bool SetDrawnActive(HWND hwnd, bool active) {
  std::lock_guard<std::mutex> lock(Drawn().mu);
  if (!active) return Drawn().windows.erase(hwnd) != 0;
  return Drawn().windows.emplace(hwnd, GetCurrentThreadId()).second;
}

void ForgetDrawnActive(HWND hwnd) {
  std::lock_guard<std::mutex> lock(Drawn().mu);
  Drawn().windows.erase(hwnd);
}

void ForegroundChanged(HWND root) {
  const DWORD me = GetCurrentThreadId();
  const DWORD rootThread = GetWindowThreadProcessId(root, nullptr);
  // The other threads that have to follow: root's, and those that draw a
  // caption active. One notice each.
  std::map<DWORD, HWND> notices;
  if (rootThread != me) notices[rootThread] = root;
  {
    std::lock_guard<std::mutex> lock(Drawn().mu);
    for (const auto& [h, tid] : Drawn().windows) {
      if (tid != me) notices.emplace(tid, h);
    }
  }
  for (const auto& [tid, h] : notices) PostMessageA(h, kMsgFollowActivation, 0, 0);
  if (rootThread == me) {
    Follow(ActiveHere(root));
  } else {
    Follow(nullptr);
  }
}

HWND FollowActivation() {
  HWND active = ActiveHere(GetForegroundWindow());
  Follow(active);
  return active;
}

void FollowActivationLost() { Follow(nullptr); }

void FocusActivated(HWND root) {
  HWND f = GetFocus();
  if (!IsWindowEnabled(root) || (f && GetAncestorRoot(f) == root)) return;
  UiWindow* m = Model(root);
  SetFocus(m && m->lastFocus && IsWindow(m->lastFocus) ? m->lastFocus : root);
}

void ActiveWindowLeaving(HWND hwnd, bool going) {
  if (!TopLevel(hwnd) || !DrawnActive(hwnd)) return;
  HWND owner = GetWindow(hwnd, GW_OWNER);
  if (owner) PostMessageA(owner, kMsgFollowActivation, 0, 0);
  if (owner && GetWindowThreadProcessId(owner, nullptr) == GetCurrentThreadId()) return;
  // The thread's own windows follow too (the session may have made another
  // of them active): a window that only hides hears of it itself, else
  // another top-level window of the thread does.
  HWND to = going ? nullptr : hwnd;
  for (HWND h : ThreadWindows()) {
    if (to) break;
    if (h != hwnd && TopLevel(h)) to = h;
  }
  if (to) PostMessageA(to, kMsgFollowActivation, 0, 0);
}

}  // namespace tqv::ui::detail
