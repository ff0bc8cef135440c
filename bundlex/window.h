#pragma once
// The program's window titled "Bundlex": callers wait for it to vanish.
// It exists from the start of the run to its end.

// Creates the window; false without a desktop session (the run goes on).
bool BundlexWindowOpen();
// Destroys it.
void BundlexWindowClose();
