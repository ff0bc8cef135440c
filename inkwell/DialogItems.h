#pragma once
// Small helpers for the controls of the print server's dialogs.
#include <string>

#include "platform/ui/ui.h"

namespace inkwell {

// The whole text of a dialog item ("" when there is no such item).
std::string ItemText(HWND dialog, int id);
// 1 when the check box is checked, else 0.
int Checked(HWND dialog, int id);
void SetChecked(HWND dialog, int id, int checked);
void EnableItem(HWND dialog, int id, bool enable);

}  // namespace inkwell
