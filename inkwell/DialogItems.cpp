/*
 * Reads and sets dialog controls through the Win32 dialog item calls, turning a check box's state
 * into 0 or 1.
 */
#include "inkwell/DialogItems.h"

#include "platform/ui/controls.h"

namespace inkwell {

std::string ItemText(HWND dialog, int id) {
  HWND item = GetDlgItem(dialog, id);
  if (!item) return std::string();
  // One character beyond the reported length holds the terminating null, and the count actually
  // copied then trims the string to its text.
  std::string text(static_cast<size_t>(GetWindowTextLengthA(item)) + 1, '\0');
  const UINT n = GetDlgItemTextA(dialog, id, text.data(), static_cast<int>(text.size()));
  text.resize(n);
  return text;
}

int Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0; }

void SetChecked(HWND dialog, int id, int checked) { CheckDlgButton(dialog, id, checked ? BST_CHECKED : BST_UNCHECKED); }

void EnableItem(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

}  // namespace inkwell
