// Build without a desktop session layer: the run has no window.
#include "bundlex/window.h"

bool BundlexWindowOpen() { return false; }
void BundlexWindowClose() {}
