#pragma once
// Moving and sizing a top-level window by the keyboard (internal to
// platform/ui), as the system menu's Move and Size do where no window
// manager does it for the toolkit.
#include "platform/ui/model.h"

namespace tqv::ui::detail {

// A modal loop that serves the thread's messages and takes its keys: the
// arrows move the window (Move) or, for Size, the first arrow of a direction
// chooses the edge that the next ones move, 8 pixels a key; Enter or a click
// keeps the new place, Esc puts the window back. The window gets WM_MOVE and
// WM_SIZE as it goes.
void TrackMoveSizeByKeys(HWND root, bool size);

}  // namespace tqv::ui::detail
