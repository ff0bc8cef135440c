#pragma once
// The toolkit's own modal loops (internal to platform/ui: menus, moving and
// sizing by the keyboard) take the thread's messages one at a time, asleep
// while none comes (the session's wait: posted and sent messages, timers,
// windows to paint, the display's input), and a WM_QUIT that comes
// meanwhile ends the loop and is posted again after it, for the program's
// own loop.
#include "platform/ui/ui.h"

namespace tqv::ui::detail {

// Posts the WM_QUIT a modal loop took, when the loop ends.
struct ModalQuit {
  bool quit = false;
  int code = 0;
  ~ModalQuit() {
    if (quit) PostQuitMessage(code);
  }
};

// The thread's next message, waited for; false for a WM_QUIT (kept in *quit).
inline bool NextModalMessage(MSG* msg, ModalQuit* quit) {
  if (GetMessageA(msg, nullptr, 0, 0) > 0) return true;
  quit->quit = true;
  quit->code = static_cast<int>(msg->wParam);
  return false;
}

}  // namespace tqv::ui::detail
