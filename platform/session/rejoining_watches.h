#pragma once
// Watches of windows that tell only of a window gone for good (internal;
// NotifyWhenWindowGoneForGood in window_watch.h). When the broker has ended,
// the next one takes a window of the earlier broker that has not come back
// within its time for coming back (3 s, window_watches.h) for gone; a
// process slower than that to join (a loaded machine, a process held
// stopped) still lives and comes back with the window. Such a notice is held
// back while the window's process lives: the window is looked for until it
// is back (the watch is asked again) or its process has come back without it
// or ended (the notice is posted then).
#include "platform/session/messages.h"

namespace tqv::session::detail {

// A broker's notice that `gone` is gone came for `notify` (the reader; no
// lock held). True when it is held back (a watch for good of a window whose
// process lives and may still be joining the next broker); false when it is
// to be posted as it came.
bool HoldNoticeWhileRejoining(HWND notify, UINT message, HWND gone);
// Tests: forgets every such watch (no lock held).
void ForgetRejoiningWatches();

}  // namespace tqv::session::detail
