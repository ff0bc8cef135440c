#pragma once
// The converter's one window: a minimised popup titled "File Converting"
// with a 100 ms timer that keeps messages flowing. Without a desktop
// session the run goes on without it.

// Creates and shows the window and starts its timer; false without one.
bool DistWinOpen();
// Serves one waiting message; false when it was the quit message.
bool DistWinPump();
// Destroys the window (ends its message loop).
void DistWinClose();
