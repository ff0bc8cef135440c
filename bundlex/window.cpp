/*
 * Keeps one popup window of class BundlexForm in a file-level handle: opening registers the class
 * and creates the window, closing destroys it.
 */
#include "bundlex/window.h"

#include "platform/session/queue.h"
#include "platform/session/window.h"

namespace {

HWND g_window = nullptr;
constexpr char kClassName[] = "BundlexForm";

LRESULT BundlexWindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // Clearing the handle here means a window destroyed in any way leaves no stale handle behind.
  if (msg == WM_DESTROY) g_window = nullptr;
  return DefWindowProcA(hwnd, msg, wParam, lParam);
}

}  // namespace

bool BundlexWindowOpen() {
  WNDCLASSA wc{};
  wc.lpfnWndProc = BundlexWindowProc;
  wc.lpszClassName = kClassName;
  RegisterClassA(&wc);
  g_window = CreateWindowExA(0, kClassName, "Bundlex", WS_POPUP, 0, 0, 200, 100, nullptr, nullptr, nullptr, nullptr);
  return g_window != nullptr;
}

void BundlexWindowClose() {
  if (g_window) DestroyWindow(g_window);
  g_window = nullptr;
}
