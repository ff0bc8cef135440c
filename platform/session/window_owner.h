#pragma once
// A window made for an object: the object's address is the window's
// creation parameter, kept in GWLP_USERDATA from WM_NCCREATE on, so that
// the window procedure finds its object.
#include "platform/session/window.h"

namespace tqv::session {

// The window's object as the window procedure sees it: null before
// WM_NCCREATE and after the owner cleared GWLP_USERDATA.
template <class T>
T* WindowOwner(HWND hwnd, UINT msg, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<CREATESTRUCTA*>(lParam);
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(cs->lpCreateParams));
  }
  return reinterpret_cast<T*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
}

}  // namespace tqv::session
