#include "platform/display/bell.h"

#include "platform/display/display_thread.h"

namespace tqv::display {

void Bell() {
  detail::Post([] {
    Display* d = detail::Connection();
    if (!d) return;
    XBell(d, 0);
    XFlush(d);
  });
}

}  // namespace tqv::display
