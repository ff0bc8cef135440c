#pragma once
// The converter's one window: a minimised popup titled "File Converting"
// with a 100 ms timer that keeps messages flowing, made by a thread of its
// own once the run has lasted a while (tqv::session::LateWindow): a short
// run starts no session. Without a display it goes only into a session that
// runs (a run from a shell or a script starts none); without a session the
// run goes on without it.

// Starts the run's window (made after the grace time).
void DistWinOpen();
// False once the window was closed by someone before the run's end.
bool DistWinPump();
// Destroys the window if it was made; the run ends.
void DistWinClose();
