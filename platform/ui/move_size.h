#pragma once
// Moving and sizing a top-level window by the keyboard and by a drag of its
// frame (internal to platform/ui), as the system menu's Move and Size and a
// window manager do where no window manager does it for the toolkit.
#include "platform/ui/model.h"

namespace tqv::ui::detail {

// A modal loop that serves the thread's messages and takes its keys: the
// arrows move the window (Move) or, for Size, the first arrow of a direction
// chooses the edge that the next ones move, 8 pixels a key; Enter or a click
// keeps the new place, Esc puts the window back. The window gets WM_MOVE and
// WM_SIZE as it goes.
void TrackMoveSizeByKeys(HWND root, bool size);

// Where a drag of the frame puts a window that stood at `start`: the pointer
// moved (dx, dy) since the press on the caption (direction 8: the window
// follows it) or on a border or corner (0 top left, 1 top, 2 top right,
// 3 right, 4 bottom right, 5 bottom, 6 bottom left, 7 left: that edge
// follows it, the window keeping the least size a frame can have).
RECT DraggedFrame(const RECT& start, int direction, int dx, int dy);

// A drag of the frame where no window manager moves or sizes the window:
// the window is placed where DraggedFrame says (WM_MOVE, WM_SIZE as it goes).
void PlaceDraggedFrame(HWND root, const RECT& start, int direction, int dx, int dy);

}  // namespace tqv::ui::detail
