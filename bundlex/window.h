#pragma once
// The program's window titled "Bundlex": callers wait for it to vanish.
// main.cpp has it made once the job outlasts the grace time of unattended
// work (platform/session/late_window.h); it then lasts until the job's end.

// Creates the window; false without a desktop session (the run goes on).
bool BundlexWindowOpen();
// Destroys it.
void BundlexWindowClose();
