#pragma once
// The common dialogs a person answers on the display (internal to
// platform/ui): real modal dialogs of the toolkit, shown by the common
// dialog calls (common_dialogs.cpp) when no scripted answer waits and a
// display is active. Each only collects the person's choice; the calls turn
// it into their results exactly as they do a scripted answer. Every one
// checks what a person types before it closes (a file that must exist, a
// folder that must exist, a file to be replaced, a number of copies), so
// what it hands back needs no second question.
#include <string>

#include "platform/ui/common_dialogs.h"
#include "platform/ui/controls.h"

namespace tqv::ui::detail {

// The open or save dialog: the folders and files of the machine's drives
// under the caller's filters. True with the chosen file's full path (the
// default extension added) when the person pressed Open / Save.
bool AskFileName(OPENFILENAMEA* ofn, bool save, const std::string& title, std::string* path);

// The printer group's texts of a print dialog, the system's template or a
// program's own: for the printer chosen in the printer list (1139) its
// status (1099, "Ready"), type (1098, its driver), where it prints (1101,
// its port) and comment (1100); controls the dialog lacks are left out.
constexpr int kPrinterType = 1098;
constexpr int kPrinterStatus = 1099;
constexpr int kPrinterComment = 1100;
constexpr int kPrinterWhere = 1101;
void ShowPrinterDetails(HWND dlg);

// What the print and print set-up dialog shows and the person chose.
struct PrintChoice {
  std::string printer;
  int copies = 1;
  bool landscape = false;
  DWORD range = PD_ALLPAGES;  // PD_ALLPAGES, PD_SELECTION or PD_PAGENUMS
  WORD fromPage = 0, toPage = 0;
};
// pd gives the flags (PD_PRINTSETUP: printer and orientation only;
// PD_NOSELECTION, PD_NOPAGENUMS) and the page limits.
bool AskPrint(const PRINTDLGA& pd, PrintChoice* choice);

// The page set-up dialog: printer, orientation and margins in the
// caller's unit.
struct PageSetupChoice {
  std::string printer;
  bool landscape = false;
  RECT margins{};
};
bool AskPageSetup(const PAGESETUPDLGA& psd, PageSetupChoice* choice);

// The colour dialog: basic colours, the caller's custom colours (changed
// in place when the person adds one) and, opened fully, red, green and blue.
bool AskColor(CHOOSECOLORA* cc, COLORREF* color);

}  // namespace tqv::ui::detail
