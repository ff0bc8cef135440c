#pragma once
// The evaluator's callback table: the 79 names the dialog's rules call, in
// their fixed order, each with its function, and after them the evaluator's
// own additions (DistWinFitAreas, DistWinTypedWhole).
#include <vector>

#include "outside/dialogkit/dm.h"

const std::vector<DM_FuncMap>& ZXcallbackTable();

// The callbacks of the start, the command line and the help browser.
long TaskWinGetAutoOpenCallback(const DM_Args& args);
