#pragma once
// Who may reach a starter's frame with its own messages: the frame window
// is found by its title, so any program of the session could send or post
// them. A second start's hand-over is taken only from a process that runs
// this very program file (a second start of the starter) or from the
// starter itself; a worker's report and the terminate request only from the
// starter's own process.
#include "platform/session/messages.h"

namespace starter {

// Whether the frame may act on the message it handles now (any other
// message: true).
bool FromItsSender(UINT msg);

}  // namespace starter
