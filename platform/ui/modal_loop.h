#pragma once
// The toolkit's own modal loops (internal to platform/ui: menus, moving and
// sizing by the keyboard) take the thread's messages one at a time, and a
// WM_QUIT that comes meanwhile ends the loop and is posted again after it,
// for the program's own loop.
#include <chrono>
#include <thread>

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

// The thread's next message: false, after a short wait, while there is
// none, and for a WM_QUIT (kept in *quit).
inline bool NextModalMessage(MSG* msg, ModalQuit* quit) {
  if (!PeekMessageA(msg, nullptr, 0, 0, PM_REMOVE)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return false;
  }
  if (msg->message == WM_QUIT) {
    quit->quit = true;
    quit->code = static_cast<int>(msg->wParam);
    return false;
  }
  return true;
}

}  // namespace tqv::ui::detail
