#pragma once
// Window commands: opening, closing, saving and leaving disturbance windows,
// loading and saving templates into a window, the menu state, the file
// browser's start folder, the merge dialog's rows, and the small services
// the dialog's rules call (cursor, one-shot timer, letting messages run, a
// developer test entry). This file owns the default drive and folder read
// once per run, the count of start-folder calls and the pending timer.
#include <string_view>

#include "outside/dialogkit/dm.h"

// 1 when opened, else 0 (messages shown). An empty template name takes the
// display template of the recording's folder (ZENTRIX.OPF, else NORMAL.TPL).
long DistWinOpen(int n, std::string_view fileName, std::string_view folder, std::string_view fileType,
                 std::string_view templateName, int setOption);
long DistWinClose(int n);
long DistWinQueryMerge(int n);
// A merge into window n that did not happen: the changes the merge question
// let go are the window's unsaved changes again.
void ZXmergeKeepChanges(int n);
long DistWinExit(int n);
// Queues 4712 (a signal is selected) or 4713 to the dialog and runs
// RuMnShowActivate or RuMnShowInit; the window becomes WiZentrix's
// user data, the window the main window's Edit and Show menus act on.
long DistWinSetMenuItems(int n);
long DistWinSaveAs(int n, std::string_view folder, std::string_view fileName, std::string_view fileType);
long DistWinSetStartDir();
long ZXmergeInit(int source, int window1, int window2, int window3);
long ZXtestTest(int number);
long ZXXwinSetCursor(int wait);
long ZXXwinSetTimer(std::string_view rule, std::string_view object, int seconds);
long ZXXwinLetOtherRun();
// The second half of ZXXwinLetOtherRun: serves the window messages waiting
// now, without first waiting for a timer (the print's page loop).
void ZXXwinServePending();

// 0 when the window now shows the template; 1 after StErrLoadTmpl (the
// window keeps its previous template when it can).
int ZXwinLoadTemplate(int n, std::string_view templateName);
// 0 when saved (and recorded as the folder's display and/or printout
// template when asked); 1 after StErrSaveTmpl or when the options file
// could not be written.
int ZXwinSaveTemplate(int n, std::string_view templateName, int display, int print);
// Offers to save a changed template (never NORMAL.TPL) and releases the
// window's template slot.
void ZXwinOfferTemplate(int n);

// The format a file-type text names ("ZTX" native, "Pomra" binary recorder
// or native for a ZTH extension, "CFG" COMTRADE); -1 for none.
int ZXwinFormatOfType(std::string_view fileType, std::string_view extension);

void ZXwincmdReset();
