#pragma once
// The evaluator's start on the dialog kit (the body of AppMain), in a part
// that makes the dialog ready and the event loop after it, so that tests
// can drive the started dialog themselves.
#include <string>

#include "outside/dialogkit/dm.h"

// The dialog file beside the program ("zentrix_nt.bin" in the folder of
// the running program, never the current folder).
std::string ZXmainDialogFile();

// The start up to the running dialog: start folder saved, old debug dumps
// and kit logs of the start folder deleted, the command line read, the kit
// initialised, the dialog file loaded, the record library's host
// installed, the callbacks bound ("There are some functions missing"
// through the kit's message output when some are not) and the dialog
// started. Returns the dialog, or 0 after every error the kit holds was
// written through its message output.
DM_ID ZXmainStart(int argc, char** argv, const std::string& dialogFile);

// Forgets the state of every part of the program (windows, templates,
// undo, measuring, browser, commands), as at a new start; for tests.
void ZXappReset();

// AppMain: ZXmainStart with the program's dialog file, then the event
// loop. 0 when the dialog ended, 1 when the kit or the dialog failed, 2
// when it ended after a print run that left an entry unprinted.
int ZXmainRun(int argc, char** argv);
