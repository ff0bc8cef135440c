#pragma once
// Owners of dialogs (internal to platform/ui). A modal dialog disables its
// owner; a window whose owner is disabled by a modal dialog hands the
// person's click or focus on to that dialog, so the dialog stays in front
// of its owner and is never lost behind it.
#include <vector>

#include "platform/ui/ui.h"

namespace tqv::ui::detail {

// The windows of the calling thread (any kind, in no set order).
std::vector<HWND> ThreadWindows();
// The owner a modal dialog or message box gets when its caller names none
// (or the desktop), as a class library gives its dialogs one: the thread's
// active window, or the dialog that disabled it. A thread that shows no
// window of its own and serves a call (a server's dialog shown for its
// caller) gives it the window the call was made for
// (tqv::session::CallerWindow). Otherwise null: the dialog has no owner (a
// program's main window), whatever window of another program is in front.
// Only a shown, enabled window with a caption counts (never a splash, menu
// or tool tip).
HWND DefaultDialogOwner();
// The window a disabled top-level window hands activation on to: the
// front-most shown, enabled, captioned window of this thread that it owns,
// directly or through other owned windows (the modal dialog that disabled
// it); null when there is none.
HWND EnabledPopupOf(HWND owner);
// A modal dialog without an owner, whatever window of the thread is active
// (a message box of MB_TASKMODAL given none): the thread's shown, enabled
// top-level windows are disabled while it is up, so that none of them can
// be used meanwhile, and enabled again after it.
INT_PTR OwnerlessDialogBox(const DialogTemplate* tmpl, DLGPROC proc, LPARAM param);

}  // namespace tqv::ui::detail
