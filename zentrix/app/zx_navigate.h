#pragma once
// Time navigation and zoom of a disturbance window: the visible range
// first .. first + width - 1 of the set's axis, the decimation step that
// keeps width / step near 200 drawn values, and the window's time scroll
// bar, kept consistent under home, scroll, go to the trigger or a time,
// zoom in, zoom out and zoom to a percentage. One remembered width (the
// last zoom out's before it was limited to the sample count) is shared by
// all windows.
#include "outside/dialogkit/dm.h"

// Goes to sample s (kept within 1 .. total - width + 1), sets the scroll
// position and redraws the window.
void ZXgotoSample(int n, int s);
// The scroll bar of a window that opens: minimum and position 0, maximum
// total - width.
void ZXnavOpenScrollBar(int n);
// The set's sample count (the length of its common axis); 0 when unknown.
int ZXnavTotal(int n);

long DistWinHome(int n);
long DistWinTimeScroll(int n);
long DistWinGotoTrigg(int n);
long DistWinGotoTime(int n, int ms);
long DistWinZoomIn(int n);
long DistWinZoomOut(int n);
long DistWinZoom(int n, int percent);
long DistWinZoomInit(int n, DM_ID object);

// Forgets the remembered width (tests).
void ZXnavReset();
