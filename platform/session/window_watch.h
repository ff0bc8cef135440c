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

}  // namespace tqv::session
