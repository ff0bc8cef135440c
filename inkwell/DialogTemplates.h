#pragma once
// The templates of the print server's dialogs, written in code in dialog
// units: the print setup dialog 203, the print dialog's own template 1538
// (which replaces the system's print template) and the header and footer
// dialog 201. All have the caption of their template text.
#include "platform/ui/ui.h"

namespace inkwell {

inline constexpr int IDD_PRINT_SETUP = 203;
inline constexpr int IDD_PRINT = 1538;
inline constexpr int IDD_HEADER_FOOTER = 201;

const DialogTemplate& PrintSetupTemplate();
const DialogTemplate& PrintTemplate();
const DialogTemplate& HeaderFooterTemplate();

// The name under which the print template is registered for the print
// dialog (a name of this library's own, so that no other module's 1538
// replaces it).
inline constexpr const char* kPrintTemplateName = "Inkwell.1538";
void RegisterPrintTemplate();

}  // namespace inkwell
