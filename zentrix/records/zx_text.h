#pragma once
// Texts and messages of the host program. Every user-visible text of the
// evaluator is a text object of its dialog file, read by name; Distmill has
// no dialog and uses the object name itself. The host installs its own
// functions; without them the defaults serve (name as text, message boxes
// recorded only).
#include <string>
#include <string_view>
#include <vector>

#include "zentrix/records/zx_host.h"

// Copies the text of the named text object (empty when there is none); 0.
int ZXtextGet(std::string_view objectName, std::string& out);
std::string ZXtext(std::string_view objectName);

// Message box with a caption object and a text; kind 1 OK, 2 OK/Cancel,
// 3 Yes/No (and 4 OK without owner window, ZXmsgWarning's). Returns the
// button (OK 1, Cancel 2, Yes 6, No 7).
int ZXmsgBoxText(std::string_view captionObject, std::string_view text, int kind);
int ZXmsgBox(std::string_view captionObject, std::string_view textObject, int kind);
// Warning box with caption "StErrMsg" and the text of "StErrText" followed by n.
void ZXmsgError(int n);
// The same for a failure with a file: when the failure said why
// (zx_reason.h), the box gives the text of the error its reason is a case
// of ("Format error in the file.", "This file revision or data type is not
// supported."), then the file and the reason on a line of their own:
// "<file>: <reason>". Without a reason (memory, a set in use) as
// ZXmsgError.
void ZXmsgErrorIn(int n, std::string_view file);
// Warning box with a given caption text (not an object) and lines, shown
// without owner window (kind 4).
void ZXmsgWarning(std::string_view caption, std::string_view text);

// Appends "TRACE: ", "ERROR: ", "FATAL: " (kinds 0, 1, 2) or "UNKNOWN: "
// lines with date and time to zentrix.log in the start folder; a log that
// cannot be opened is skipped.
void ZXlog(std::string_view text, int kind);
// Turns the log file on or off (on at start); returns the previous state.
// The fuzz harnesses run without it.
bool ZXlogEnable(bool on);

// The program's debug switch (set from its command line); the format
// handlers read it to write their debug dumps.
void ZXdebugSet(bool on);
bool ZXdebugSwitch();

void ZXhostSet(const ZXhost& host);
void ZXhostReset();

// Boxes shown through the default host (caption, text), the last 100,
// newest last; tests look at them.
std::vector<ZXshownBox>& ZXshownBoxes();
