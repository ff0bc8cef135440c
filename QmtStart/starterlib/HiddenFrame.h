// The starters' hidden frame: a top-level window of the starter's own class,
// never shown, that carries its owning object from WM_NCCREATE on and takes
// the starters' messages and DDE conversations.
#pragma once

#include "platform/session/window.h"
#include "platform/session/window_owner.h"

namespace starter {

// Registers the class on first use and makes the hidden frame; nullptr when
// it cannot be made.
HWND CreateHiddenFrame(const char* className, const char* title, WNDPROC proc, void* owner);

// The frame's owning object as a window procedure sees it (recorded at
// WM_NCCREATE); nullptr before that and after DestroyHiddenFrame.
template <class Owner>
Owner* HiddenFrameOwner(HWND hwnd, UINT msg, LPARAM lParam) {
  return tqv::session::WindowOwner<Owner>(hwnd, msg, lParam);
}

// Detaches the owner (its object is going) and destroys the frame.
void DestroyHiddenFrame(HWND hwnd);

}  // namespace starter
