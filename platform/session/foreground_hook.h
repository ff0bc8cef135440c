#pragma once
// The toolkit's part of SetForegroundWindow: the session records the
// foreground window, and the toolkit, which shows windows, brings the
// window to the front of the screen as well.
#include <functional>

#include "platform/session/messages.h"

namespace tqv::session {

// Called by SetForegroundWindow, on the caller's thread, once a window of
// this process became the foreground window (root: its top-level window,
// which may belong to another thread of the process).
using ForegroundHook = std::function<void(HWND root)>;
void SetForegroundHook(ForegroundHook hook);

}  // namespace tqv::session
