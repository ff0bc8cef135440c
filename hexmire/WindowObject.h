#pragma once
// The small window layer under the plotter's frame, views and modeless
// windows: one C++ object per window, found from the window procedure
// through GWLP_USERDATA. A class registered here dispatches every message
// to the object given as the creation parameter; the object outlives its
// window (the owner destroys the window first).
#include <string>

#include "platform/ui/ui.h"

namespace hexmire {

class CWindow {
 public:
  CWindow() = default;
  virtual ~CWindow();
  CWindow(const CWindow&) = delete;
  CWindow& operator=(const CWindow&) = delete;

  // Registers a window class whose windows dispatch to their CWindow (once
  // per name; a second call is harmless).
  static void RegisterClass(const char* name, UINT style, HCURSOR cursor, HBRUSH background);
  // Makes this object's window; false when the window cannot be made.
  bool Create(DWORD exStyle, const char* className, const char* title, DWORD style, const RECT& rect, HWND parent,
              HMENU menuOrId);
  // The object of a window made by Create; null for other windows.
  static CWindow* FromHandle(HWND hwnd);

  HWND m_hWnd = nullptr;

 protected:
  virtual LRESULT WindowProc(UINT msg, WPARAM wParam, LPARAM lParam);
  LRESULT Default(UINT msg, WPARAM wParam, LPARAM lParam) { return DefWindowProcA(m_hWnd, msg, wParam, lParam); }

 private:
  static LRESULT Dispatch(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
};

// Mouse message coordinates.
inline POINT PointOf(LPARAM lParam) {
  return POINT{static_cast<SHORT>(LOWORD(lParam)), static_cast<SHORT>(HIWORD(lParam))};
}

}  // namespace hexmire
