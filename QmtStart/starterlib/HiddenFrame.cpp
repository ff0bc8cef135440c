#include "QmtStart/starterlib/HiddenFrame.h"

namespace starter {

HWND CreateHiddenFrame(const char* className, const char* title, WNDPROC proc, void* owner) {
  WNDCLASSA wc;
  wc.lpfnWndProc = proc;
  wc.lpszClassName = className;
  tqv::session::EnsureClassRegistered(wc);
  return CreateWindowExA(0, className, title, WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                         CW_USEDEFAULT, nullptr, nullptr, nullptr, owner);
}

void DestroyHiddenFrame(HWND hwnd) {
  if (!hwnd) return;
  SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
  DestroyWindow(hwnd);
}

}  // namespace starter
