#pragma once
// The CLIPBOARD and PRIMARY selections, the display thread's half (internal
// to platform/display; the calls for the toolkit are in display.h). The
// display thread hands it the events, asks it how long it may sleep before
// a deadline, and tells it of windows the server reported gone.
#include <X11/Xlib.h>

namespace tqv::display::detail {

// The atoms; called once the connection is open, before the display
// thread starts.
void OpenSelections();
// An event from the server: true when it was the selections' alone (a key
// or button only gives its time and goes on to the windows).
bool SelectionEvent(const XEvent& e);
// Milliseconds until the next deadline of a read or a send (-1: none).
int SelectionWaitMs();
// Ends what passed its deadline and drops sends to windows that are gone.
void SelectionTick();
// The server's time now: a round trip (the time stamp of a change to a
// property of the selection window).
Time ServerTime();
// A request failed because the window is gone (BadWindow), from the error
// handler: a send to it is dropped at the next SelectionTick.
void SelectionWindowGone(XID window);

}  // namespace tqv::display::detail
