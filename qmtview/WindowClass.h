#pragma once
// The window classes of the control: registered on first use (and again
// after the window core was reset, as tests do).
#include "platform/ui/ui.h"

namespace qmtview {

// Registers class name with proc unless a class of that name exists;
// background is a system colour index, or -1 for none.
void EnsureWindowClass(const char* name, WNDPROC proc, int background);

}  // namespace qmtview
