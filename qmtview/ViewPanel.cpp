/*
 * A panel creates its child window with `this` as the creation parameter, so WindowProc can find
 * the panel through WindowOwner. It paints its background and labels itself. Scroll, notify and
 * command messages from its children go to the Forward callback. Both the destructor and
 * WM_NCDESTROY clear the window's user data.
 */
#include "qmtview/ViewPanel.h"

#include "qmtview/ControlIds.h"
#include "qmtview/WindowClass.h"

namespace qmtview {

bool ViewPanel::Create(HWND parent, int id, const TwipsRect& place, COLORREF backColor, bool border, bool visible,
                       Forward forward) {
  // Background -1 gives the class no brush: WM_PAINT fills the background, and WM_ERASEBKGND
  // returning 1 skips the default erase.
  EnsureWindowClass(kPanelClass, &ViewPanel::WindowProc, -1);
  backColor_ = backColor;
  forward_ = std::move(forward);
  DWORD style = WS_CHILD | WS_CLIPSIBLINGS | (border ? WS_BORDER : 0) | (visible ? WS_VISIBLE : 0);
  HWND hwnd = CreateWindowExA(0, kPanelClass, "", style, ToPixels(place.left), ToPixels(place.top),
                              ToPixels(place.width), ToPixels(place.height), parent,
                              reinterpret_cast<HMENU>(static_cast<std::uintptr_t>(id)), nullptr, this);
  // The place is attached even when creation failed; the return value tells the caller.
  place_.Attach(hwnd, place);
  return hwnd != nullptr;
}

ViewPanel::~ViewPanel() {
  // Clears the window's user data while the window lives on, as WM_NCDESTROY does when the window
  // goes first.
  if (Window() && IsWindow(Window())) SetWindowLongPtrA(Window(), GWLP_USERDATA, 0);
}

void ViewPanel::Invalidate() const {
  if (Window()) InvalidateRect(Window(), nullptr, TRUE);
}

LRESULT ViewPanel::WindowProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  auto* panel = WindowOwner<ViewPanel>(hwnd, msg, lParam);
  if (!panel) return DefWindowProcA(hwnd, msg, wParam, lParam);
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      HBRUSH back = CreateSolidBrush(panel->backColor_);
      FillRect(dc, &client, back);
      DeleteObject(back);
      // Labels paint in vector order, so a later label draws over an earlier one.
      for (const LightLabel* l : panel->labels) l->Paint(dc, panel->backColor_);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      return 1;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_NOTIFY:
    case WM_COMMAND:
      // Without a forward callback these messages are answered with 0.
      if (panel->forward_) return panel->forward_(*panel, msg, wParam, lParam);
      return 0;
    case WM_NCDESTROY:
      SetWindowLongPtrA(hwnd, GWLP_USERDATA, 0);
      return DefWindowProcA(hwnd, msg, wParam, lParam);
    default:
      return DefWindowProcA(hwnd, msg, wParam, lParam);
  }
}

}  // namespace qmtview
