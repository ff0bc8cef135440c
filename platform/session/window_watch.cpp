// Watches of windows: the broker keeps them and posts the message when the
// watched window leaves its table.
#include "platform/session/window_watch.h"

#include "platform/session/core.h"
#include "platform/session/endpoint.h"
#include "platform/session/wire.h"

namespace tqv::session {

bool NotifyWhenWindowGone(HWND watched, HWND notify, UINT message) {
  if (!detail::LocalWindow(notify)) return false;
  wire::Writer f(wire::kWatchWindow, 0);
  f.U64(HwndNumber(watched)).U64(HwndNumber(notify)).U32(message);
  return detail::Send(f);
}

}  // namespace tqv::session
