#pragma once
// The window a COM call between apartments is made for. Every call carries
// the window its calling thread works in (its active window, when shown);
// a thread that shows none and makes a call while serving one passes on
// the window that call was made for. So a server that shows a dialog for
// its caller (a thread with no window of its own, however many servers
// the call went through on its way) finds the window the person works in,
// and it is always the caller's window, never whatever another program
// happens to have in front.
#include "platform/session/messages.h"

namespace tqv::session {

// The window the call this thread serves was made for; null when the
// thread serves no call or its caller named none.
HWND CallerWindow();

}  // namespace tqv::session
