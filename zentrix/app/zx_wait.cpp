#include "zentrix/app/zx_wait.h"

#include <string>
#include <vector>

#include "outside/dialogkit/dm.h"
#include "platform/ui/ui.h"
#include "zentrix/app/zx_kit.h"
#include "zentrix/app/zx_wincmd.h"
#include "zentrix/records/zx_text.h"

namespace {

struct WaitState {
  ZXwaitFor what = ZXwaitFor::nothing;
  std::vector<HWND> disabled;  // this thread's windows the wait disabled
  HWND active = nullptr;       // the active window before the wait
  HCURSOR cursor = nullptr;    // the cursor before the wait
  std::string info;            // the info line's text before the wait
};

WaitState& S() {
  static WaitState state;
  return state;
}

DM_ID InfoLine() { return DM_PathToID(0, "StMainInfo"); }

// Disables the shown, enabled top-level windows of this thread.
void DisableWindows(std::vector<HWND>& disabled) {
  EnumWindows(
      [](HWND h, LPARAM list) -> BOOL {
        if (GetWindowThreadProcessId(h, nullptr) == GetCurrentThreadId() && IsWindowVisible(h) && IsWindowEnabled(h)) {
          EnableWindow(h, FALSE);
          reinterpret_cast<std::vector<HWND>*>(list)->push_back(h);
        }
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&disabled));
}

void Begin(WaitState& s) {
  s.active = GetActiveWindow();
  DisableWindows(s.disabled);
  s.cursor = SetCursor(LoadCursorA(nullptr, IDC_WAIT));
  s.info = ZXkitGetText(InfoLine(), DM_Attr::text);
}

void End(WaitState& s) {
  for (HWND h : s.disabled)
    if (IsWindow(h)) EnableWindow(h, TRUE);
  s.disabled.clear();
  // The window that had the keyboard has it again.
  if (s.active && IsWindow(s.active) && IsWindowEnabled(s.active)) SetActiveWindow(s.active);
  SetCursor(s.cursor);
  ZXkitSetText(InfoLine(), DM_Attr::text, s.info);
  s.what = ZXwaitFor::nothing;
}

}  // namespace

void ZXwaitStep(ZXwaitFor what) {
  WaitState& s = S();
  if (what == ZXwaitFor::nothing) {
    if (s.what != ZXwaitFor::nothing) End(s);
    return;
  }
  if (s.what == ZXwaitFor::nothing) Begin(s);
  if (what != s.what) {
    s.what = what;
    ZXkitSetText(InfoLine(), DM_Attr::text, ZXtext(what == ZXwaitFor::turn ? "StWaitTurn" : "StWaitConversion"));
  }
  ZXXwinServePending();
}

void ZXwaitReset() {
  WaitState& s = S();
  if (s.what != ZXwaitFor::nothing) End(s);
  s = WaitState{};
}
