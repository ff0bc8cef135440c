#pragma once
// The text tables of the print server's dialogs: rows of three numbers that
// the print object fills and the dialogs read when they open. A table ends
// at its first row with text number 0 (or after 30 rows).
//   Print dialogs:   control in the print setup dialog (203), control in
//                    the print dialog (1538; -1 = none), text number.
//   Header dialog:   control (201), a number it does not use, text number.
#include <array>

#include "outside/langserver/language_server.h"
#include "platform/ui/ui.h"

namespace inkwell {

struct DialogTextEntry {
  LONG control = 0;
  LONG control2 = 0;
  LONG text = 0;
};
using DialogTextTable = std::array<DialogTextEntry, 30>;

// 27 rows and the end row.
void FillPrintDialogTexts(DialogTextTable& table);
// 19 rows and the end row.
void FillHeaderDialogTexts(DialogTextTable& table);

// Sets the dialog's caption to text captionText and each listed control of
// the column (0: control, 1: control2; -1 skipped) to its text. A text the
// server refuses becomes empty; with no server at all the dialog keeps its
// template texts.
void LocaliseDialog(HWND dialog, ILanguageServer* server, long captionText, const DialogTextTable& table, int column);

}  // namespace inkwell
