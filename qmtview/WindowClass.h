#pragma once
// The window classes of the control: registered on first use (and again
// after the window core was reset, as tests do); each window keeps the
// object it was made for.
#include "platform/session/window_owner.h"
#include "platform/ui/ui.h"

namespace qmtview {

// Registers class name with proc unless a class of that name exists;
// background is a system colour index, or -1 for none.
void EnsureWindowClass(const char* name, WNDPROC proc, int background);

// The object a window was made for (platform/session/window_owner.h).
using tqv::session::WindowOwner;

}  // namespace qmtview
