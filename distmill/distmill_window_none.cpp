// Build without a desktop session layer: the run has no window.
#include "distmill/distmill_window.h"

bool DistWinOpen() { return false; }
bool DistWinPump() { return true; }
void DistWinClose() {}
