#pragma once
// Small things every part of the client window shares: the cursor shown
// while a command works and the registry key of the tool's base settings.
#include "platform/ui/ui.h"

namespace qmt {

// HKLM key of the tool's base settings (folders, version, language, flags).
inline constexpr char kBaseKey[] = "SOFTWARE\\Varnel\\Vistrel\\Tqv\\Qmt\\QmtBase";

// The hourglass while a command works; the arrow when it is done.
inline void WaitCursor() { SetCursor(LoadCursorA(nullptr, IDC_WAIT)); }
inline void ArrowCursor() { SetCursor(LoadCursorA(nullptr, IDC_ARROW)); }

}  // namespace qmt
