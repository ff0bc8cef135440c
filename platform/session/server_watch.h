#pragma once
// Being told when the server of an object has gone: a client that waits for
// an event of its server (a connection point's call) learns so that the
// event will never come, instead of waiting out its time.
#include "platform/com/unknown.h"
#include "platform/session/messages.h"

namespace tqv::session::com {

// Posts message (wParam: the serving apartment's window) to notify, a window
// of this process, once the apartment that serves object (a proxy for an
// object of another process) is gone: its thread ended, or its process
// ended however it ended; at once when it is gone already. A server still
// joining the session's next broker after its broker ended is not gone,
// however long it takes while it lives (NotifyWhenWindowGoneForGood,
// window_watch.h). False when object is no such proxy, or as
// NotifyWhenWindowGone.
bool NotifyWhenServerGone(IUnknown* object, HWND notify, UINT message);

}  // namespace tqv::session::com
