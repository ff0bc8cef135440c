/*
 * Ties each window to its CWindow object. Create passes the object as the creation parameter, and
 * Dispatch stores it in GWLP_USERDATA at WM_NCCREATE. Dispatch then forwards every later message
 * to the virtual WindowProc. The link is cleared at WM_NCDESTROY or in the destructor.
 */
#include "hexmire/WindowObject.h"

namespace hexmire {

CWindow::~CWindow() {
  if (m_hWnd && IsWindow(m_hWnd)) {
    // Clearing the user data first makes the messages DestroyWindow sends go to DefWindowProcA
    // instead of this object.
    SetWindowLongPtrA(m_hWnd, GWLP_USERDATA, 0);
    DestroyWindow(m_hWnd);
  }
}

void CWindow::RegisterClass(const char* name, UINT style, HCURSOR cursor, HBRUSH background) {
  WNDCLASSA wc;
  wc.style = style;
  wc.lpfnWndProc = &CWindow::Dispatch;
  wc.hCursor = cursor;
  wc.hbrBackground = background;
  wc.lpszClassName = name;
  tqv::session::EnsureClassRegistered(wc);
}

bool CWindow::Create(DWORD exStyle, const char* className, const char* title, DWORD style, const RECT& rect,
                     HWND parent, HMENU menuOrId) {
  HWND hwnd = CreateWindowExA(exStyle, className, title, style, rect.left, rect.top, rect.right - rect.left,
                              rect.bottom - rect.top, parent, menuOrId, nullptr, this);
  // m_hWnd is set by Dispatch during creation, so a match shows the window was bound to this
  // object.
  return hwnd != nullptr && m_hWnd == hwnd;
}

CWindow* CWindow::FromHandle(HWND hwnd) {
  return hwnd ? reinterpret_cast<CWindow*>(GetWindowLongPtrA(hwnd, GWLP_USERDATA)) : nullptr;
}

LRESULT CWindow::WindowProc(UINT msg, WPARAM wParam, LPARAM lParam) { return Default(msg, wParam, lParam); }

LRESULT CWindow::Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  if (msg == WM_NCCREATE) {
    auto* cs = reinterpret_cast<const CREATESTRUCTA*>(lParam);
    auto* self = static_cast<CWindow*>(cs->lpCreateParams);
    if (self) {
      self->m_hWnd = hwnd;
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
  }
  CWindow* self = FromHandle(hwnd);
  if (!self) return DefWindowProcA(hwnd, msg, wParam, lParam);
  LRESULT r = self->WindowProc(msg, wParam, lParam);
  if (msg == WM_NCDESTROY) {
    SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
    self->m_hWnd = nullptr;
  }
  return r;
}

}  // namespace hexmire
