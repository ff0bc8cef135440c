#pragma once
// The caption of the frame the toolkit draws round a top-level window
// (internal to platform/ui): the system menu's place at its left end, the
// title, and the close, maximise and minimise boxes at its right end, laid
// out once for the frame's drawing (snapshot.cpp) and for the pointer on the
// display (display_bridge.cpp).
#include "platform/ui/model.h"

namespace tqv::ui::detail {

// In the window's own coordinates; a part the window has not is empty.
struct CaptionLayout {
  RECT caption{};   // empty: no caption
  RECT menu{};      // the system menu (WS_SYSMENU), where the window's icon sits
  RECT title{};
  RECT close{};     // WS_SYSMENU
  RECT maximize{};  // WS_SYSMENU with WS_MINIMIZEBOX or WS_MAXIMIZEBOX, when the caption has room
  RECT minimize{};
};
CaptionLayout LayOutCaption(HWND root);

// The system command a press on a point of the caption (window
// coordinates) asks for: SC_CLOSE, SC_MAXIMIZE, SC_MINIMIZE or SC_RESTORE
// from a box (as the window's state and styles let it: 0 for a grayed
// box), SC_MOUSEMENU on the system menu's place; 0 elsewhere, and set
// *onCaption when the point is on the caption at all.
WPARAM CaptionCommandAt(HWND root, POINT p, bool* onCaption);

// Draws the boxes; window is the window's rectangle on the target.
void DrawCaptionBoxes(HWND root, HDC dc, const RECT& window);

}  // namespace tqv::ui::detail
