#pragma once
// What the parts of the display share inside platform/display: the
// connection and the display thread's queue of requests.
#include <X11/Xlib.h>

#include <functional>

namespace tqv::display::detail {

// The connection: the display thread's alone (and Open's before that
// thread starts).
Display* Connection();
// Runs the request on the display thread; dropped when not connected.
void Post(std::function<void()> request);

}  // namespace tqv::display::detail
