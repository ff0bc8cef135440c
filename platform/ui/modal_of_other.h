#pragma once
// A modal dialog that another X client says it shows for a window of this
// process (internal to platform/ui): taken as the window's only when the
// session knows it as a window of that process owned by the window, so a
// notice from a client outside the session, or naming a window that is not
// such a dialog, changes nothing.
#include "platform/display/display.h"
#include "platform/session/messages.h"

namespace tqv::ui::detail {

// The display's kModalOfOtherOffered, on the display's thread (which must
// not wait for the session): checked on a thread of its own, and taken
// (tqv::display::TakeModalOfOther) when the session confirms it.
void CheckModalOfOther(const tqv::display::Event& offer);

// Whether the session knows `dialog` as a shown window of process
// `process`, not this one, owned by `window` (or by a window of it).
bool SessionConfirmsModal(HWND window, HWND dialog, DWORD process);

}  // namespace tqv::ui::detail
