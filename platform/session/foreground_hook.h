#pragma once
// The toolkit's part of SetForegroundWindow: the session records the
// foreground window, and the toolkit, which shows windows, brings the
// window to the front of the screen as well; the person's input, which
// decides who may move the foreground, comes from the toolkit too.
#include <functional>

#include "platform/session/messages.h"

namespace tqv::session {

// Called by SetForegroundWindow, on the caller's thread, once a window of
// this process became the foreground window (root: its top-level window,
// which may belong to another thread of the process).
using ForegroundHook = std::function<void(HWND root)>;
void SetForegroundHook(ForegroundHook hook);

// The toolkit tells the session of a person's key or button press on the
// display (foreground_rights.h: the process the last input came to may move
// the foreground; one that joined before it no longer may). Sent without
// waiting, and only on a connection that is open.
void TellPersonInput();

// The person activated the window (the keyboard came to it on the display):
// SetForegroundWindow as the person's act, which the desktop lets a program
// do for a window of its own whether or not it is in front.
BOOL PersonActivates(HWND hwnd);

// Whether a window of this process without owner may take the keys now (a
// program shows one): as SetForegroundWindow would be let, moving nothing.
bool MayComeForward(HWND hwnd);

// Posted by the session to a top-level window that was asked to come to
// the foreground (by its own process or another) and was not let: the window asks
// for the person's attention instead (its caption or task bar entry).
inline constexpr UINT kMsgForegroundRefused = 0x431A;

}  // namespace tqv::session
