#pragma once
// Being told when a window is gone: a window of this process asks the
// session to post it a message once another window (of any process) is
// destroyed or its process has ended, however it ended. A server keeping
// something for a partner window (a DDE conversation) learns so that the
// partner went without saying goodbye.
#include "platform/session/messages.h"

namespace tqv::session {

// Posts `message` (wParam: `watched`, lParam 0) to `notify`, a window of
// this process, once `watched` is gone; at once when it is gone already or
// never was a window. The watch ends with either window; asking again for
// the same pair and message changes nothing. False when the session cannot
// be reached or `notify` is not a window of this process.
bool NotifyWhenWindowGone(HWND watched, HWND notify, UINT message);

// The same for a window of another process that is gone only for good:
// when the session's broker has ended, the next one takes a window that has
// not come back within its time for coming back (3 s) for gone, though its
// process may still live and be joining (a loaded machine, a process held
// stopped). Such a notice is held back while the process lives, and the
// window and the process are looked at every 100 ms: the watch goes on once
// the window is back, and `message` is posted once the process has ended,
// or has come back without the window. (So a window
// destroyed during that time by a process with no other window is told of
// when the process ends.) A client waits so for a server (server_watch.h).
bool NotifyWhenWindowGoneForGood(HWND watched, HWND notify, UINT message);

}  // namespace tqv::session
