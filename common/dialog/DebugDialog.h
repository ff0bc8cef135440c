#pragma once
// The "Developer Setup" dialog: the windowed build of the developer log, with
// which a developer switches DeveloperStatus for the whole tool family.
#include "common/Debug.h"
#include "platform/ui/ui.h"

class CDebugDialog : public CDebug {
 public:
  explicit CDebugDialog(std::string fileName) : CDebug(std::move(fileName)) {}

  // Dialog template 246.
  static constexpr int IDD = 246;
  static constexpr int IDC_YES = 228;
  static constexpr int IDC_NO = 229;
  static const DialogTemplate& Template();

  // Runs the dialog modally; IDOK after OK, IDCANCEL when closed otherwise.
  INT_PTR DoModal(HWND owner);

  // Checks "Yes" when the log is switched on, else "No".
  BOOL OnInitDialog(HWND dialog);
  // Stores the choice as DeveloperStatus, reads the status again (opening
  // or closing the log at once) and ends the dialog with OK. A failed write
  // is not reported: the status read back tells what holds.
  void OnOK(HWND dialog);

 private:
  static INT_PTR DialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
};
