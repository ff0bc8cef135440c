#pragma once
// Messages another process sends or posts as numbers where the system's
// meaning of the message is a pointer. A window procedure reads such a
// parameter as an address of its own process (a WM_NOTIFY's NMHDR, a
// WM_DRAWITEM's DRAWITEMSTRUCT, a list box's string): a number another
// program of the session chose would be read, or written, as one. The
// marshal (marshal.h) copies a few of them by value when they are sent;
// every other one that comes from another process is not handed to the
// window: a send is answered 0, a post is dropped.
#include <vector>

#include "platform/session/messages.h"

namespace tqv::session {

// A window class whose own messages (WM_USER and above: a control's, as the
// system defines them) carry pointers: they are refused from other
// processes as the system's own below WM_USER are. The toolkit names its
// controls' messages as it registers the classes.
void RefuseFromOtherProcesses(const char* className, std::vector<UINT> messages);

}  // namespace tqv::session

namespace tqv::session::detail {

// Whether a message that came from another process (or the broker) for
// `hwnd` (nullptr: a thread message) must not reach its procedure: its
// number is one the system defines to carry a pointer, and the marshal does
// not copy it the way it came (`sent`: as a send, else as a post).
bool RefusedFromOtherProcess(HWND hwnd, UINT msg, bool sent);

}  // namespace tqv::session::detail
