#pragma once
// Printers of the evaluator: the current printer (a device context for the
// default printer or one of the two automatic printers, portrait or
// landscape), the system's print set-up dialog whose context then serves
// every print on the default printer, the automatic printers' choices, the
// printer font from zentrix.ini, documents under the modeless abort dialog
// "PrintDlgBox", text-file and list printing, and the text page mapping
// (1100 x 1100 units, y downward). This file owns the current printer, the
// set-up state and the abort state; one printer is open at a time.
#include <string>
#include <string_view>

#include "outside/dialogkit/dm.h"

// Kinds of ZXpriOpen.
enum : int { ZX_PRI_DEFAULT = 0, ZX_PRI_AUTO1 = 1, ZX_PRI_AUTO2 = 2 };

// 0 when a device context was made (RuPrintActive runs); 1 when the
// automatic printer is not set (or the kind is unknown); 9 when the device
// is not in the profile.
int ZXpriOpen(int kind, int landscape);
void ZXpriClose();
HDC ZXpriGetDC();
// The print set-up dialog; non-zero when the user accepted.
int ZXpriSetup(HWND owner);
void ZXpriFontSelect();
void ZXpriFontRelease();
int ZXpriLineHeight();
// 1 when the printer accepted the document (the main window is disabled
// and the abort dialog open until ZXpriEndDoc or Cancel).
int ZXpriStartDoc();
void ZXpriEndDoc(int success);
void ZXpriTextMapping();
void ZXpriRestoreMapping();
// 0, or 20 when the document failed or was cancelled.
int ZXpriTextFile(std::string_view fileName);
// 0, or 1 when the document failed or was cancelled.
int ZXpriList(DM_ID list, std::string_view title);
// Whether Cancel was pressed in the abort dialog of the current document.
bool ZXpriAborted();
// The abort dialog while a document runs (tests press its Cancel).
HWND ZXpriAbortDialog();
// The main window's handle and its title (the documents' name), as ZXpriOpen
// looked them up.
HWND ZXpriMainWindow();
// Whether the profile lists a printer device; when not, the message
// "There is no default printer installed." is shown.
bool ZXpriHaveDevices();

long TaskWinPrintSetup();
long TaskWinPrintList(DM_ID list, std::string_view title);
long TaskWinAutoPrintSetup(DM_ID list1, DM_ID list2);
long TaskWinAutoPrintStore(std::string_view choice1, std::string_view choice2);

void ZXprinterReset();
