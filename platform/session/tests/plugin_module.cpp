// A shared library with its own copy of the session layer's code, as an
// in-process server carries it: its windows must be the program's windows.
#include "platform/session/window.h"

namespace {
LRESULT PluginProc(HWND h, UINT m, WPARAM w, LPARAM l) {
  if (m == WM_USER + 7) return 77;
  return DefWindowProcA(h, m, w, l);
}
}  // namespace

extern "C" HWND PluginCreateWindow() {
  WNDCLASSA wc;
  wc.lpfnWndProc = PluginProc;
  wc.lpszClassName = "PluginClass";
  RegisterClassA(&wc);
  HWND h = CreateWindowExA(0, "PluginClass", "Plugin window", WS_OVERLAPPED, 0, 0, 1, 1, nullptr, nullptr, nullptr,
                           nullptr);
  PostMessageA(h, WM_USER + 8, 0, 0);
  return h;
}
