#pragma once
// The evaluator while the record store waits for another program (its turn
// at Bundlex's folder while another conversion has it, or the conversion of
// a binary recording): its windows go on answering and painting, take no
// input meanwhile (they are disabled, as a modal box disables its owner, so
// nothing of the open under way is started again), show the wait cursor,
// and the main window's info line says what the evaluator waits for
// (StWaitTurn, StWaitConversion). When the wait is over everything is as it
// was. This file owns that state.
#include "zentrix/records/zx_host.h"

// The host's waiting function (ZXhost::waiting).
void ZXwaitStep(ZXwaitFor what);

void ZXwaitReset();
