#pragma once
// The pictures of Reaper's buttons, drawn in code: the program's icon 101
// (a red stop sign with a white cross, "Terminate all") and 102 (the same,
// pressed), the refresh arrow and the exit door. A graphical button shows
// its picture above its caption, on a raised face (sunken while pressed).
#include <string>

#include "platform/ui/controls.h"

namespace reaper {

enum class Picture { kTerminate101, kTerminate102, kRefresh, kExit };

// The fonts of the windows: lists and status bar, and the smaller one of
// the button captions (made once, kept for the run).
HFONT ListFont();
HFONT ButtonFont();

// Draws a picture centred in the rectangle.
void DrawPicture(HDC hdc, Picture picture, const RECT& area);
// Draws an owner-drawn graphical button (WM_DRAWITEM of a BS_OWNERDRAW button).
void DrawGraphicalButton(const DRAWITEMSTRUCT& item, Picture picture, const std::string& caption);

}  // namespace reaper
