#pragma once
// Which top-level window looks active (internal to platform/ui). The
// session keeps the foreground window and each thread's active window; the
// toolkit only follows them: the active window of the thread that holds the
// foreground is told it is active (WM_NCACTIVATE TRUE, then WM_ACTIVATE) and
// every other top-level window that was told so is told it is not
// (WM_NCACTIVATE FALSE, WM_ACTIVATE WA_INACTIVE), the losing window first,
// as on the desktop. The default procedure's WM_NCACTIVATE keeps what the
// frame shows (here: the windows drawn active, by thread) and has the
// caption drawn again; a program that keeps WM_NCACTIVATE from it keeps its
// caption as it was.
//
// Nothing here looks at the session on its own: the windows follow when the
// activation changes, told by SetForegroundWindow (the session's foreground
// hook), the session's WM_ACTIVATEAPP (another process took or gave back the
// foreground), and an active window that hides or goes (its activation
// passes on).
#include "platform/ui/ui.h"

namespace tqv::ui::detail {

// Posted to a window of a thread whose windows are to follow the
// activation (another thread's, or after the session has heard of a window
// that went).
inline constexpr UINT kMsgFollowActivation = 0x4319;

// The window's caption is drawn active.
bool DrawnActive(HWND hwnd);
// The default procedure's WM_NCACTIVATE: the window's caption is drawn
// active or not from now on; true when that changed.
bool SetDrawnActive(HWND hwnd, bool active);
// The window is gone.
void ForgetDrawnActive(HWND hwnd);

// A window made active that is shown for a window of another process (a
// server's dialog shown for its caller's window, whose thread may wait for
// the call that shows it and take no posted notice meanwhile) tells that
// window at once that it is no longer active (WM_NCACTIVATE FALSE, sent
// and bounded), so one caption on the screen is drawn active. The default
// procedure draws a caption told so by another thread at once.
inline constexpr UINT kOwnerOfOtherProcessWaitMs = 500;

// SetForegroundWindow made root (a top-level window of this process) the
// foreground window: the calling thread's windows follow at once; every
// other thread of the process that owns root or draws a caption active is
// posted kMsgFollowActivation (a thread's windows are its own to change).
void ForegroundChanged(HWND root);

// The calling thread's top-level windows follow the activation as the
// session has it now (asks the session for the foreground window); the
// thread's window that is active now, null when none.
HWND FollowActivation();

// Another process took the foreground (WM_ACTIVATEAPP FALSE): none of the
// calling thread's windows is active, and on the display the control that
// had the keys in them is told it lost them (SetFocus(nullptr)); the window
// activated again gives them back (FocusActivated).
void FollowActivationLost();

// The window the activation came to takes the keyboard focus, unless the
// focus is inside it already: the control that had it there last, else the
// window itself. A window disabled by a modal dialog takes none. The default
// procedure's WM_ACTIVATE (not for a minimised window), as on the desktop,
// so the keys come back to a window whose dialog went (the focus was in
// the dialog), and the display's activation by a person.
void FocusActivated(HWND root);

// The default procedure's part: a top-level window that shows an active
// caption hides (WM_SHOWWINDOW FALSE) or is being destroyed (WM_NCDESTROY,
// going): the windows the activation passes to follow once the session has
// heard of it (posted kMsgFollowActivation: to the window's owner, of any
// process, and to a window of the window's own thread).
void ActiveWindowLeaving(HWND hwnd, bool going);

}  // namespace tqv::ui::detail
