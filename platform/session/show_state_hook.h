#pragma once
// The toolkit's part of ShowWindow: the window core changes a window's show
// state (WS_MINIMIZE, WS_MAXIMIZE) and the toolkit, which owns geometry,
// places the window for it (its work area, its minimised place, its normal
// rectangle) and sends WM_SIZE as Windows does.
#include <functional>

#include "platform/session/messages.h"

namespace tqv::session {

// Called by ShowWindow, after WM_SHOWWINDOW, when it minimised, maximised or
// restored a window (WS_MINIMIZE or WS_MAXIMIZE changed; oldStyle holds
// them as they were; GetShowState gives the command).
using ShowStateHook = std::function<void(HWND, DWORD oldStyle)>;
void SetShowStateHook(ShowStateHook hook);

}  // namespace tqv::session
