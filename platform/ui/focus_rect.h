#pragma once
// The dotted rectangle that marks the focus in a drawing: what owner-drawn
// items draw around the focused item, and what the toolkit's controls draw
// (those skip rectangles under 3 pixels).
#include "platform/gdi/gdi.h"

BOOL DrawFocusRect(HDC hdc, const RECT* rect);
